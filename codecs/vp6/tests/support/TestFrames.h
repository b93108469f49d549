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
  bool errorResilient = false;  // key frames save their models unless told otherwise
};

// Header fields, grid, key-frame models and an output buffer for a key frame.
void StartKeyFrame(BitstreamEncoder& encoder, std::vector<std::uint8_t>& output, const StreamSetup& setup);
// An inter frame of the same stream; every macroblock InterNoVector. Without mode counts the frame
// codes its modes with the models as they stand.
void StartNoVectorInterFrame(BitstreamEncoder& encoder, std::vector<std::uint8_t>& output, bool countModes);

// A macroblock of an inter frame: vectors of new-vector modes; the candidate modes take their
// candidates. Four-vector macroblocks give each luma block a sub-block mode and vector.
struct InterMacroblock {
  int mode = 0;
  MotionVector vector;
  int subModes[4] = {};
  MotionVector subVectors[4];
};

// An inter frame without residual, one entry per coded macroblock in raster order; counts the mode
// statistics and vector differences as the mode decision does.
void StartInterFrame(BitstreamEncoder& encoder, std::vector<std::uint8_t>& output,
                     const std::vector<InterMacroblock>& macroblocks);
// The decoded picture of such a frame: whole-pixel predictions only (luma vectors multiples of 4,
// chroma vectors multiples of 8), edges extended.
Picture PredictInterFrame(const BitstreamEncoder& encoder, const Picture& last, const Picture& golden);

// Token records and statistics of intra blocks (six per macroblock in raster order) with DC
// prediction, as the tokeniser forms them.
void TokenizeIntraBlocks(BitstreamEncoder& encoder, const std::vector<CoefficientBlock>& blocks);
// Token records of blocks without residual.
void TokenizeEmptyBlocks(BitstreamEncoder& encoder);
// The decoded key frame of those blocks.
Picture ReconstructIntraBlocks(const BitstreamEncoder& encoder, const std::vector<CoefficientBlock>& blocks);

// The assembled frame bytes.
std::vector<std::uint8_t> AssembledFrame(BitstreamEncoder& encoder, const std::vector<std::uint8_t>& output);

// A file name in the test folder that no other test process uses at the same time: every
// parameter of a peer test runs as a process of its own, in parallel.
std::string TestFilePath(const std::string& name);
// FLV file with one video tag per frame: codec id 4 (VP6) or 5 (VP6 with alpha) and an adjustment
// byte of 0.
void WriteFlv(const std::string& path, const std::vector<std::vector<std::uint8_t>>& frames, int codecId = 4);
// ffmpeg's raw output of a FLV file through `decoder` in `pixelFormat` (its name), every frame one
// after the other; empty when ffmpeg fails. `outputOptions` end with a space.
std::vector<std::uint8_t> FfmpegRawFrames(const std::string& flvPath, const char* decoder, const char* pixelFormat,
                                          const char* outputOptions = "");
// Decodes with ffmpeg into raw 4:2:0 pictures; empty when ffmpeg fails.
std::vector<Picture> DecodeWithFfmpeg(const std::string& flvPath, int width, int height);
// ffmpeg's pictures, each at the size of the corresponding entry of `sizes` (no scaling back to
// the first size); stops at the first picture ffmpeg does not give.
std::vector<Picture> DecodeAtCodedSizes(const std::string& flvPath, const std::vector<Picture>& sizes);
// The alpha planes ffmpeg's vp6a decoder gives; empty when ffmpeg fails.
std::vector<std::vector<std::uint8_t>> DecodeAlphaWithFfmpeg(const std::string& flvPath, int width, int height);

// Peak signal-to-noise ratio of two planes of the same size in dB; 99 when they are equal.
double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

}  // namespace vp6::test
