// A program that only decodes: nothing but the decoder's own set-up runs before it decodes, so a
// routine the decoder needs and does not select shows here. Reads frames (each a 32-bit
// little-endian length and the bytes), writes the decoded pictures as raw I420.
//   Vp6DecodeAlone <frames file> <width> <height> <output file>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "codecs/vp6/DecoderCore.h"
#include "codecs/vp6/DecoderOutput.h"

namespace {

bool ReadFrame(std::FILE* in, std::vector<std::uint8_t>& frame) {
  std::uint8_t length[4];
  if (std::fread(length, 1, 4, in) != 4) return false;
  frame.resize(length[0] | length[1] << 8 | length[2] << 16 | std::size_t{length[3]} << 24);
  return std::fread(frame.data(), 1, frame.size(), in) == frame.size();
}

void WritePlane(std::FILE* out, const std::uint8_t* plane, int width, int height, int stride) {
  for (int row = 0; row < height; ++row) std::fwrite(plane + row * stride, 1, std::size_t(width), out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: Vp6DecodeAlone <frames file> <width> <height> <output file>\n");
    return 2;
  }
  std::FILE* in = std::fopen(argv[1], "rb");
  std::FILE* out = std::fopen(argv[4], "wb");
  if (!in || !out) return 2;
  vp6::InitDecoderGlobals();
  vp6::DecoderState* decoder = nullptr;
  if (vp6::CreateDecoderCore(&decoder, std::atoi(argv[2]), std::atoi(argv[3])) != 0) return 2;
  // The picture as decoded: no post-processing.
  vp6::SetDecoderOption(*decoder, 1, 0);
  vp6::SetDecoderOption(*decoder, 0, 0);
  std::vector<std::uint8_t> frame;
  int number = 0;
  for (; ReadFrame(in, frame); ++number) {
    if (vp6::DecodeFrameCore(*decoder, frame.data(), frame.size()) != vp6::kFrameDecoded) {
      std::fprintf(stderr, "frame %d does not decode\n", number);
      return 1;
    }
    vp6::OutputPicture picture;
    vp6::OutputFrameCore(*decoder, picture);
    WritePlane(out, picture.y, picture.width, picture.height, picture.stride);
    WritePlane(out, picture.u, picture.chromaWidth, picture.chromaHeight, picture.chromaStride);
    WritePlane(out, picture.v, picture.chromaWidth, picture.chromaHeight, picture.chromaStride);
  }
  vp6::DestroyDecoderCore(decoder);
  std::fclose(in);
  return std::fclose(out) == 0 && number > 0 ? 0 : 1;
}
