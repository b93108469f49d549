/*
 * Gives the codec tests their shared machinery: it decodes coded frames and compares the pictures,
 * obtains source pictures from ffmpeg, starts stream contexts with fixed settings and fills
 * macroblock grids with repeatable modes and vectors. Both the decoding path and the stream start
 * first set up the codec's tables and routines, so a test that enters through either needs no
 * set-up of its own. Decoded frames leave the codec's bordered buffers as tightly packed pictures,
 * the form in which they are compared and handed back as planar input. The mode patterns depend
 * only on position and frame number, so a run can be repeated exactly.
 */
#include "codecs/vp6/tests/coding/CodingTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "codecs/vp6/BlockPredictor.h"
#include "codecs/vp6/DecoderCore.h"
#include "codecs/vp6/DecoderRoutines.h"
#include "codecs/vp6/RoutineDispatch.h"
#include "codecs/vp6/TokenTable.h"

namespace vp6::test {

// Must run before any coding or decoding, as the token table and the selected routines are used
// there. It takes no state from the caller and is run again on each start.
void InitializeCodec() {
  BuildTokenTable();
  SelectEncoderKernels();
  SelectPredictionFilters();
  SelectScalingRoutines();
  SelectDecoderReconRoutines();
}

// One decoder state serves all the frames, so inter frames can refer to earlier ones and the order
// matters. A frame that fails gives an empty picture and decoding goes on, which keeps pictures
// and results aligned with the frame numbers. `results` may be null.
std::vector<Picture> DecodeWithOurDecoder(const std::vector<std::vector<std::uint8_t>>& frames,
                                          std::vector<int>* results) {
  InitializeCodec();
  auto decoder = std::make_unique<DecoderState>();
  std::vector<Picture> pictures;
  for (const auto& frame : frames) {
    const int rc = DecodeFrameCore(*decoder, frame.data(), frame.size());
    if (results) results->push_back(rc);
    pictures.push_back(rc == 0 ? FramePicture(decoder->last) : Picture{});
  }
  return pictures;
}

// Describes the first difference found, or returns an empty string when every frame decodes and
// matches. The result code is looked at before the planes, so a failed frame is reported by its
// code and not as a luma mismatch. Only samples are compared, not width and height.
std::string OurDecodeMismatch(const std::vector<std::vector<std::uint8_t>>& frames, const std::vector<Picture>& expected) {
  std::vector<int> results;
  const std::vector<Picture> decoded = DecodeWithOurDecoder(frames, &results);
  if (decoded.size() != expected.size()) return "frame count " + std::to_string(decoded.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    if (results[i] != 0) return "frame " + std::to_string(i) + " result " + std::to_string(results[i]);
    const char* plane = decoded[i].y != expected[i].y ? "luma" : decoded[i].u != expected[i].u ? "U"
                        : decoded[i].v != expected[i].v ? "V" : nullptr;
    if (plane) return std::string(plane) + " of frame " + std::to_string(i);
  }
  return {};
}

// Returns no pictures when the temporary file cannot be made or the command fails, so callers
// should check the count before indexing.
std::vector<Picture> LavfiPictures(const std::string& source, int width, int height, int frames) {
  char path[] = "/tmp/vp6_source_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  // mkstemp has already created the file, so ffmpeg needs -y to overwrite it and -nostdin to keep
  // it from waiting for input.
  const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i " + source + "=size=" + std::to_string(width) +
                              "x" + std::to_string(height) + ":rate=25 -frames:v " + std::to_string(frames) +
                              " -f rawvideo -pix_fmt yuv420p '" + path + "'";
  const bool ok = std::system(command.c_str()) == 0;
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The bytes are in memory by now, and removing the file before the status is checked cleans up
  // after a failed command too.
  std::remove(path);
  if (!ok) return {};
  const std::size_t luma = static_cast<std::size_t>(width) * height;
  std::vector<Picture> pictures;
  // A 4:2:0 picture takes one and a half times its luma. At 320 by 240, luma fills 76800 bytes, U
  // ends at 96000 and V at 115200. An incomplete picture at the end is dropped, so fewer than
  // `frames` may come back.
  for (std::size_t at = 0; at + luma * 3 / 2 <= bytes.size(); at += luma * 3 / 2) {
    Picture p{width, height, {}, {}, {}};
    p.y.assign(bytes.begin() + at, bytes.begin() + at + luma);
    p.u.assign(bytes.begin() + at + luma, bytes.begin() + at + luma * 5 / 4);
    p.v.assign(bytes.begin() + at + luma * 5 / 4, bytes.begin() + at + luma * 3 / 2);
    pictures.push_back(std::move(p));
  }
  return pictures;
}

// The result only borrows the picture's memory, so the picture must outlive it and its planes must
// not be resized. The strides equal the widths because the rows are packed.
PlanarPicture AsPlanar(const Picture& picture) {
  PlanarPicture planar;
  planar.plane[0] = picture.y.data();
  planar.plane[1] = picture.u.data();
  planar.plane[2] = picture.v.data();
  planar.stride[0] = picture.width;
  planar.stride[1] = planar.stride[2] = picture.width / 2;
  return planar;
}

Picture FramePicture(const BorderedFrame& frame) {
  Picture picture{frame.width, frame.height, {}, {}, {}};
  std::vector<std::uint8_t>* planes[3] = {&picture.y, &picture.u, &picture.v};
  // Copies row by row, since the frame's lines are separated by border samples that must not reach
  // the picture.
  for (int p = 0; p < 3; ++p)
    for (int row = 0; row < frame.PlaneHeight(p); ++row) {
      const std::uint8_t* line = frame.At(p, row, 0);
      planes[p]->insert(planes[p]->end(), line, line + frame.PlaneWidth(p));
    }
  return picture;
}

// Throws when the contexts cannot be created, so a test never goes on with a partly built set-up.
void StartStreams(StreamContexts& contexts, const CodingSetup& setup) {
  InitializeCodec();
  if (CreateStreamContexts(contexts, std::vector<StreamSize>(setup.streams, StreamSize{setup.width, setup.height}),
                           setup.slices, setup.threaded) != kCodecOk)
    throw std::invalid_argument("no stream contexts for this set-up");
  for (int s = 0; s < contexts.streamCount; ++s) {
    StreamState& stream = *contexts.First(s).state;
    FrameHeaderFields& header = stream.bitstream.header;
    header.version = setup.version;
    header.profile = setup.profile;
    header.twoPartitions = setup.twoPartitions;
    header.huffmanTokens = setup.huffman;
    // Both figures are 268435456 bits, far more than the 921600 bits of an uncompressed 320 by 240
    // picture in 4:2:0.
    stream.rate.target = 1 << 28;
    stream.rate.averageFrameBits = 1 << 28;
    stream.rate.widePicture = setup.width >= 480;
  }
}

// The output buffer can be longer than the frame, so its length comes from the bit count: 1000
// bits give 125 bytes.
std::vector<std::uint8_t> FrameBytes(const StreamState& stream) {
  return {stream.output.begin(), stream.output.begin() + stream.bitstream.frameBits / 8};
}

// The mode and vector are kept in the record's first word and in two separate maps. All three are
// written together here so that code reading any of them sees the same macroblock.
void WriteMacroblockMode(MacroblockGrid& grid, int row, int column, int mode, MotionVector vector) {
  const int index = grid.Index(row, column);
  std::uint32_t& word = grid.records[static_cast<std::size_t>(index) * kRecordWords];
  word = WithMacroblockMode(word, mode, vector);
  grid.modeMap[index] = static_cast<std::uint8_t>(mode);
  grid.vectorMap[index] = vector;
}

void WriteFourVectorMacroblock(MacroblockGrid& grid, int row, int column, const int modes[4],
                               const MotionVector vectors[4]) {
  // The macroblock's own vector (what later macroblocks take as a candidate) is its last block's.
  WriteMacroblockMode(grid, row, column, 7, vectors[3]);
  const int index = grid.Index(row, column);
  // Words 1 to 4 of the record hold the blocks, behind the macroblock's own word.
  for (int b = 0; b < 4; ++b)
    grid.records[static_cast<std::size_t>(index) * kRecordWords + 1 + b] = SubblockWord(modes[b], vectors[b]);
}

namespace {

// A vector component that varies over the picture and the frames, in steps of `unit` quarter pels.
std::int16_t Component(int a, int b, int frame, int unit) {
  // The remainder is 0 to 8 for the non-negative inputs used here, so the result is -4 to 4 units.
  // For a = 3, b = 2, frame = 1, it is 20 % 9 - 4 = -2, which at unit 4 is -8 quarter pels or two
  // whole pixels.
  return static_cast<std::int16_t>(((3 * a + 5 * b + frame) % 9 - 4) * unit);
}

void NewVectors(int unit, MacroblockGrid& grid, int row, int column, int frame) {
  // Swapping row and column for the second component makes the two differ away from the diagonal.
  WriteMacroblockMode(grid, row, column, 2, {Component(row, column, frame, unit), Component(column, row, frame, unit)});
}

void AllNoVector(MacroblockGrid& grid, int row, int column, int) { WriteMacroblockMode(grid, row, column, 0, {}); }
void AllIntra(MacroblockGrid& grid, int row, int column, int) { WriteMacroblockMode(grid, row, column, 1, {}); }

void MixedWithFourVectors(MacroblockGrid& grid, int row, int column, int frame) {
  // The kinds run along diagonals and move on by one each frame, so a macroblock passes through
  // all four in four frames.
  switch ((row + column + frame) % 4) {
    case 0: {
      const int modes[4] = {2, 0, 2, 2};
      const MotionVector vectors[4] = {{Component(row, column, frame, 1), Component(column, row, frame, 1)},
                                       {},
                                       {Component(row, column, frame + 1, 2), Component(column, row, frame, 3)},
                                       {Component(row, column, frame + 2, 1), Component(column, row, frame + 3, 1)}};
      WriteFourVectorMacroblock(grid, row, column, modes, vectors);
      break;
    }
    case 1:
      NewVectors(1, grid, row, column, frame);
      break;
    case 2:
      AllIntra(grid, row, column, frame);
      break;
    default:
      AllNoVector(grid, row, column, frame);
      break;
  }
}

void GoldenModes(MacroblockGrid& grid, int row, int column, int frame) {
  // Neighbours in a row differ by 2 modulo 3, so any three in a row include both golden modes and
  // a new vector from the previous frame.
  switch ((row + 2 * column + frame) % 3) {
    case 0:
      WriteMacroblockMode(grid, row, column, 5, {});
      break;
    case 1:
      WriteMacroblockMode(grid, row, column, 6, {Component(row, column, frame, 1), Component(column, row, frame, 2)});
      break;
    default:
      NewVectors(2, grid, row, column, frame);
      break;
  }
}

}  // namespace

void WriteTestModes(MacroblockGrid& grid, TestModes modes, int frame) {
  // The border cells around the picture are skipped and keep whatever they held.
  for (int row = kGridBorder; row < grid.rows - kGridBorder; ++row)
    for (int column = kGridBorder; column < grid.columns - kGridBorder; ++column) switch (modes) {
        case TestModes::kNoVector:
          AllNoVector(grid, row, column, frame);
          break;
        case TestModes::kIntra:
          AllIntra(grid, row, column, frame);
          break;
        case TestModes::kFullPel:
          // The unit is in quarter pels: 4 gives whole pixels, 2 half and 1 quarter positions.
          NewVectors(4, grid, row, column, frame);
          break;
        case TestModes::kHalfPel:
          NewVectors(2, grid, row, column, frame);
          break;
        case TestModes::kQuarterPel:
          NewVectors(1, grid, row, column, frame);
          break;
        case TestModes::kMixed:
          MixedWithFourVectors(grid, row, column, frame);
          break;
        case TestModes::kGolden:
          GoldenModes(grid, row, column, frame);
          break;
      }
}

void StandInQuantizerControl::RecordSize(StreamState&, int index, int bits) { recorded.push_back({index, bits}); }

// Notes the target for the test to inspect and returns the preset choice whatever the target is.
int StandInQuantizerControl::ChooseIndex(StreamState&, int targetBits) {
  targets.push_back(targetBits);
  return choice;
}

void StandInQuantizerControl::SetIndex(StreamState& stream, int index) {
  // Keeps the index within 0 to 63, so a request for 70 stores 63.
  stream.bitstream.header.quantizerIndex = std::clamp(index, 0, 63);
}

}  // namespace vp6::test
