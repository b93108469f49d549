#pragma once
// One encoder instance of the layer: an x264 encoder, the output it writes to and the pictures it
// reconstructs into the program's slots.

#include <cstdint>
#include <vector>

#include <x264.h>

#include "Kestavc.h"

namespace kestavc {

class X264Instance {
 public:
  // Null when the record does not open an encoder.
  static X264Instance* Create(const std::uint8_t* record, const PictureConverters& converters);
  ~X264Instance();
  X264Instance(const X264Instance&) = delete;
  X264Instance& operator=(const X264Instance&) = delete;

  int Attach(bufstream* output);
  int ParameterSets(std::uint8_t* buffer, int* length);
  // 0, or -1 when the picture is refused, x264 fails, or a slice finds no room in the output.
  int Encode(const std::uint8_t* pixels, int stride, int width, int height, std::uint32_t fourcc,
             const std::uintptr_t* extension);
  int Finish();

 private:
  X264Instance(x264_t* encoder, const x264_param_t& param, const PictureConverters& converters);
  int EncodeAndDeliver(x264_picture_t* input);
  // False when a slice found no room.
  bool Deliver(const x264_nal_t* nals, int count);
  void Reconstruct(const x264_picture_t& picture);

  x264_t* const m_encoder;
  const x264_param_t m_param;
  const PictureConverters m_converters;
  bufstream* m_output = nullptr;
  std::int64_t m_nextPts = 0;
  std::vector<std::uint8_t> m_planar;  // a packed input picture as 4:2:0
  std::vector<std::uint8_t> m_chroma;  // the reconstructed chroma, de-interleaved
};

}  // namespace kestavc
