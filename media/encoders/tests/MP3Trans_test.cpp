// The PCM-to-MP3 transcoder: its capability table and format block, the item arithmetic, and the
// filter in a graph on the graph manager fed by hand with chosen times.
#include "media/encoders/MP3Trans.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "media/encoders/MP3TransTypes.h"
#include "media/encoders/tests/support/MP3TransRig.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/tests/FilterTestKit.h"
#include "platform/vendor/mp3senc/Mp3FrameHeader.h"

namespace lvtest {
namespace {

using ryxcommon::DS::MediaType;

// One expected table entry. The bit rate is in bits per second, while the format block holds bytes
// per second, hence the division by 8 in the comparison.
struct CapabilityCase {
  int index;
  WORD channels;
  DWORD rate;
  DWORD bitRate;
};

// Callers choose an entry by its index, so the order is part of what is tested, not just the
// contents.
TEST(MP3TransCapabilities, TheTableInIndexOrder) {
  MP3TransRig rig;
  rig.Build(2, 44100);
  int count = 0, size = 0;
  ASSERT_EQ(rig.Config()->GetNumberOfCapabilities(&count, &size), S_OK);
  EXPECT_EQ(count, 107);
  // The size of AUDIO_STREAM_CONFIG_CAPS: a 16-byte GUID and nine 4-byte fields.
  EXPECT_EQ(size, 52);
  // The rows cover both ends of the table and the step from mono to stereo between 55 and 56. Rows
  // 82 and 83 hold 44100 Hz ahead of 32000 Hz at the same bit rate, so sorting the entries by rate
  // would break the test.
  const CapabilityCase cases[] = {
      {0, 1, 8000, 8000},      {1, 1, 11025, 8000},     {2, 1, 11025, 16000},   {11, 1, 16000, 24000},
      {14, 1, 16000, 32000},   {20, 1, 22050, 48000},   {23, 1, 32000, 56000},  {54, 1, 44100, 320000},
      {55, 1, 48000, 320000},  {56, 2, 8000, 16000},    {65, 2, 11025, 24000},  {77, 2, 22050, 56000},
      {81, 2, 22050, 80000},   {82, 2, 44100, 80000},   {83, 2, 32000, 80000},  {85, 2, 44100, 96000},
      {86, 2, 32000, 112000},  {90, 2, 44100, 128000},  {106, 2, 48000, 320000},
  };
  std::vector<BYTE> caps(static_cast<size_t>(size));
  for (const CapabilityCase& c : cases) {
    SCOPED_TRACE(c.index);
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(rig.Config()->GetStreamCaps(c.index, &type, caps.data()), S_OK);
    const WAVEFORMATEX* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    EXPECT_EQ(wave->nChannels, c.channels);
    EXPECT_EQ(wave->nSamplesPerSec, c.rate);
    EXPECT_EQ(wave->nAvgBytesPerSec, c.bitRate / 8);
    // GetStreamCaps hands the caller a type to free, so each pass releases its own.
    ryxcommon::DS::DeleteMediaType(&type);
  }
  AUDIO_STREAM_CONFIG_CAPS range{};
  // The buffer still holds the answer for the last row, index 106. Its ranges span the whole
  // table, from mono to stereo and 8000 to 48000 Hz, although that entry itself is stereo at 48000
  // Hz.
  std::memcpy(&range, caps.data(), sizeof range);
  EXPECT_EQ(range.MinimumChannels, 1u);
  EXPECT_EQ(range.MaximumChannels, 2u);
  EXPECT_EQ(range.MinimumSampleFrequency, 8000u);
  EXPECT_EQ(range.MaximumSampleFrequency, 48000u);
  AM_MEDIA_TYPE* type = nullptr;
  // Valid indexes run from 0 to 106, so 107 is the first one past the end.
  EXPECT_EQ(rig.Config()->GetStreamCaps(107, &type, caps.data()), E_INVALIDARG);
  EXPECT_EQ(rig.Config()->GetStreamCaps(-1, &type, caps.data()), E_INVALIDARG);
  EXPECT_EQ(rig.Config()->GetStreamCaps(0, nullptr, caps.data()), E_POINTER);
}

TEST(MP3TransCapabilities, NoEntryForFiveThousandFiveHundredTwelveHertz) {
  for (const MP3Trans::Capability& capability : MP3Trans::Capabilities()) EXPECT_NE(capability.rate, 5512u);
  EXPECT_EQ(MP3Trans::Capabilities().size(), 107u);
}

TEST(MP3TransTypes, TheFormatBlockBytes) {
  const MediaType type = MP3Trans::Mp3Type(2, 44100, 16000);
  // The 18 bytes of WAVEFORMATEX and 12 extra bytes.
  ASSERT_EQ(type.cbFormat, 30u);
  const std::vector<BYTE> expected = {0x55, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x80, 0x3E, 0, 0, 1, 0, 0, 0, 12, 0,
                                      1,    0, 2, 0, 0,    0,    1, 0, 1,    0,    0xB1, 0x04};
  EXPECT_EQ(std::vector<BYTE>(type.pbFormat, type.pbFormat + 30), expected);
  EXPECT_EQ(type.subtype.Data1, 0x55u);
  EXPECT_EQ(type.lSampleSize, 1);
}

// Input and expected result of Item::Make. The counts n, previous, block and sampleNext are values
// over all channels, not samples per channel. Previous is what the frame already begun still
// lacks, and sampleNext is what the item's own last frame lacks in turn.
struct ItemCase {
  const char* what;
  int n, previous, block, rate, channels;
  int sampleNext, frames;
  REFERENCE_TIME offset;  // of m_Mp3StartTime after m_Start
};

TEST(MP3TransItem, FramesAndTimesOfAnItem) {
  // In the second row 198 of the 4410 values finish the older frame. The other 4212 begin 4 frames
  // of 1152, which hold 4608, so 396 are missing; the item's first frame starts 198 / 44100 s
  // later, 44897 units of 100 ns. In the stereo row the 100 borrowed values are only 50 samples
  // per channel, and 50 / 22050 s gives 22675.
  const ItemCase cases[] = {
      {"4410 values, nothing begun", 4410, 0, 1152, 44100, 1, 198, 4, 0},
      {"198 values complete the previous frame", 4410, 198, 1152, 44100, 1, 396, 4, 44897},
      {"whole frames", 2304, 0, 1152, 44100, 1, 0, 2, 0},
      {"stereo, 100 values borrowed", 4000, 100, 1152, 22050, 2, 708, 4, 22675},
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.what);
    const MP3Trans::Item item = MP3Trans::Item::Make(1000000, 2000000, c.n, c.previous, c.block, c.rate, c.channels);
    EXPECT_EQ(item.m_SampleNext, c.sampleNext);
    EXPECT_EQ(item.m_Mp3Frames, c.frames);
    EXPECT_EQ(item.m_Mp3StartTime - item.m_Start, c.offset);
    EXPECT_EQ(item.m_SamplesPrevious, c.previous);
    EXPECT_EQ(item.m_Mp3FramesOutput, 0);
  }
}

class MP3TransTest : public ::testing::Test, public MP3TransRig {};

TEST_F(MP3TransTest, OneFramePerSampleStampedBackToBack) {
  Build(2, 44100);
  ASSERT_TRUE(ConnectAll(128));
  StartByHand();
  const std::vector<int16_t> tone = Sine(44100, 2, 44100);
  const int perSample = 4410 * 2;  // 0.1 s
  for (int s = 0; s < 10; ++s)
    ASSERT_EQ(Send(tone.data() + s * perSample, perSample, s * 100 * kMillisecond, (s + 1) * 100 * kMillisecond, s == 0), S_OK);
  const std::vector<ReceivedSample> frames = sink->Received();
  // One second holds about 38 frames of 1152 samples. The bound is lower because the encoder keeps
  // some back until it is drained, and this test never drains it.
  ASSERT_GE(frames.size(), 30u);
  const std::vector<uint8_t> stream = Stream();
  size_t at = 0, backToBack = 0;
  for (size_t f = 0; f < frames.size(); ++f) {
    SCOPED_TRACE(f);
    Mp3FrameHeader header{};
    ASSERT_TRUE(ParseMp3FrameHeader(stream.data() + at, stream.size() - at, &header));
    // The frame's own length equals the sample's length, so a sample holds one whole frame and
    // nothing else.
    EXPECT_EQ(header.length, frames[f].length);
    EXPECT_EQ(header.bitRate, 128000);
    EXPECT_EQ(header.rate, 44100);
    // 1152 samples at 44100 Hz last 261224.49 units of 100 ns, cut to a whole number.
    EXPECT_EQ(frames[f].stop - frames[f].start, 261224);
    EXPECT_TRUE(frames[f].syncPoint);
    if (f) {
      // Frames of one item follow each other exactly; an item's first frame starts at its own
      // (truncated) time, within a unit or two of the previous frame's end.
      const REFERENCE_TIME gap = frames[f].start - frames[f - 1].stop;
      EXPECT_LE(std::abs(gap), 2);
      backToBack += gap == 0;
    }
    at += size_t(header.length);
  }
  // The headers lead exactly to the end of the stream, with no stray bytes after the last frame.
  EXPECT_EQ(at, stream.size());
  EXPECT_GE(backToBack, frames.size() - 10);  // at most one new item per sample
  EXPECT_EQ(frames[0].start, 0);
}

TEST_F(MP3TransTest, ItemsFollowTheSamplesTheEncoderTakes) {
  Build(1, 44100);
  ASSERT_TRUE(ConnectAll(64));
  StartByHand();
  const std::vector<int16_t> tone = Sine(20000, 1, 44100);
  // A reference to the filter's live state, so each check below sees the effect of the latest
  // Send.
  const MP3Trans::Encoding& encoding = filter->EncodingState();
  ASSERT_EQ(Send(tone.data(), 4410, 0, 100 * kMillisecond), S_OK);
  ASSERT_FALSE(encoding.Items().empty());
  // 4410 values begin four frames of 1152, which hold 4608, so 198 are still missing.
  EXPECT_EQ(encoding.Items().front().m_SampleNext, 198);
  EXPECT_EQ(encoding.Items().front().m_Mp3Frames, 4);
  EXPECT_EQ(encoding.SamplesNext(), 198);

  ASSERT_EQ(Send(tone.data() + 4410, 4410, 100 * kMillisecond, 200 * kMillisecond), S_OK);
  // This refers to an element of the live list, so it is read before the next Send can change the
  // items.
  const MP3Trans::Item& second = encoding.Items().back();
  EXPECT_EQ(second.m_Start, 100 * kMillisecond);
  EXPECT_EQ(second.m_SamplesPrevious, 198);
  // The start time moves on by one frame length for each frame output. Taking those steps back
  // leaves the item's original offset, the 198 borrowed values at 44100 Hz, however many frames
  // have already come out.
  EXPECT_EQ(second.m_Mp3StartTime - second.m_Start - 261224 * second.m_Mp3FramesOutput, 44897);
  EXPECT_EQ(encoding.SamplesNext(), 396);

  // 100 values do not finish the frame begun: no item, and the frames are still stamped back to
  // back from the older items.
  const size_t items = encoding.Items().size();
  ASSERT_EQ(Send(tone.data() + 8820, 100, 200 * kMillisecond, 200 * kMillisecond + 22675), S_OK);
  EXPECT_EQ(encoding.Items().size(), items);
  // The frame begun lacked 396 values, and these 100 bring that down to 296.
  EXPECT_EQ(encoding.SamplesNext(), 296);
  ASSERT_EQ(Send(tone.data() + 8920, 11000, 200 * kMillisecond + 22675, 450 * kMillisecond), S_OK);
  const std::vector<ReceivedSample> frames = sink->Received();
  ASSERT_GE(frames.size(), 10u);
  for (size_t f = 1; f < frames.size(); ++f) EXPECT_LE(std::abs(frames[f].start - frames[f - 1].stop), 2) << f;
}

TEST_F(MP3TransTest, AStoppedFilterRefusesSamples) {
  Build(1, 22050);
  ASSERT_TRUE(ConnectAll(32));
  // Committed by hand, since an uncommitted allocator would refuse a buffer with an error of its
  // own and hide the filter's answer.
  ASSERT_EQ(allocator->Commit(), S_OK);
  const std::vector<int16_t> tone = Sine(2205, 1, 22050);
  EXPECT_EQ(Send(tone.data(), 2205, 0, 100 * kMillisecond), VFW_E_WRONG_STATE);
}

// Makes the connection by hand instead of calling ConnectAll, which would connect the output too.
// The format can be set with only the input connected.
TEST_F(MP3TransTest, AnUnconnectedOutputDropsTheFramesButTakesTheSamples) {
  Build(1, 22050);
  ASSERT_EQ(graph.ConnectPins(source, u"Output", filter, u"Input"), S_OK);
  allocator = source->GetPin(0)->AllocatorInUse();
  // 4000 bytes per second is 32 kbit/s.
  MediaType capability = FindCapability(Config(), 22050, 4000, 1);
  ASSERT_EQ(Config()->SetFormat(&capability), S_OK);
  ASSERT_EQ(allocator->Commit(), S_OK);
  ASSERT_EQ(filter->Run(0), S_OK);
  const std::vector<int16_t> tone = Sine(22050, 1, 22050);
  for (int s = 0; s < 10; ++s) EXPECT_EQ(Send(tone.data() + s * 2205, 2205, s * 100 * kMillisecond, (s + 1) * 100 * kMillisecond), S_OK);
}

TEST_F(MP3TransTest, ADeliveryErrorReachesUpstream) {
  Build(1, 22050);
  ASSERT_TRUE(ConnectAll(32));
  sink->SetReplies({E_FAIL});
  StartByHand();
  const std::vector<int16_t> tone = Sine(22050, 1, 22050);
  HRESULT last = S_OK;
  // The encoder can take several samples before its first frame comes out, so it is not fixed
  // which Send meets the failing reply. The loop stops at the first result other than S_OK and
  // keeps it for the check.
  for (int s = 0; s < 10 && last == S_OK; ++s) last = Send(tone.data() + s * 2205, 2205, s * 100 * kMillisecond, (s + 1) * 100 * kMillisecond);
  EXPECT_EQ(last, E_FAIL);
}

// The tag and cbSize are written over an otherwise valid MP3 type, so a row can spoil one field at
// a time.
struct SetFormatCase {
  const char* what;
  WORD channels;
  DWORD rate;
  WORD tag;
  WORD cbSize;
  HRESULT expected;
};

// Follows the output format through the filter's states: refused before the input is connected,
// checked against the input's channels and rate once it is, and refused again while the graph
// runs.
TEST_F(MP3TransTest, SetFormatTakesOnlyAnMp3TypeOfTheInput) {
  Build(2, 44100);
  MediaType capability = FindCapability(Config(), 44100, 16000, 2);
  EXPECT_EQ(Config()->SetFormat(&capability), VFW_E_NOT_CONNECTED);
  AM_MEDIA_TYPE* current = nullptr;
  EXPECT_EQ(Config()->GetFormat(&current), VFW_E_NOT_CONNECTED);
  ASSERT_EQ(graph.ConnectPins(source, u"Output", filter, u"Input"), S_OK);
  ASSERT_EQ(Config()->GetFormat(&current), S_OK);
  // Until a format has been set, the offered type reports no bit rate.
  EXPECT_EQ(reinterpret_cast<WAVEFORMATEX*>(current->pbFormat)->nAvgBytesPerSec, 0u);
  ryxcommon::DS::DeleteMediaType(&current);
  // The accepted row stands last, so the GetFormat after the loop shows that a format is taken
  // even after several refusals.
  const SetFormatCase cases[] = {
      {"mono for a stereo input", 1, 44100, 0x55, 12, VFW_E_INVALIDMEDIATYPE},
      {"another rate", 2, 48000, 0x55, 12, VFW_E_INVALIDMEDIATYPE},
      {"PCM", 2, 44100, 1, 12, VFW_E_INVALIDMEDIATYPE},
      {"short extra bytes", 2, 44100, 0x55, 10, VFW_E_INVALIDMEDIATYPE},
      {"the input's channels and rate", 2, 44100, 0x55, 12, S_OK},
  };
  for (const SetFormatCase& c : cases) {
    SCOPED_TRACE(c.what);
    MediaType type = MP3Trans::Mp3Type(c.channels, c.rate, 16000);
    WAVEFORMATEX* wave = reinterpret_cast<WAVEFORMATEX*>(type.pbFormat);
    wave->wFormatTag = c.tag;
    wave->cbSize = c.cbSize;
    EXPECT_EQ(Config()->SetFormat(&type), c.expected);
  }
  ASSERT_EQ(Config()->GetFormat(&current), S_OK);
  EXPECT_EQ(reinterpret_cast<WAVEFORMATEX*>(current->pbFormat)->nAvgBytesPerSec, 16000u);
  ryxcommon::DS::DeleteMediaType(&current);
  ASSERT_EQ(graph.ConnectPins(filter, u"Output", sink, u"Input"), S_OK);
  ASSERT_EQ(graph.Run(), S_OK);
  // This type matches the input, so the running graph is what makes SetFormat refuse it.
  EXPECT_EQ(Config()->SetFormat(&capability), VFW_E_NOT_STOPPED);
}

TEST_F(MP3TransTest, RepeatedStartAndStopWhileTheSourcePushes) {
  // 2205 samples of 2 channels and 2 bytes are 8820 bytes, the size of each scripted 100 ms
  // sample.
  Build(2, 22050, 2 * 2205 * 2);
  const std::vector<int16_t> tone = Sine(2205 * 400, 2, 22050);
  std::vector<ScriptedSample> script(400);
  for (size_t n = 0; n < script.size(); ++n) {
    // The offset counts 16-bit values, 4410 per stereo sample, while the copy below counts bytes
    // and so doubles it.
    const BYTE* bytes = reinterpret_cast<const BYTE*>(tone.data() + n * 4410);
    script[n] = ScriptedSample{std::vector<BYTE>(bytes, bytes + 4410 * 2), REFERENCE_TIME(n) * 100 * kMillisecond,
                               REFERENCE_TIME(n + 1) * 100 * kMillisecond};
  }
  source->SetScript(std::move(script), false);
  ASSERT_TRUE(ConnectAll(48));
  for (int round = 0; round < 8; ++round) {
    ASSERT_EQ(graph.Run(), S_OK);
    const size_t before = sink->Received().size();
    // The count is taken afresh in each round, so at least five more frames must arrive after this
    // start; frames from earlier rounds cannot satisfy it.
    EXPECT_TRUE(Eventually([&] { return sink->Received().size() > before + 4; }))
        << source->Delivered() << " delivered, " << source->Refused() << " refused";
    ASSERT_EQ(graph.Stop(), S_OK);
  }
}

}  // namespace
}  // namespace lvtest
