// The settings record through ICM_GETSTATE and ICM_SETSTATE, and what the configure step makes of
// it in the stream contexts that ICM_COMPRESS_BEGIN creates.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "codecs/vp6/tests/driver/DriverTestSupport.h"

namespace vp6::test {
namespace {

// Records are built as raw bytes by FilterRecord and PutWord, sent with SetState, and judged by
// the instance's settings or by the contexts a begin creates from them. The word at offset 4 tells
// the binary form, 1, from the control form, 0; a text form exists as well. SetState returns the
// number of bytes used, 4400, 16 or the text length, and 0 when the record is refused. Offsets in
// the tests are byte offsets into the record.
constexpr FOURCC kI420 = MakeFourCC('I', '4', '2', '0');

class SettingsRecord : public testing::Test {
 protected:
  void SetUp() override { id_ = OpenCodec(); ASSERT_NE(id_, 0u); }
  // The end is sent even if a test never began, and its result is ignored, so tests need not clean
  // up themselves.
  void TearDown() override {
    Send(id_, ICM_COMPRESS_END);
    CloseCodec(id_);
  }
  // Sends the record, then begins at its size; the first context's parameters.
  const ContextParameters& Begin(std::vector<std::uint8_t>& record, int width = 320, int height = 240) {
    EXPECT_EQ(SetState(id_, record), 4400);
    BITMAPINFOHEADER in = Header(width, height, kI420, 12);
    EXPECT_EQ(Send(id_, ICM_COMPRESS_BEGIN, P(&in), 0), 0);
    return Instance(id_).contexts->parameters.front();
  }
  Vp6CodecInstance& Codec() { return Instance(id_); }
  DWORD_PTR id_ = 0;
};

TEST_F(SettingsRecord, GetStateSizesAndHeader) {
  EXPECT_EQ(Send(id_, ICM_GETSTATE, 0, 0), 4504);
  // The non-zero fill shows that the alpha words are actively zeroed and not merely left alone.
  std::vector<std::uint8_t> record(4400, 0xEE);
  EXPECT_EQ(Send(id_, ICM_GETSTATE, P(record.data()), 4399), -7);
  EXPECT_EQ(Send(id_, ICM_GETSTATE, P(record.data()), 4400), 0);
  EXPECT_EQ(GetWord(record, 0), static_cast<std::int32_t>(MakeFourCC('V', 'P', '6', '2')));
  EXPECT_EQ(record[4], 1);
  EXPECT_EQ(GetWord(record, 8), 1760);
  EXPECT_EQ(GetWord(record, 1816), 0) << "the alpha block is not returned";
  EXPECT_EQ(Codec().stateFormat, 1);
}

TEST_F(SettingsRecord, BinaryRecordRoundTrips) {
  // 330x250 is rounded up to multiples of 16, giving 336x256, and frameSize packs the width into
  // the upper 16 bits and the height into the lower. The rate 30000/1001 is returned as 30 over 1.
  std::vector<std::uint8_t> record = FilterRecord(330, 250, 2, 4, 30000, 1001);
  PutWord(record, 184, 7);  // FixedQ: returned as 0/1
  ASSERT_EQ(SetState(id_, record), 4400);
  EXPECT_EQ(Codec().settings.frameSize, (336u << 16) | 256u);
  EXPECT_EQ(Codec().settings.frameRate, 30);
  std::vector<std::uint8_t> state(4400);
  ASSERT_EQ(Send(id_, ICM_GETSTATE, P(state.data()), 4400), 0);
  EXPECT_EQ(GetWord(state, 12), 336);
  EXPECT_EQ(GetWord(state, 16), 256);
  EXPECT_EQ(GetWord(state, 20), 2);
  EXPECT_EQ(GetWord(state, 24), 4);
  EXPECT_EQ(GetWord(state, 68), 45);
  // Offset 76 is the third entry of the array at 68 (68 + 2 * 4). With two streams only the first
  // two are returned, although there are four partitions.
  EXPECT_EQ(GetWord(state, 76), 0) << "arrays for the stream count only";
  EXPECT_EQ(GetWord(state, 108), 30);
  EXPECT_EQ(GetWord(state, 112), 1);
  EXPECT_EQ(GetWord(state, 184), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(state.data() + 276)), "vp6.fpf");
  EXPECT_EQ(GetWord(state, 1812), 1);
}

TEST_F(SettingsRecord, FrameRateFromNumeratorAndDenominator) {
  // The quotient is rounded to the nearest whole rate: 24000/1001 is 23.98 and gives 24, where
  // cutting it off would give 23. A denominator of 0 gives rate 0 and no division.
  const struct {
    int numerator, denominator, rate;
  } cases[] = {{30000, 1001, 30}, {25, 1, 25}, {24000, 1001, 24}, {1, 0, 0}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> record = FilterRecord(64, 48, 1, 1, c.numerator, c.denominator);
    ASSERT_EQ(SetState(id_, record), 4400);
    EXPECT_EQ(Codec().settings.frameRate, c.rate) << c.numerator << "/" << c.denominator;
  }
}

TEST_F(SettingsRecord, ShortRecordsApplyNothing) {
  std::vector<std::uint8_t> binary = FilterRecord(64, 48);
  EXPECT_EQ(Send(id_, ICM_SETSTATE, P(binary.data()), 1767), 0);
  EXPECT_EQ(Codec().settings.frameSize, 0u);
  // Seven bytes end before the form word at offset 4 is complete, so the form cannot even be
  // determined.
  EXPECT_EQ(Send(id_, ICM_SETSTATE, P(binary.data()), 7), 0);
  EXPECT_EQ(Send(id_, ICM_SETSTATE, 0, 4400), 0);
  // With form 0 the same bytes are read as a control, which needs 16 bytes, so 15 are refused.
  // Form 2 is refused at full length.
  PutWord(binary, 4, 0);
  EXPECT_EQ(Send(id_, ICM_SETSTATE, P(binary.data()), 15), 0);
  PutWord(binary, 4, 2);
  EXPECT_EQ(SetState(id_, binary), 0);
}

// Values that index the codec's tables and arrays, or that no frame header can carry.
TEST_F(SettingsRecord, OutOfRangeBinaryRecordsAreRefused) {
  const struct {
    const char* name;
    std::size_t offset;
    int value;
  } cases[] = {{"no stream", 20, 0},        {"eleven streams", 20, 11},   {"negative partitions", 24, -1},
               {"65 partitions", 24, 65},   {"Quality 64", 68, 64},       {"Quality -1", 68, -1},
               {"negative bit rate", 28, -5}, {"BestAllowedQ 64", 228, 64}, {"width 4081", 12, 4081},
               {"width -16", 12, -16},      {"height 5000", 16, 5000},    {"alpha Quality 70", 1856, 70},
               {"alpha BestAllowedQ -1", 2020, -1}};
  // A single word is changed in an otherwise accepted record, so the refusal can only come from
  // it. The instance is shared by the cases, and a frame size still at 0 shows that checking
  // precedes applying.
  for (const auto& c : cases) {
    std::vector<std::uint8_t> record = FilterRecord(64, 48);
    PutWord(record, c.offset, c.value);
    EXPECT_EQ(SetState(id_, record), 0) << c.name;
    EXPECT_EQ(Codec().settings.frameSize, 0u) << c.name << ": nothing applied";
  }
  // A negative height is accepted as a top-down picture, while a negative width is refused above.
  std::vector<std::uint8_t> topDown = FilterRecord(64, -48);
  EXPECT_EQ(SetState(id_, topDown), 4400);
}

TEST_F(SettingsRecord, RunningContextsRefuseAnEmptyPicture) {
  std::vector<std::uint8_t> record = FilterRecord(64, 48);
  Begin(record, 64, 48);
  // An empty picture cannot replace the size the contexts were built for, and the refusal leaves
  // the earlier 64x48 in place.
  std::vector<std::uint8_t> empty = FilterRecord(0, 0);
  EXPECT_EQ(SetState(id_, empty), 0);
  EXPECT_EQ(Codec().settings.frameSize, (64u << 16) | 48u);
}

TEST_F(SettingsRecord, HugeBufferLevelsSaturate) {
  std::vector<std::uint8_t> record = FilterRecord(64, 48);
  // With divisor 1 a level is multiplied by the bit rate in bits per second. Two factors of 2^31
  // and the 1000 from kbit to bit make about 4.6e21, far above the 9.2e18 that 64 bits hold, so
  // the result must stop at INT64_MAX and the drop mark must not wrap to a negative number.
  PutWord(record, 28, INT32_MAX);
  PutWord(record, 188, INT32_MAX);
  PutWord(record, 192, INT32_MAX);
  PutWord(record, 196, INT32_MAX);
  PutWord(record, 268, 0);
  PutWord(record, 2060, 1);
  const ContextParameters& p = Begin(record, 64, 48);
  EXPECT_EQ(p.optimalBuffer, INT64_MAX);
  EXPECT_GT(p.dropMark, 0);
}

TEST_F(SettingsRecord, SharpnessIsClamped) {
  // Values are limited to 0 to 10, not refused, and the threshold follows the limited value: 11
  // and 1000 both give the threshold of 10.
  const struct {
    int given, kept, threshold;
  } cases[] = {{11, 10, 1}, {-3, 0, 31}, {3, 3, 16}, {1000, 10, 1}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> record = FilterRecord(64, 48);
    PutWord(record, 272, c.given);
    const ContextParameters& p = Begin(record, 64, 48);
    EXPECT_EQ(p.sharpnessLimit, c.kept) << c.given;
    EXPECT_EQ(p.sharpnessThreshold, c.threshold) << c.given;
  }
}

TEST_F(SettingsRecord, BufferUnits) {
  // The buffer is the level of 200 times the bit rate of 300000 over the divisor: 1000 gives 200 *
  // 300 = 60000, and 99999 gives 200 * 3, as the remainder is dropped. A divisor of 100000 has the
  // same result as 1.
  const struct {
    int divisor;
    std::int64_t starting;
  } cases[] = {{1000, 60000}, {1, 200LL * 300000}, {2, 200LL * 150000}, {99999, 200LL * 3}, {100000, 200LL * 300000}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> record = FilterRecord(320, 240);
    PutWord(record, 268, 0);  // streaming: the buffers keep their units
    PutWord(record, 2060, c.divisor);
    const ContextParameters& p = Begin(record);
    EXPECT_EQ(p.startingBuffer, c.starting) << "divisor " << c.divisor;
    EXPECT_EQ(p.optimalBuffer, c.starting) << "divisor " << c.divisor;
    EXPECT_EQ(p.bufferLevel, c.starting);
  }
}

TEST_F(SettingsRecord, ModeTable) {
  // Mode 3 is the first pass, with a fixed quantizer of 32 and frame dropping off; Modes 4 and 5
  // are second passes and differ in quickCompress. Outside Mode 3 the fixed quantizer reads -1.
  const struct {
    int mode, quickCompress, pass, fixedQuantizer;
  } cases[] = {{0, 2, 0, -1}, {1, 1, 0, -1}, {2, 0, 0, -1}, {3, 1, 1, 32}, {4, 1, 2, -1}, {5, 0, 2, -1}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> record = FilterRecord(320, 240);
    PutWord(record, 264, c.mode);
    const ContextParameters& p = Begin(record);
    EXPECT_EQ(p.quickCompress, c.quickCompress) << "Mode " << c.mode;
    EXPECT_EQ(p.pass, c.pass) << "Mode " << c.mode;
    EXPECT_EQ(p.fixedQuantizer, c.fixedQuantizer) << "Mode " << c.mode;
    if (c.mode == 3) {
      EXPECT_EQ(p.forceKeyFrameEvery, 99999);
      EXPECT_EQ(p.autoKeyFrameThreshold, 50);
      EXPECT_FALSE(p.frameDropping);
    }
  }
}

TEST_F(SettingsRecord, EndUsageFilePlayback) {
  // Here the buffers are counted in seconds of the 300000 bit/s target, so 10 becomes 3000000
  // bits. The second-pass Modes 4 and 5 get the larger buffers and the 400 limit; Mode 1 starts at
  // 4 of 5 seconds with 200.
  const struct {
    int mode;
    std::int64_t starting, maximum;
    int maxDatarate, twoPass;
  } cases[] = {{5, 10, 10, 400, 1}, {4, 10, 10, 400, 1}, {1, 4, 5, 200, 0}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> record = FilterRecord(320, 240);
    PutWord(record, 264, c.mode);
    const ContextParameters& p = Begin(record);
    EXPECT_EQ(p.startingBuffer, c.starting * 300000) << "Mode " << c.mode;
    EXPECT_EQ(p.maximumBuffer, c.maximum * 300000) << "Mode " << c.mode;
    EXPECT_EQ(p.maxAllowedDatarate, c.maxDatarate);
    EXPECT_EQ(p.twoPassVBREnabled, c.twoPass);
    EXPECT_EQ(p.variableRate, 1);
  }
}

TEST_F(SettingsRecord, AutomaticLevels) {
  std::vector<std::uint8_t> record = FilterRecord(320, 240);
  // 100 kbit/s over 320x240 at 30 frames is 100000 / 2304000, about 0.043 bits per pixel. That
  // reduces the picture size but keeps the full frame rate.
  PutWord(record, 28, 100);
  PutWord(record, 144, 1);  // frame dropping allowed
  const ContextParameters& p = Begin(record);
  EXPECT_EQ(p.dropLevel, 0);
  EXPECT_EQ(p.resampleLevel, 2);
  EXPECT_EQ(p.contextFrameRate, 30);
  // 20 kbit/s: bpp 0.0087 over the reduced picture 0.0136: drop level 2, a third of the rate.
  PutWord(record, 28, 20);
  const ContextParameters& low = Begin(record);
  EXPECT_EQ(low.dropLevel, 2);
  // Drop level 2 keeps one frame in three: 30 / (2 + 1) = 10.
  EXPECT_EQ(low.contextFrameRate, 10);
}

TEST_F(SettingsRecord, AutomaticLevelsTakeTheMedianOverContexts) {
  std::vector<std::uint8_t> record = FilterRecord(320, 240, 3, 3);
  PutWord(record, 28, 1000);  // level 0
  PutWord(record, 32, 100);   // level 2
  PutWord(record, 36, 20);    // level 5
  Begin(record);
  // The levels 0, 2 and 5 have the median 2, which all contexts take, so the streams share one
  // picture size.
  for (const ContextParameters& p : Codec().contexts->parameters) EXPECT_EQ(p.resampleLevel, 2) << p.index;
}

TEST_F(SettingsRecord, ThreeStreamsTwoPartitionsLinkTheirFirstContexts) {
  std::vector<std::uint8_t> record = FilterRecord(64, 48, 3, 6);
  Begin(record, 64, 48);
  const Vp6Contexts& contexts = *Codec().contexts;
  ASSERT_EQ(contexts.Count(), 6);
  const StreamState* second = contexts.coding.contexts[2].state;
  const StreamState* third = contexts.coding.contexts[4].state;
  // Six contexts over three streams make two per stream, so contexts 0, 2 and 4 are the first
  // ones. They form a chain 0 to 2 to 4 that ends in null; the second partitions carry no link.
  const StreamState* expected[6] = {second, nullptr, third, nullptr, nullptr, nullptr};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(contexts.parameters[k].streamLink, expected[k]) << "context " << k;
    EXPECT_EQ(contexts.parameters[k].stream, k / 2);
    EXPECT_EQ(contexts.parameters[k].threading, 1);
  }
}

TEST_F(SettingsRecord, ProfileByFourCC) {
  std::vector<std::uint8_t> record = FilterRecord(64, 48);
  const ContextParameters& p = Begin(record, 64, 48);
  EXPECT_EQ(Codec().settings.profile, 4);
  EXPECT_EQ(p.version, 8);
  EXPECT_EQ(p.profile, 3);
  // The division is an integer one: (64 + 48) * 2 / 10 is 224 / 10 = 22.
  EXPECT_EQ(Codec().settings.keyFrameDataTarget, (64 + 48) * 2 / 10);
}

TEST_F(SettingsRecord, ControlForm) {
  std::vector<std::uint8_t> record = FilterRecord(64, 48);
  Begin(record, 64, 48);
  std::vector<std::uint8_t> control(16);
  PutWord(control, 0, static_cast<std::int32_t>(MakeFourCC('V', 'P', '6', '2')));
  // The cases run in order on the same contexts. Control 1 with 10 sets the quantizer to 63 - 10 =
  // 53; the values 64 and -1 are out of range and must leave that 53, although the message still
  // returns 16.
  const struct {
    int id, value;
    std::function<bool(const ContextParameters&)> check;
  } cases[] = {{1, 10, [](const ContextParameters& p) { return p.fixedQuantizer == 53; }},
               {1, 64, [](const ContextParameters& p) { return p.fixedQuantizer == 53; }},
               {1, -1, [](const ContextParameters& p) { return p.fixedQuantizer == 53; }},
               {0, 0, [](const ContextParameters& p) { return p.keyFrameRequested; }},
               {5, 9, [](const ContextParameters& p) { return p.bestAllowedQ == 9 && p.extra[2] == 9; }},
               {258, 2, [](const ContextParameters& p) { return p.pass == 2; }},
               {262, 0, [](const ContextParameters& p) { return p.recoveryRequested; }},
               {264, 0, [](const ContextParameters& p) { return p.goldenRequested; }}};
  for (const auto& c : cases) {
    PutWord(control, 8, c.id);
    PutWord(control, 12, c.value);
    EXPECT_EQ(SetState(id_, control), 16) << c.id;
    EXPECT_TRUE(c.check(Codec().contexts->parameters.front())) << "control " << c.id << " " << c.value;
  }
}

TEST_F(SettingsRecord, ControlFormBeforeBeginIsPending) {
  std::vector<std::uint8_t> control(16);
  PutWord(control, 0, static_cast<std::int32_t>(MakeFourCC('V', 'P', '6', '2')));
  PutWord(control, 8, 7);
  PutWord(control, 12, 99);
  // Before a begin there are no contexts to change, so number and value are kept on the decoder
  // object. The control form also leaves stateFormat at 0, whereas a state query sets it to 1.
  EXPECT_EQ(SetState(id_, control), 16);
  EXPECT_EQ(Codec().decoder->pendingControlId, 7);
  EXPECT_EQ(Codec().decoder->pendingControlValue, 99);
  EXPECT_EQ(Codec().stateFormat, 0);
}

// Guarantees a terminating zero and at least 256 bytes, because the text form refuses both shorter
// records and text without an end.
std::vector<std::uint8_t> TextRecordOf(const std::string& text) {
  std::vector<std::uint8_t> record(text.begin(), text.end());
  record.resize(std::max<std::size_t>(text.size() + 1, 256), 0);
  return record;
}

// Builds the 35 numbers, counted from 1: the second is the bit rate, the third Quality, the 21st
// the frame rate and the 23rd the sharpness. The rest are 0, except the first and the 29th.
std::string Numbers(int first, int quality = 50, int sharpness = 5) {
  std::string text = std::to_string(first);
  for (int n = 2; n <= 35; ++n) {
    const int value = n == 2 ? 400 : n == 3 ? quality : n == 21 ? 25 : n == 23 ? sharpness : n == 29 ? 1 : 0;
    text += ' ';
    text += std::to_string(value);
  }
  return text;
}

TEST_F(SettingsRecord, TextForm) {
  std::vector<std::uint8_t> text = TextRecordOf(Numbers(842420310));
  const std::size_t length = Numbers(842420310).size();
  // The result is the length of the text itself, without the terminator and padding.
  EXPECT_EQ(SetState(id_, text), static_cast<LRESULT>(length));
  EXPECT_EQ(Codec().settings.targetBitRate[0], 400);
  EXPECT_EQ(Codec().settings.quality[0], 50);
  EXPECT_EQ(Codec().settings.frameRate, 25);

  // The overflow case swaps only the second number: the first 13 characters are the first number,
  // a space and 400, and the replacement does not fit into 32 bits. The 34-number case cuts the
  // text at its last space.
  const struct {
    const char* name;
    std::string text;
  } refused[] = {{"first number 1", Numbers(1)},
                 {"Quality 64", Numbers(842420310, 64)},
                 {"34 numbers", Numbers(842420310).substr(0, Numbers(842420310).rfind(' '))},
                 {"overflow", "842420310 99999999999" + Numbers(842420310).substr(13)},
                 {"no number", "x 842420310"}};
  for (const auto& c : refused) {
    std::vector<std::uint8_t> record = TextRecordOf(c.text);
    EXPECT_EQ(SetState(id_, record), 0) << c.name;
  }
  std::vector<std::uint8_t> shortText = TextRecordOf(Numbers(842420310));
  EXPECT_EQ(Send(id_, ICM_SETSTATE, P(shortText.data()), 255), 0);
  // At 300 bytes this is long enough, so the missing terminator is what gets it refused.
  std::vector<std::uint8_t> unterminated(300, '1');
  EXPECT_EQ(SetState(id_, unterminated), 0);
  // A sharpness of 42 is limited to 10 and the record accepted, whereas Quality 64 refuses the
  // whole text.
  std::vector<std::uint8_t> clamped = TextRecordOf(Numbers(842420310, 50, 42));
  EXPECT_GT(SetState(id_, clamped), 0);
  EXPECT_EQ(Codec().settings.sharpness, 10);
}

TEST_F(SettingsRecord, FramesInfo) {
  std::vector<std::uint8_t> record = FilterRecord(64, 48);
  Begin(record, 64, 48);
  std::vector<std::uint8_t> info(200, 0);
  PutWord(info, 4, 2);
  PutWord(info, 8, 2);
  PutWord(info, 112, 62500);  // bytes per second
  PutWord(info, 152, 90);
  PutWord(info, 156, 30000);
  PutWord(info, 160, 1001);
  // The rate arrives in bytes per second and is stored in kbit/s: 62500 * 8 / 1000 = 500. The
  // frame rate 30000/1001 is rounded to 30, as in the settings record.
  EXPECT_EQ(Send(id_, ICM_COMPRESS_FRAMES_INFO, P(info.data())), 0);
  EXPECT_EQ(Codec().settings.targetBitRate[0], 500);
  EXPECT_EQ(Codec().settings.keyFrameFrequency, 90);
  EXPECT_EQ(Codec().settings.frameRate, 30);
  EXPECT_EQ(Codec().settings.streamCount, 2);
}

}  // namespace
}  // namespace vp6::test
