#pragma once
// The outside H.264 encoder library Kestavc, reached through its eight entry points (the ordinals
// it was imported by). KestavcLibrary() is our layer over libx264; a caller holds the table, so a
// test can put another table behind it.

#include <cstddef>
#include <cstdint>
#include <cstring>

struct bufstream;

namespace kestavc {

// Given a function name, the address of a function or null.
using Resolver = void* (*)(const char* name);

// The settings record: 8316 bytes, little-endian 32-bit fields at the offsets below; the rest of
// the area belongs to the library.
inline constexpr std::size_t kSettingsSize = 8316;
inline constexpr std::size_t kModeWord = 0;
inline constexpr std::size_t kLevel = 4;  // level x 10; 16 stands for level 1b
inline constexpr std::size_t kKeyFrameInterval = 8;
inline constexpr std::size_t kWidth = 24;
inline constexpr std::size_t kHeight = 28;
inline constexpr std::size_t kFrameRate = 32;  // double, frames per second
inline constexpr std::size_t kPresetField72 = 72;
inline constexpr std::size_t kBitRate = 80;  // bits per second
inline constexpr std::size_t kBitRateCopy = 84;
inline constexpr std::size_t kPresetField2212 = 2212;
inline constexpr std::size_t kOpenField2852 = 2852;
inline constexpr std::size_t kOpenField2856 = 2856;
inline constexpr std::size_t kPixelPrecision = 2868;  // 2 quarter, 1 half, 0 full pixels
// Fields of our own layer (the library's part of the area).
inline constexpr std::size_t kProfileIdc = 12;  // 66 Baseline, 77 Main
inline constexpr std::size_t kBFrames = 16;
inline constexpr std::size_t kThreads = 20;

inline std::int32_t ReadInt32(const std::uint8_t* record, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | record[offset + i];
  return static_cast<std::int32_t>(v);
}
inline void WriteInt32(std::uint8_t* record, std::size_t offset, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The double keeps the machine's (little-endian IEEE) layout.
inline double ReadDouble(const std::uint8_t* record, std::size_t offset) {
  double d;
  std::memcpy(&d, record + offset, sizeof d);
  return d;
}
inline void WriteDouble(std::uint8_t* record, std::size_t offset, double value) {
  std::memcpy(record + offset, &value, sizeof value);
}

// Where the library writes one reconstructed picture. 32-bit fields with native addresses:
// 80 bytes on 64-bit (64 with 32-bit addresses).
struct PictureSlot {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t fourcc = 0;
  std::uint32_t flags = 0;  // complete when both kPictureComplete bits are set
  std::uint8_t* plane[3] = {};
  void* unused = nullptr;
  std::int32_t stride[3] = {};  // negative for bottom-up RGB
  std::int32_t reserved[5] = {};
};
inline constexpr std::uint32_t kPictureComplete = 0x100 | 0x020;
// Set by the caller on a slot whose picture it will not read: the layer completes the slot without
// writing the picture into it.
inline constexpr std::uint32_t kPictureUnread = 0x001;

// Sixteen words handed with each picture; word 0 is the address of its PictureSlot.
using ExtensionRecord = std::uintptr_t[16];

struct EntryPoints {
  // 17: (resolver, record, 1, 0); 0 or 4 accept the record (4: fields were adjusted).
  int (*CheckSettings)(Resolver resolver, std::uint8_t* record, int mode, int reserved);
  // 2: (record, preset, 0); preset 0 Baseline, 2 Main.
  void (*LoadPreset)(std::uint8_t* record, int preset, int reserved);
  // 4: (resolver, record, 0, -1, 0, 0); null on failure.
  void* (*CreateInstance)(Resolver resolver, std::uint8_t* record, int a, int b, int c, int d);
  // 5: (instance, output, 0, 0); 0 on success.
  int (*AttachBufstream)(void* instance, bufstream* output, int a, int b);
  // 24: sequence and picture parameter sets, each after 00 00 00 01; *length is the room on entry
  // and the byte count on return. 0 on success.
  int (*GetParameterSets)(void* instance, std::uint8_t* record, std::uint8_t* buffer, int* length);
  // 7: one picture; coded bytes leave through the attached output.
  int (*EncodePicture)(void* instance, const std::uint8_t* pixels, int stride, int width, int height,
                       std::uint32_t fourcc, int flags, std::uintptr_t* extension);
  // 6: (instance, 0): codes every picture still held.
  int (*FinishInstance)(void* instance, int reserved);
  // 1
  void (*FreeInstance)(void* instance);
};

// One planar 4:2:0 picture, read top-down.
struct PlanarPicture {
  int width = 0;
  int height = 0;
  const std::uint8_t* y = nullptr;
  const std::uint8_t* u = nullptr;
  const std::uint8_t* v = nullptr;
  int lumaStride = 0;
  int chromaStride = 0;
};

// The product's picture converters, which the layer uses: packed 4:2:2 (YUYV) into planar 4:2:0
// planes (chroma rows lumaStride / 2 apart), and a planar picture into a slot's format (false when
// the slot's format has no converter).
struct PictureConverters {
  void (*packedToPlanar)(const std::uint8_t* source, int width, int height, std::uint8_t* y, std::uint8_t* u,
                         std::uint8_t* v, int sourceStride, int lumaStride) = nullptr;
  bool (*planarToSlot)(const PlanarPicture& picture, PictureSlot& slot) = nullptr;
};
// Instances created afterwards use these; without them YUYV pictures and slots are refused.
void SetPictureConverters(const PictureConverters& converters);

// Our layer over libx264.
const EntryPoints& KestavcLibrary();

}  // namespace kestavc
