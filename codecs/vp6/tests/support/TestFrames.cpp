/*
 * Builds VP6 frames without the real coding pass and obtains pictures to compare them with. A key
 * frame start resets header, grid and models; an inter frame start reuses that grid and fills in
 * modes, vectors and empty blocks. Tokenizing then leaves records and statistics in the encoder,
 * from which the frame is assembled into the buffer given at the start. Expected pictures come
 * either from simple reconstruction and prediction here or from ffmpeg, which decodes the frames
 * after they are wrapped in an FLV file.
 */
#include "codecs/vp6/tests/support/TestFrames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <iterator>

#include <unistd.h>

#include "codecs/vp6/FrameAssembler.h"
#include "codecs/vp6/InverseDct.h"
#include "codecs/vp6/Quantizer.h"
#include "codecs/vp6/TokenTable.h"
#include "codecs/vp6/VectorCandidates.h"
#include "media/filewriters/FlvFileWriter.h"

namespace vp6::test {
namespace {

// A run that reaches this many blocks is closed, and the next block opens a new one.
constexpr int kMaxBlockRun = 74;

struct DcContext {
  // The value matches no reference type, so blocks outside the picture never take part in
  // prediction.
  int type = -1;  // no reference yet
  int dc = 0;
  int nonzero = 0;
};

// The tokeniser's record forming and counting, with the pending runs of Huffman coding.
class Tokenizer {
 public:
  explicit Tokenizer(BitstreamEncoder& encoder) : e_(encoder) { BuildTokenTable(); }
  // Run lengths are written into their records only when a run closes, so the tokenizer must be
  // destroyed before the frame is assembled.
  ~Tokenizer() {
    for (Run& run : dcRun_) Close(run);
    for (Run& run : eobRun_) Close(run);
  }

  // coefficients[0] is the DC residual.
  void Block(int plane, const CoefficientBlock& coefficients, int aboveFlag, int leftFlag) {
    TokenStatistics& s = e_.tokenStatistics;
    TokenRecord dc;
    dc.aboveFlag = aboveFlag;
    dc.leftFlag = leftFlag;
    if (coefficients[0] != 0) {
      // A nonzero DC ends the plane's run of zero DCs, and the final count goes into the record
      // that opened it.
      Close(dcRun_[plane]);
      Set(dc, coefficients[0]);
      Push(dc);
      ++s.dcRunStarts[plane][dc.token];
    } else {
      // The record is pushed first because opening a run refers to the last record in the list.
      // The start is counted once per run, while the plain DC count below takes in every block.
      Push(dc);
      Open(dcRun_[plane], [&] { ++s.dcRunStarts[plane][kZeroToken]; });
    }
    ++s.dc[plane][dc.token];
    int context = ContextAfterToken(dc.token);

    // Finds the last nonzero AC coefficient; 0 means the block has none.
    int last = 63;
    while (last > 0 && coefficients[last] == 0) --last;
    // Any AC coefficient breaks the run of blocks that end right after their DC.
    if (last > 0) Close(eobRun_[plane]);
    for (int i = 1; i <= last;) {
      TokenRecord r;
      int band = CoefficientBand(i);
      if (coefficients[i] == 0) {
        // The scan cannot leave the block, since the coefficient at last is nonzero. Zeros at 3
        // and 4 before a value at 5 give extra 1, while the run statistics count them under length
        // 2.
        const int start = i;
        while (coefficients[i] == 0) ++i;
        r.extra = i - start - 1;
        ++s.runLengths[RunSet(start)][i - start];
      } else {
        Set(r, coefficients[i]);
        ++i;
      }
      Push(r);
      // The context still belongs to the token before this one, and the band to the position where
      // this token starts, even for a run that has moved i on.
      ++s.ac[plane][context][band][r.token];
      ++s.acRunStarts[plane][context][band][r.token];
      context = ContextAfterToken(r.token);
    }
    // A block filled up to position 63 ends by itself and gets no end-of-block token.
    if (last == 63) return;
    TokenRecord eob;
    eob.token = kEndOfBlockToken;
    Push(eob);
    const int band = CoefficientBand(last + 1);
    ++s.ac[plane][context][band][kEndOfBlockToken];
    // An end of block at position 1 means no AC at all; such blocks are joined into runs and only
    // the first is counted as a start. Later ends of block are counted one by one.
    if (last + 1 == 1)
      Open(eobRun_[plane], [&] { ++s.acRunStarts[plane][context][band][kEndOfBlockToken]; });
    else
      ++s.acRunStarts[plane][context][band][kEndOfBlockToken];
  }

 private:
  struct Run {
    int count = 0;
    // An index is kept, not a pointer, because the token list may move as it grows.
    std::size_t record = 0;
  };

  void Push(const TokenRecord& r) { e_.tokens.push_back(r); }
  static void Set(TokenRecord& r, int value) {
    const TokenEntry& entry = ValueToToken(value);
    r.token = entry.token;
    r.extra = entry.extra;
  }
  // Joins the last pushed record to the run, opening one (and counting its start) when none is.
  template <typename CountStart>
  void Open(Run& run, CountStart countStart) {
    if (run.count == 0) {
      run.record = e_.tokens.size() - 1;
      countStart();
    }
    // With 80 blocks in a row, the run closes at 74 and the remaining 6 form a second run with its
    // own start count.
    if (++run.count == kMaxBlockRun) Close(run);
  }
  void Close(Run& run) {
    // Without an open run nothing is written, so closing twice does no harm.
    if (run.count > 0) e_.tokens[run.record].extra = run.count;
    run.count = 0;
  }

  BitstreamEncoder& e_;
  Run dcRun_[2];
  Run eobRun_[2];
};

// Left and above DC contexts of block b of a macroblock at column c.
struct BlockContexts {
  std::vector<DcContext> aboveY, aboveU, aboveV;
  DcContext leftY[2], leftU, leftV;
  int lastDc[3][3] = {{0, 0, 0}, {128, 0, 0}, {128, 0, 0}};  // by plane Y, U, V and reference type

  explicit BlockContexts(int columns) : aboveY(2 * columns), aboveU(columns), aboveV(columns) {}
  // Only the left neighbours are forgotten at the start of a row. The above contexts and the last
  // DC values carry on from the row before.
  void NewRow() {
    leftY[0] = leftY[1] = leftU = leftV = DcContext{};
  }
  // Luma blocks 0 and 1 share the upper left context, 2 and 3 the lower one; within a row each
  // block thus becomes the left neighbour of the next.
  DcContext& Left(int b) { return b < 4 ? leftY[b >> 1] : b == 4 ? leftU : leftV; }
  DcContext& Above(int b, int c) { return b < 4 ? aboveY[2 * c + (b & 1)] : b == 4 ? aboveU[c] : aboveV[c]; }
};

// Intra prediction of the block's DC; updates the contexts with the coded DC.
int PredictAndStore(BlockContexts& ctx, int b, int c, int dc, int& aboveFlag, int& leftFlag) {
  constexpr int t = 0;  // intra
  DcContext& left = ctx.Left(b);
  DcContext& above = ctx.Above(b, c);
  int& last = ctx.lastDc[b < 4 ? 0 : b - 3][t];
  // With both neighbours the prediction is their average, cut towards zero (10 and 5 give 7). With
  // one it is that neighbour, and with none the last DC coded in the plane.
  int prediction = above.type == t ? above.dc : last;
  if (left.type == t) prediction = above.type == t ? (left.dc + above.dc) / 2 : left.dc;
  // The flags must be taken before the contexts are overwritten, as left and above are references
  // to them. They tell whether the neighbours' residuals were nonzero, not their DC values.
  aboveFlag = above.nonzero;
  leftFlag = left.nonzero;
  const int residual = dc - prediction;
  left = above = DcContext{t, dc, residual != 0};
  last = dc;
  return residual;
}

// Tokens and statistics belong to one frame; leftovers would be coded again or distort the new
// frame's counts.
void ResetFrameData(BitstreamEncoder& encoder) {
  encoder.tokens.clear();
  encoder.tokenStatistics = TokenStatistics{};
  encoder.modeStatistics = ModeStatistics{};
}

}  // namespace

void StartKeyFrame(BitstreamEncoder& encoder, std::vector<std::uint8_t>& output, const StreamSetup& setup) {
  FrameHeaderFields& h = encoder.header;
  h = FrameHeaderFields{};
  h.keyFrame = true;
  h.quantizerIndex = setup.quantizerIndex;
  h.version = setup.version;
  h.profile = setup.profile;
  h.twoPartitions = setup.twoPartitions;
  h.huffmanTokens = setup.huffman;
  h.errorResilient = setup.errorResilient;
  // Error resilience and saving of the coefficient models are switched together.
  h.savesCoefficientModels = setup.errorResilient;
  h.width = setup.macroblockColumns * 16;
  h.height = setup.macroblockRows * 16;
  // Inter frames do not size the grid themselves, so a key frame must be started before them.
  encoder.grid.Resize(setup.macroblockRows, setup.macroblockColumns);
  ResetKeyFrameModels(encoder.coefficients, encoder.modes, encoder.vectors);
  ResetFrameData(encoder);
  output.assign(1 << 16, 0);
  // The encoder keeps a bare pointer into the output, so the caller must keep that vector alive
  // and must not resize it until the frame is assembled.
  encoder.output = output.data();
  encoder.outputCapacity = output.size();
}

namespace {

// A quarter of the sum of four components, rounded to nearest with halves away from zero: 2 gives
// 1, 1 gives 0, and -2 gives -1. The separate negative branch makes the result symmetric.
int ChromaComponent(int sum) { return sum >= 0 ? (sum + 2) >> 2 : (sum + 1) >> 2; }

MotionVector Difference(const BitstreamEncoder& encoder, MotionVector v, int reference) {
  const MotionVector p = SearchPredictor(encoder, reference);
  return {static_cast<std::int16_t>(v.x - p.x), static_cast<std::int16_t>(v.y - p.y)};
}

void CountVector(BitstreamEncoder& encoder, MotionVector d) {
  // Differences can be negative, so the histogram index is shifted by kVectorRange; each component
  // must stay within that range.
  ++encoder.modeStatistics.vectorHistogram[0][d.x + kVectorRange];
  ++encoder.modeStatistics.vectorHistogram[1][d.y + kVectorRange];
}

// The vector of a candidate mode (nearest, near) or sub-block mode, from the found candidates.
MotionVector CandidateVector(const BitstreamEncoder& encoder, int mode, MotionVector given) {
  // Both candidate entries must have been found for the current macroblock before this is called.
  // Modes that carry their own vector fall through to the given one.
  switch (mode) {
    case 0: case 1: case 5: return {};
    case 3: return encoder.candidates[1].nearest;
    case 4: return encoder.candidates[1].near;
    case 8: return encoder.candidates[2].nearest;
    case 9: return encoder.candidates[2].near;
    default: return given;
  }
}

void CopyBlock(const std::vector<std::uint8_t>& from, std::vector<std::uint8_t>& to, int width, int height, int top,
               int left, int dx, int dy) {
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // Source positions outside the picture take the nearest edge sample: column -5 reads column
      // 0. The two planes must be different vectors, or copied samples would be read again as
      // source.
      const int sy = std::clamp(top + y + dy, 0, height - 1), sx = std::clamp(left + x + dx, 0, width - 1);
      to[(top + y) * width + left + x] = from[sy * width + sx];
    }
}

}  // namespace

void StartInterFrame(BitstreamEncoder& encoder, std::vector<std::uint8_t>& output,
                     const std::vector<InterMacroblock>& macroblocks) {
  // Only these header fields change; version, profile, size and the rest stay as the key frame
  // left them.
  encoder.header.keyFrame = false;
  encoder.header.goldenRefresh = false;
  ResetFrameData(encoder);
  MacroblockGrid& grid = encoder.grid;
  encoder.previousMode = 0;
  int previous = 0;
  std::size_t n = 0;
  for (int row = kGridBorder; row < grid.rows - kGridBorder; ++row)
    for (int column = kGridBorder; column < grid.columns - kGridBorder; ++column) {
      // The list needs one entry for each coded macroblock, in raster order without the grid's
      // border; its length is not checked.
      const InterMacroblock& mb = macroblocks[n++];
      const int index = grid.Index(row, column);
      // The mode context comes from the search for reference 1. The second search is run just for
      // its candidates, and its result is dropped.
      const int context = FindVectorCandidates(encoder, row, column, 1);
      FindVectorCandidates(encoder, row, column, 2);
      MotionVector vector = CandidateVector(encoder, mb.mode, mb.vector);
      std::uint32_t* words = &grid.records[static_cast<std::size_t>(index) * kRecordWords];
      if (mb.mode == 7) {
        for (int b = 0; b < 4; ++b) {
          const MotionVector v = CandidateVector(encoder, mb.subModes[b], mb.subVectors[b]);
          words[1 + b] = SubblockWord(mb.subModes[b], v);
          // Only sub-blocks with a new vector send a difference, and it is always taken against
          // the predictor for reference 1.
          if (mb.subModes[b] == 2) CountVector(encoder, Difference(encoder, v, 1));
          vector = v;  // the map keeps block 3's vector
        }
      } else if (mb.mode == 2 || mb.mode == 6) {
        // These two modes send a new vector, each measured against the predictor of its own
        // reference frame.
        CountVector(encoder, Difference(encoder, vector, kModeReference[mb.mode]));
      }
      words[0] = WithMacroblockMode(words[0], mb.mode, vector);
      grid.modeMap[index] = static_cast<std::uint8_t>(mb.mode);
      grid.vectorMap[index] = vector;
      // Compares with the mode before it in coding order, so previous must be updated only after
      // the count.
      ++(previous == mb.mode ? encoder.modeStatistics.same : encoder.modeStatistics.different)[context][mb.mode];
      previous = mb.mode;
    }
  // With every coefficient zero the decoded frame is pure prediction, which PredictInterFrame can
  // reproduce from the grid alone.
  TokenizeEmptyBlocks(encoder);
  output.assign(1 << 16, 0);
  encoder.output = output.data();
  encoder.outputCapacity = output.size();
}

// Rebuilds an inter frame with no residual from the modes and vectors stored in the grid. Starting
// from a copy of last only supplies the sizes, as every coded macroblock is overwritten.
Picture PredictInterFrame(const BitstreamEncoder& encoder, const Picture& last, const Picture& golden) {
  Picture out = last;
  const MacroblockGrid& grid = encoder.grid;
  for (int r = 0; r < grid.CodedRows(); ++r)
    for (int c = 0; c < grid.CodedColumns(); ++c) {
      const int index = grid.Index(r + kGridBorder, c + kGridBorder);
      const int mode = grid.modeMap[index];
      const Picture& ref = kModeReference[mode] == 2 ? golden : last;
      const std::uint32_t* words = &grid.records[static_cast<std::size_t>(index) * kRecordWords];
      MotionVector luma[4];
      int sumX = 0, sumY = 0;
      for (int b = 0; b < 4; ++b) {
        luma[b] = mode == 7 ? SubblockVector(words[1 + b]) : grid.vectorMap[index];
        sumX += luma[b].x;
        sumY += luma[b].y;
      }
      // Four-vector macroblocks derive one chroma vector from the sum of the four luma vectors;
      // the others use their single vector unchanged.
      const MotionVector chroma = mode == 7 ? MotionVector{static_cast<std::int16_t>(ChromaComponent(sumX)),
                                                           static_cast<std::int16_t>(ChromaComponent(sumY))}
                                            : grid.vectorMap[index];
      // Luma vectors count quarter pixels, and the same units are eighths of a chroma pixel: a
      // component of 8 moves luma by 2 and chroma by 1. Division drops any fraction, so no
      // interpolation is modelled and vectors should address whole pixels in both planes.
      for (int b = 0; b < 4; ++b)
        CopyBlock(ref.y, out.y, out.width, out.height, 16 * r + 8 * (b >> 1), 16 * c + 8 * (b & 1), luma[b].x / 4,
                  luma[b].y / 4);
      CopyBlock(ref.u, out.u, out.width / 2, out.height / 2, 8 * r, 8 * c, chroma.x / 8, chroma.y / 8);
      CopyBlock(ref.v, out.v, out.width / 2, out.height / 2, 8 * r, 8 * c, chroma.x / 8, chroma.y / 8);
    }
  return out;
}

void StartNoVectorInterFrame(BitstreamEncoder& encoder, std::vector<std::uint8_t>& output, bool countModes) {
  const auto count = static_cast<std::size_t>(encoder.grid.CodedRows()) * encoder.grid.CodedColumns();
  StartInterFrame(encoder, output, std::vector<InterMacroblock>(count));
  // The counts are always gathered while the frame is built, so leaving them out means clearing
  // them afterwards, vector histogram included.
  if (!countModes) encoder.modeStatistics = ModeStatistics{};
}

// Takes six blocks per macroblock, four luma then U and V, with macroblocks in raster order. Each
// DC is given as its full value and turned into a residual here.
void TokenizeIntraBlocks(BitstreamEncoder& encoder, const std::vector<CoefficientBlock>& blocks) {
  const int rows = encoder.grid.CodedRows(), columns = encoder.grid.CodedColumns();
  Tokenizer tokenizer(encoder);
  BlockContexts ctx(columns);
  std::size_t n = 0;
  for (int r = 0; r < rows; ++r) {
    ctx.NewRow();
    for (int c = 0; c < columns; ++c)
      for (int b = 0; b < 6; ++b) {
        // Works on a copy, so the caller's blocks keep their full DC for ReconstructIntraBlocks.
        CoefficientBlock block = blocks[n++];
        int aboveFlag, leftFlag;
        block[0] = static_cast<std::int16_t>(PredictAndStore(ctx, b, c, block[0], aboveFlag, leftFlag));
        tokenizer.Block(b < 4 ? 0 : 1, block, aboveFlag, leftFlag);
      }
  }
}

void TokenizeEmptyBlocks(BitstreamEncoder& encoder) {
  Tokenizer tokenizer(encoder);
  const int count = encoder.grid.CodedRows() * encoder.grid.CodedColumns() * 6;
  // Blocks 0 to 3 of every six are luma. At 176x144 there are 396 luma blocks, whose empty runs
  // split into five of 74 and one of 26.
  for (int n = 0; n < count; ++n) tokenizer.Block(n % 6 < 4 ? 0 : 1, CoefficientBlock{}, 0, 0);
}

// Needs the same blocks that were passed to the tokenizer, with full DC values, so no DC
// prediction has to be undone. The quantizer index is the one in the frame header.
Picture ReconstructIntraBlocks(const BitstreamEncoder& encoder, const std::vector<CoefficientBlock>& blocks) {
  Picture picture;
  picture.width = encoder.grid.CodedColumns() * 16;
  picture.height = encoder.grid.CodedRows() * 16;
  picture.y.resize(static_cast<std::size_t>(picture.width) * picture.height);
  picture.u.resize(picture.y.size() / 4);
  picture.v.resize(picture.y.size() / 4);
  QuantizerRecord quantizer;
  quantizer.quantizerIndex = encoder.header.quantizerIndex;
  SetupDequantization(quantizer);
  std::size_t n = 0;
  for (int r = 0; r < encoder.grid.CodedRows(); ++r)
    for (int c = 0; c < encoder.grid.CodedColumns(); ++c)
      for (int b = 0; b < 6; ++b) {
        std::int16_t residual[64];
        EncoderIdctFull_C(blocks[n++].data(), quantizer.dequantFactors, residual);
        std::uint8_t* plane = b < 4 ? picture.y.data() : b == 4 ? picture.u.data() : picture.v.data();
        const int stride = b < 4 ? picture.width : picture.width / 2;
        const int top = b < 4 ? 16 * r + 8 * (b >> 1) : 8 * r;
        const int left = b < 4 ? 16 * c + 8 * (b & 1) : 8 * c;
        // Intra samples are centred on 128, and the sum is held to a byte: a residual of 150 gives
        // 278 and is stored as 255.
        for (int i = 0; i < 64; ++i)
          plane[(top + i / 8) * stride + left + i % 8] = static_cast<std::uint8_t>(std::clamp(residual[i] + 128, 0, 255));
      }
  return picture;
}

std::vector<std::uint8_t> AssembledFrame(BitstreamEncoder& encoder, const std::vector<std::uint8_t>& output) {
  // An empty result means assembly failed. The output must be the buffer handed over when the
  // frame was started, because the encoder writes there through its own pointer.
  if (!AssembleFrameBitstream(encoder)) return {};
  return {output.begin(), output.begin() + encoder.frameBits / 8};
}

std::string TestFilePath(const std::string& name) {
  // The process id keeps test processes running side by side from sharing a file; within one
  // process the same name gives the same path.
  return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "_" + name)).string();
}

void WriteFlv(const std::string& path, const std::vector<std::vector<std::uint8_t>>& frames, int codecId) {
  FlvFileWriter writer;
  FileInfo info{};
  info.videoPresent = true;
  // The path is widened byte by byte, which is right for ASCII names only. If the file cannot be
  // opened the function returns without any report.
  if (writer.Open(std::u16string(path.begin(), path.end()).c_str()) != S_OK) return;
  writer.Configure(&info);
  std::uint32_t timestamp = 0;
  for (const auto& frame : frames) {
    // VP6 with alpha starts with the 3-byte size of its colour frame.
    const std::size_t header = codecId == 5 ? 3 : 0;
    // A clear top bit in the first frame byte marks a key frame, and with alpha that byte follows
    // the 3-byte size. Frames too short to hold it are tagged as inter frames.
    const bool key = frame.size() > header && !(frame[header] & 0x80);
    // No width or height adjustment.
    std::vector<std::uint8_t> body = {static_cast<std::uint8_t>((key ? 1 : 2) << 4 | codecId), 0};
    body.insert(body.end(), frame.begin(), frame.end());
    writer.WritePacket(2, 2, body.data(), static_cast<std::uint32_t>(body.size()), timestamp);
    // Timestamps are in milliseconds, so frames are spaced as at 25 per second.
    timestamp += 40;
  }
  writer.Close();
}

std::vector<std::uint8_t> FfmpegRawFrames(const std::string& flvPath, const char* decoder, const char* pixelFormat,
                                          const char* outputOptions) {
  const std::string rawPath = flvPath + ".raw";
  // The extra options are joined directly to the next argument, so a non-empty string must end
  // with a space. The passthrough mode stops ffmpeg from repeating or dropping pictures to even
  // out the timing, which would break the match between pictures and frames.
  const std::string command = std::string("ffmpeg -nostdin -v error -y -f flv -c:v ") + decoder + " -i '" + flvPath +
                              "' " + outputOptions + "-fps_mode passthrough -f rawvideo -pix_fmt " + pixelFormat +
                              " '" + rawPath + "'";
  // Callers see a failed run as no bytes, and so as an empty list of pictures.
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(rawPath, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(rawPath.c_str());
  return bytes;
}

namespace {

// The 4:2:0 picture of `width` x `height` at `b`.
Picture RawPicture(const std::uint8_t* b, int width, int height) {
  // The planes follow each other as Y, U, V, and each chroma plane is a quarter of the luma, so
  // width and height must be even.
  const std::size_t luma = static_cast<std::size_t>(width) * height;
  Picture p;
  p.width = width;
  p.height = height;
  p.y.assign(b, b + luma);
  p.u.assign(b + luma, b + luma + luma / 4);
  p.v.assign(b + luma + luma / 4, b + luma * 3 / 2);
  return p;
}

}  // namespace

std::vector<std::vector<std::uint8_t>> DecodeAlphaWithFfmpeg(const std::string& flvPath, int width, int height) {
  const std::vector<std::uint8_t> bytes = FfmpegRawFrames(flvPath, "vp6a", "yuva420p");
  const std::size_t luma = static_cast<std::size_t>(width) * height;
  // Each picture holds luma, two quarter-size chroma planes and a full-size alpha plane. At
  // 176x144 that is 63360 bytes, with alpha starting at 38016.
  const std::size_t frameSize = luma * 5 / 2;
  std::vector<std::vector<std::uint8_t>> planes;
  for (std::size_t at = 0; at + frameSize <= bytes.size(); at += frameSize)
    planes.emplace_back(bytes.begin() + at + luma * 3 / 2, bytes.begin() + at + frameSize);
  return planes;
}

std::vector<Picture> DecodeWithFfmpeg(const std::string& flvPath, int width, int height) {
  const std::vector<std::uint8_t> bytes = FfmpegRawFrames(flvPath, "vp6f", "yuv420p");
  const std::size_t frameSize = static_cast<std::size_t>(width) * height * 3 / 2;
  std::vector<Picture> pictures;
  // The sum in the condition leaves out an incomplete picture at the end.
  for (std::size_t at = 0; at + frameSize <= bytes.size(); at += frameSize)
    pictures.push_back(RawPicture(bytes.data() + at, width, height));
  return pictures;
}

std::vector<Picture> DecodeAtCodedSizes(const std::string& flvPath, const std::vector<Picture>& sizes) {
  // Without this option ffmpeg would scale later pictures to the first one's size when the coded
  // size changes, and the offsets below would no longer fit.
  const std::vector<std::uint8_t> bytes = FfmpegRawFrames(flvPath, "vp6f", "yuv420p", "-autoscale 0 ");
  std::vector<Picture> pictures;
  std::size_t at = 0;
  // Only the width and height of each entry are used. Reading stops at the first picture the bytes
  // cannot fill, so a short result shows that pictures are missing.
  for (const Picture& size : sizes) {
    const std::size_t frameSize = static_cast<std::size_t>(size.width) * size.height * 3 / 2;
    if (at + frameSize > bytes.size()) break;
    pictures.push_back(RawPicture(bytes.data() + at, size.width, size.height));
    at += frameSize;
  }
  return pictures;
}

// Both planes must have the same nonzero size. Equal planes give 99 in place of an infinite value;
// a difference of 1 in every sample gives about 48.1 dB.
double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  const double mse = sum / static_cast<double>(a.size());
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace vp6::test
