// The decoder core's output: the automatic post-processing level against its budgets, the options,
// the diagnostic levels (statistics line, macroblock modes) on a real frame, the level clamp, and
// the diagnostic text itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/vp6/DecoderCore.h"
#include "codecs/vp6/DecoderOutput.h"
#include "codecs/vp6/DiagnosticFont.h"
#include "codecs/vp6/DiagnosticText.h"
#include "codecs/vp6/tests/coding/CodingTestSupport.h"
#include "codecs/vp6/tests/driver/DriverClip.h"

namespace vp6::test {
namespace {

struct Times {
  std::uint32_t decode;  // the last decode time; the average follows it
  int expected;
};

// One output step as OutputFrameCore takes it: the chosen level becomes the current one, and the
// level's post-processing time (here none) is averaged in.
int Step(DecoderState& d, std::uint32_t decode) {
  d.lastDecodeTime = decode;
  d.decodeTimeAverage = UpdateTimeAverage(d.decodeTimeAverage, decode, false);
  d.postLevel = ChoosePostprocLevel(d);
  d.postTimed[d.postLevel % 10] = true;
  return d.postLevel;
}

TEST(DecoderOutput, AutomaticLevelFallsToZeroAndStaysUntilTimesAreWithinBudget) {
  DecoderState d;
  d.processorShare = 70;  // budgets: 21,700 over, 19,600 and 21,000 around the dead band
  d.postLevel = 6;
  d.decodeTimeAverage = 30000;
  // Over budget the average is reset to the last time; once the times drop, the average has to
  // come down until average + the default deblock time (1/8 of it) is below 19,600: the eighth
  // frame at 10,000.
  const Times steps[] = {{30000, 0}, {25000, 0}, {30000, 0}, {10000, 0}, {10000, 0}, {10000, 0}, {10000, 0},
                         {10000, 0}, {10000, 0}, {10000, 0}, {10000, 8}};
  int frame = 0;
  for (const Times& t : steps) EXPECT_EQ(Step(d, t.decode), t.expected) << "frame " << frame++;
}

TEST(DecoderOutput, ATotalBetweenTheBudgetsKeepsTheLevel) {
  for (int level : {0, 5, 8}) {
    DecoderState d;
    d.processorShare = 70;
    d.postLevel = level;
    for (int l = 0; l < 10; ++l) d.postTimed[l] = true;
    d.lastDecodeTime = d.decodeTimeAverage = 20000;  // 19,600 < 20,000 < 21,000
    EXPECT_EQ(ChoosePostprocLevel(d), level);
    d.lastDecodeTime = d.decodeTimeAverage = 10000;  // well within: the first candidate
    EXPECT_EQ(ChoosePostprocLevel(d), 6);
  }
}

TEST(DecoderOutput, OptionsSetTheLevelShareAndClamp) {
  DecoderState d;
  d.models.header.codedWidth = 640;
  d.models.header.codedHeight = 480;
  d.clock.ticksPerMicrosecond = 3000;
  SetDecoderOption(d, 0, 9);
  EXPECT_EQ(d.processorShare, 70);
  EXPECT_EQ(d.postLevel, 6);  // sqrt(640 x 480) x 100 / 2100 = 26
  for (int value : {0, 3, 8, 150}) {
    SetDecoderOption(d, 0, value);
    EXPECT_EQ(d.processorShare, 0);
    EXPECT_EQ(ChoosePostprocLevel(d), value);
  }
  // The initial automatic level from the picture size against the processor's speed.
  const struct {
    std::uint32_t ticks;
    int share;
    int level;
  } speeds[] = {{300, 100, 0}, {500, 100, 8}, {600, 100, 4}, {650, 100, 5}, {1000, 100, 6}, {1, 70, 0}};
  for (const auto& s : speeds) {
    d.clock.ticksPerMicrosecond = s.ticks;  // sqrt = 554
    SetDecoderOption(d, 1, s.share);
    EXPECT_EQ(d.postLevel, s.level) << s.ticks;
  }
  SetDecoderOption(d, 1, 0);  // no share: the fixed level, no division by it
  EXPECT_EQ(d.processorShare, 0);
  SetDecoderOption(d, 5, 16);
  SetDecoderOption(d, 6, 20);
  EXPECT_EQ(d.blackLevel, 16);
  EXPECT_EQ(d.whiteLevel, 20);
}

// A key frame of our encoder, decoded by a new core.
struct DecodedFrame {
  DecoderState* decoder = nullptr;
  ~DecodedFrame() { DestroyDecoderCore(decoder); }
};

std::vector<std::vector<std::uint8_t>> OurFrames(int frames) {
  static const CodedClip clip = [] {
    ClipOptions options;
    options.reconstructions = false;
    return CodeClip(ClipRecord(176, 144, 300), LavfiPictures("testsrc2", 176, 144, 3), options);
  }();
  EXPECT_TRUE(clip.ok);
  return {clip.frames.begin(), clip.frames.begin() + std::min<std::size_t>(frames, clip.frames.size())};
}

void Decode(DecodedFrame& f, int level) {
  InitializeCodec();
  InitDecoderGlobals();
  ASSERT_EQ(CreateDecoderCore(&f.decoder, 176, 144), 0);
  for (const auto& frame : OurFrames(1)) ASSERT_EQ(DecodeFrameCore(*f.decoder, frame.data(), frame.size()), 0);
  SetDecoderOption(*f.decoder, 0, level);
}

Picture Output(DecoderState& d) {
  OutputPicture o;
  OutputFrameCore(d, o);
  Picture p;
  p.width = o.width;
  p.height = o.height;
  for (int r = 0; r < o.height; ++r) p.y.insert(p.y.end(), o.y + r * o.stride, o.y + r * o.stride + o.width);
  for (int r = 0; r < o.chromaHeight; ++r) {
    p.u.insert(p.u.end(), o.u + r * o.chromaStride, o.u + r * o.chromaStride + o.chromaWidth);
    p.v.insert(p.v.end(), o.v + r * o.chromaStride, o.v + r * o.chromaStride + o.chromaWidth);
  }
  return p;
}

// Where a text at (row, column) of the picture sets its glyphs' pixels.
std::vector<bool> TextMask(const std::string& text, int row, int column, int width, int height) {
  std::vector<bool> mask(static_cast<std::size_t>(width) * height, false);
  for (std::size_t i = 0; i < text.size(); ++i)
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b) {
        const int y = row + r, x = column + 8 * static_cast<int>(i) + b;
        if (y < height && x < width && (DiagnosticGlyph(text[i])[r] >> b & 1)) mask[y * width + x] = true;
      }
  return mask;
}

TEST(DecoderOutput, DiagnosticLevelsDrawOverTheirFilterLevel) {
  DecodedFrame plain, statistics, modes;
  Decode(plain, 50);
  Decode(statistics, 150);
  Decode(modes, 250);
  const Picture base = Output(*plain.decoder);
  const Picture withStatistics = Output(*statistics.decoder);
  const Picture withModes = Output(*modes.decoder);
  EXPECT_EQ(withStatistics.u, base.u);
  EXPECT_EQ(withModes.v, base.v);
  // The statistics line starts at the picture's top-left; a key frame at this quantizer.
  const FrameHeaderState& h = statistics.decoder->models.header;
  const std::string prefix = "F:0 G:" + std::to_string(h.goldenRefresh ? 1 : 0) + " Q:" + std::to_string(h.quantizerIndex);
  const std::vector<bool> text = TextMask(prefix, 0, 0, 176, 144);
  for (int r = 0; r < 144; ++r)
    for (int c = 0; c < 176; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * 176 + c;
      if (text[i]) {
        ASSERT_EQ(withStatistics.y[i], 255) << r << "," << c;
      }
      if (r >= 8) {
        ASSERT_EQ(withStatistics.y[i], base.y[i]) << r << "," << c;
      }
    }
  // Every coded macroblock of a key frame is intra: a "1" 5 pixels into each.
  std::vector<bool> ones(176 * 144, false);
  for (int mr = 0; mr < 9; ++mr)
    for (int mc = 0; mc < 11; ++mc) {
      const std::vector<bool> one = TextMask("1", 16 * mr + 5, 16 * mc + 5, 176, 144);
      for (std::size_t i = 0; i < ones.size(); ++i) ones[i] = ones[i] || one[i];
    }
  for (std::size_t i = 0; i < ones.size(); ++i) {
    if (ones[i]) {
      ASSERT_EQ(withModes.y[i], 255) << i;
    }
  }
  EXPECT_NE(withModes.y, base.y);
}

TEST(DecoderOutput, LevelClampLeavesTheReferenceFramesAlone) {
  for (int level : {1, 6}) {
    DecodedFrame f;
    Decode(f, level);
    const std::vector<std::uint8_t> reference = f.decoder->last.buffer;
    SetDecoderOption(*f.decoder, 5, 60);
    SetDecoderOption(*f.decoder, 6, 60);
    const Picture out = Output(*f.decoder);
    EXPECT_EQ(f.decoder->last.buffer, reference) << level;
    for (std::uint8_t y : out.y) ASSERT_TRUE(y >= 60 && y <= 195) << level;
  }
}

BorderedFrame TextFrame() {
  BorderedFrame f;
  f.Allocate(32, 16, 8);
  return f;
}

TEST(DiagnosticText, DrawsClipsAndCounts) {
  BorderedFrame frame = TextFrame();
  const std::vector<std::uint8_t> blank = frame.buffer;
  EXPECT_EQ(DrawDiagnosticText(frame, 0, "%s", ""), 0);
  EXPECT_EQ(frame.buffer, blank);

  EXPECT_EQ(DrawDiagnosticText(frame, 2 * frame.stride[0] + 3, "A%d", 7), 2);
  const std::vector<std::uint8_t> once = frame.buffer;
  EXPECT_NE(once, blank);
  DrawDiagnosticText(frame, 2 * frame.stride[0] + 3, "A%d", 7);
  EXPECT_EQ(frame.buffer, once);  // pixels are set, never toggled

  const std::string wide(300, '#');
  BorderedFrame cut = TextFrame();
  EXPECT_EQ(DrawDiagnosticText(cut, 0, "%s", wide.c_str()), 255);

  // Near a row's end the text stops there; on the last rows of the buffer it stops at the end.
  BorderedFrame edge = TextFrame();
  const int stride = edge.stride[0], rows = edge.height + 2 * edge.border;
  EXPECT_EQ(DrawDiagnosticText(edge, stride - 4, "%s", "####"), 4);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < stride - 4; ++c) {
      ASSERT_EQ(edge.buffer[r * stride + c], 0) << r << "," << c;
    }
  EXPECT_EQ(DrawDiagnosticText(edge, static_cast<std::ptrdiff_t>(rows - 3) * stride + stride - 9, "%s", "########"), 8);
  EXPECT_EQ(DrawDiagnosticText(edge, static_cast<std::ptrdiff_t>(rows) * stride, "%s", "#"), 0);
}

}  // namespace
}  // namespace vp6::test
