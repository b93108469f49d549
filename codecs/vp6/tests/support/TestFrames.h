#pragma once
// Builds the inputs of the bitstream writers for test frames (what the tokeniser and the mode
// decision would leave) and the picture a decoder reconstructs from them; wraps frames in FLV.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/vp6/BitstreamEncoder.h"

namespace vp6::test {

using CoefficientBlock = std::array<std::int16_t, 64>;  // quantised, scan (zig-zag) order

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> y, u, v;
  friend bool operator==(const Picture&, const Picture&) = default;
};

struct StreamSetup {
  int macroblockRows = 2;
  int macroblockColumns = 3;
  int quantizerIndex = 40;
  int version = 6;
  int profile = 0;
  bool twoPartitions = false;
  bool huffman = false;
};

// Header fields, grid, key-frame models and an output buffer for a key frame.
void StartKeyFrame(BitstreamEncoder& encoder, std::vector<std::uint8_t>& output, const StreamSetup& setup);
// An inter frame of the same stream; every macroblock InterNoVector.
void StartNoVectorInterFrame(BitstreamEncoder& encoder, std::vector<std::uint8_t>& output);

// Token records and statistics of intra blocks (six per macroblock in raster order) with DC
// prediction, as the tokeniser forms them.
void TokenizeIntraBlocks(BitstreamEncoder& encoder, const std::vector<CoefficientBlock>& blocks);
// Token records of blocks without residual.
void TokenizeEmptyBlocks(BitstreamEncoder& encoder);
// The decoded key frame of those blocks.
Picture ReconstructIntraBlocks(const BitstreamEncoder& encoder, const std::vector<CoefficientBlock>& blocks);

// The assembled frame bytes.
std::vector<std::uint8_t> AssembledFrame(BitstreamEncoder& encoder, const std::vector<std::uint8_t>& output);

// FLV file with one video tag per frame: codec id 4 (VP6) and an adjustment byte of 0.
void WriteFlv(const std::string& path, const std::vector<std::vector<std::uint8_t>>& frames);
// Decodes with ffmpeg into raw 4:2:0 pictures; empty when ffmpeg fails.
std::vector<Picture> DecodeWithFfmpeg(const std::string& flvPath, int width, int height);

}  // namespace vp6::test
