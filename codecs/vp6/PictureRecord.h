#pragma once
// A description of caller memory that a decoder writes a picture into.

#include <cstdint>

namespace vp6 {

struct PictureRecord {
  std::uint32_t version = 0;
  std::uint8_t* data = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t stride = 0;  // negative for bottom-up memory
  std::int16_t cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
  std::uint32_t flags = 0;
};

inline constexpr std::uint32_t kPictureValid = 1u << 0;
inline constexpr std::uint32_t kPictureCreated = 1u << 3;

// Accepted interface versions: 6.0.0 and 6.0.1 in the top three bytes.
bool InterfaceVersionAccepted(std::uint32_t version);

int PictureCreate(PictureRecord** picture, std::uint8_t* data, int width, int height, int stride,
                  std::uint32_t version);
int PictureSetData(PictureRecord* picture, std::uint8_t* data);
// Negative values keep the stored one.
int PictureSetCrop(PictureRecord* picture, int x, int y, int width, int height);
int PictureGetCrop(const PictureRecord* picture, int* x, int* y, int* width, int* height);
int PictureGetLayout(const PictureRecord* picture, std::uint8_t** data, int* width, int* height, int* stride);
int PictureDestroy(PictureRecord* picture);

}  // namespace vp6
