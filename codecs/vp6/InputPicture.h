#pragma once
// The codec's planar 4:2:0 input picture and the conversion of every accepted caller format into
// it: sizes aligned to 16, edges padded with the last column and row, signed strides so that row 0
// is the picture's top whatever the caller's row order.

#include <cstdint>

namespace vp6 {

struct InputPicture {
  int width = 0;  // aligned
  int height = 0;
  int lumaStride = 0;
  int chromaWidth = 0;
  int chromaHeight = 0;
  int chromaStride = 0;
  const std::uint8_t* y = nullptr;
  const std::uint8_t* u = nullptr;
  const std::uint8_t* v = nullptr;
  const std::uint8_t* alpha = nullptr;  // null when the format has none
};

// The conversion record: source size, the picture buffer (2.5 x aligned area: alpha, luma, U, V)
// and the work buffer (6 x aligned area).
class ConversionBuffers {
 public:
  ConversionBuffers() = default;
  ConversionBuffers(const ConversionBuffers&) = delete;
  ConversionBuffers& operator=(const ConversionBuffers&) = delete;
  ~ConversionBuffers();

  // Sizes for the caller's width and height (negative: top-down rows) and describes the empty
  // picture. False when the buffers cannot be allocated (none are held then).
  bool Size(int width, int height, InputPicture& picture);
  bool Allocated() const { return picture_ != nullptr; }
  int SourceWidth() const { return sourceWidth_; }
  int SourceHeight() const { return sourceHeight_; }
  bool TopDown() const { return topDown_; }
  // The caller's row order of the next picture (its header's height sign).
  void SetTopDown(bool topDown) { topDown_ = topDown; }

  // Fills `picture` from the caller's data. 1 for a format that is not converted (the picture
  // keeps its previous content), else 0.
  int Convert(std::uint32_t compression, int bitCount, const std::uint8_t* data, InputPicture& picture);
  // The alpha encoder's picture: luma = the input's alpha plane (255 without one), chroma 0.
  InputPicture AlphaPicture(const InputPicture& colour);

 private:
  void Release();
  int ConvertPlanar(std::uint32_t compression, const std::uint8_t* data, InputPicture& picture);
  int ConvertYvu9(const std::uint8_t* data, InputPicture& picture);
  int ConvertWithKernel(std::uint32_t compression, int bitCount, const std::uint8_t* data, InputPicture& picture);
  void PadEdges(InputPicture& picture, int usedHeight) const;

  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  int alignedWidth_ = 0;
  int alignedHeight_ = 0;
  bool topDown_ = false;
  std::uint8_t* picture_ = nullptr;
  std::uint8_t* work_ = nullptr;
};

// The formats the codec takes: BI_RGB or "DIB " at 24 or 32 bits, and the planar and packed YUV
// FourCCs.
bool IsAcceptedInputFormat(std::uint32_t compression, int bitCount);

}  // namespace vp6
