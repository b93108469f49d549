#pragma once
// Test helpers of the coding pass: natural test pictures from ffmpeg, stream contexts ready to
// code, test-written macroblock modes, the reconstruction as a picture, and a stand-in for the
// rate control's quantizer-index routines.

#include <string>
#include <vector>

#include "codecs/vp6/CodingPass.h"
#include "codecs/vp6/StreamContext.h"
#include "codecs/vp6/tests/support/TestFrames.h"

namespace vp6::test {

// Fills the process-wide tables and routine slots the pass reads.
void InitializeCodec();

// Our decoder over a stream's frames: one picture per frame, empty where the frame failed (the
// results of DecodeFrameCore in `results`).
std::vector<Picture> DecodeWithOurDecoder(const std::vector<std::vector<std::uint8_t>>& frames,
                                          std::vector<int>* results = nullptr);
// Empty when every frame decodes with our decoder to its expected picture, else the first
// difference.
std::string OurDecodeMismatch(const std::vector<std::vector<std::uint8_t>>& frames, const std::vector<Picture>& expected);

// Frames of ffmpeg's lavfi source ("testsrc2", "mandelbrot") as I420, top row first; empty when
// ffmpeg fails.
std::vector<Picture> LavfiPictures(const std::string& source, int width, int height, int frames);

PlanarPicture AsPlanar(const Picture& picture);
// The visible area of a frame.
Picture FramePicture(const BorderedFrame& frame);

struct CodingSetup {
  int width = 176;
  int height = 144;
  int streams = 1;
  int slices = 1;
  bool threaded = false;
  int version = 6;
  int profile = 0;
  bool twoPartitions = false;
  bool huffman = false;
};

// Contexts with generous rate inputs (no stream is re-coded for its size).
void StartStreams(StreamContexts& contexts, const CodingSetup& setup);

// The frame's assembled bytes.
std::vector<std::uint8_t> FrameBytes(const StreamState& stream);

// Writes the mode and vector of the macroblock at bordered (row, column) where the writers and the
// coder read them; four-vector macroblocks take their four sub-block modes and vectors.
void WriteMacroblockMode(MacroblockGrid& grid, int row, int column, int mode, MotionVector vector);
void WriteFourVectorMacroblock(MacroblockGrid& grid, int row, int column, const int modes[4],
                               const MotionVector vectors[4]);

// Patterns of modes and vectors over every coded macroblock, varying with the frame: one mode
// everywhere, new vectors at full, half or quarter pel, a mix with four-vector and intra
// macroblocks, golden-frame modes among last-frame ones.
enum class TestModes { kNoVector, kIntra, kFullPel, kHalfPel, kQuarterPel, kMixed, kGolden };
void WriteTestModes(MacroblockGrid& grid, TestModes modes, int frame);

// Stand-in quantizer-index routines: the index chosen for any target is `choice`; SetIndex holds
// the index to 0..63 and makes it the frame's.
class StandInQuantizerControl : public QuantizerControl {
 public:
  void RecordSize(StreamState& stream, int index, int bits) override;
  int ChooseIndex(StreamState& stream, int targetBits) override;
  void SetIndex(StreamState& stream, int index) override;

  int choice = 0;
  struct Record {
    int index;
    int bits;
  };
  std::vector<Record> recorded;
  std::vector<int> targets;
};

}  // namespace vp6::test
