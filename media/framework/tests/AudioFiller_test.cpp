// The audio gap filler between the test source (as a PCM source) and a recording sink, fed by
// hand with chosen time stamps, and live with the source pushing.
#include "media/framework/AudioFiller.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>

#include "CaptureGraph.h"
#include "FilterTestKit.h"
#include "StartCounter.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/testsupport/CreateTestFilter.h"

namespace lvtest {
namespace {

using ryxcommon::DS::MediaType;

constexpr REFERENCE_TIME kTenth = 1000000;  // 0.1 s
constexpr LONG kFrame = 4;                  // 16-bit stereo
// 4,410 frames are 0.1 s at 44.1 kHz, so a default sample holds 17,640 bytes and its data lasts as
// long as its stamps say.
constexpr LONG kTenthFrames = 4410;

MediaType WaveType(REFGUID subtype, WORD tag, WORD channels, DWORD rate, WORD bits) {
  MediaType type;
  type.majortype = MEDIATYPE_Audio;
  type.subtype = subtype;
  type.formattype = FORMAT_WaveFormatEx;
  BYTE* block = ryxcommon::DS::AllocFormatBuffer(&type, sizeof(WAVEFORMATEX), true);
  const WORD align = static_cast<WORD>(channels * bits / 8);
  const WAVEFORMATEX format{tag, channels, rate, rate * align, align, bits, 0};
  std::memcpy(block, &format, sizeof format);
  return type;
}

MediaType Pcm(WORD channels = 2, DWORD rate = 44100, WORD bits = 16) {
  return WaveType(MEDIASUBTYPE_PCM, WAVE_FORMAT_PCM, channels, rate, bits);
}

// Builds source, filler and sink in one graph but leaves them unconnected, so that each test
// decides how far to connect and whether to feed samples by hand or run the graph. The members are
// public because the rule functions further down are free functions that work on the fixture.
class FillerTest : public ::testing::Test {
 public:
  explicit FillerTest(MediaType sourceType = Pcm()) {
    source = TestSource::Create(&alive, {sourceType, kTenthFrames * kFrame, kTenth, -1, 1});
    filler = CreateTestFilter<AudioFiller::Filter>(&alive);
    sink = RecordingSink::Create(&alive);
    graph.Add(source.get(), u"Source");
    graph.Add(filler.get(), u"Audio Filler");
    graph.Add(sink.get(), u"Sink");
  }
  // Tears down in a fixed order: stop the filters from the sink upwards, give back the allocator,
  // empty the graph, then drop the last references. Only after that can the shared counter be
  // expected to read zero.
  ~FillerTest() override {
    // Filters started by hand are stopped by hand.
    for (IBaseFilter* filter : {static_cast<IBaseFilter*>(sink.get()), static_cast<IBaseFilter*>(filler.get()),
                                static_cast<IBaseFilter*>(source.get())})
      filter->Stop();
    // The allocator is null in a test that never connected the input.
    if (allocator) allocator->Decommit();
    allocator.Reset();
    graph.Release();
    source.Reset();
    filler.Reset();
    sink.Reset();
    EXPECT_EQ(alive, 0) << "a filter or sample was left alive";
  }

  // A failed ASSERT here leaves only this helper, and the test body goes on. The source's
  // allocator is kept because hand-fed samples are drawn from it.
  void ConnectInput() {
    ASSERT_EQ(graph.ConnectPins(source, u"Output", filler, u"Input"), S_OK);
    allocator = source->GetPin(0)->AllocatorInUse();
  }
  void ConnectAll() {
    ConnectInput();
    ASSERT_EQ(graph.ConnectPins(filler, u"Output", sink, u"Input"), S_OK);
  }
  // The source stays stopped, so nobody else commits its allocator, and GetBuffer would fail
  // without this Commit. The sink is run before the filler so that the receiving end is ready
  // first.
  void StartByHand() {
    ASSERT_EQ(allocator->Commit(), S_OK);
    ASSERT_EQ(sink->Run(0), S_OK);
    ASSERT_EQ(filler->Run(0), S_OK);
  }
  // Takes a buffer from the source's allocator and fills it with a nonzero byte, which is how
  // FilledFrames tells sent audio from silence. The frames must fit the 17,640-byte buffer asked
  // for in the constructor.
  ComPtr<IMediaSample> MakeSample(REFERENCE_TIME start, REFERENCE_TIME stop, LONG frames) {
    ComPtr<IMediaSample> sample;
    EXPECT_EQ(allocator->GetBuffer(&sample.p(), nullptr, nullptr, 0), S_OK);
    if (!sample) return sample;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memset(data, 0x33, static_cast<size_t>(frames * kFrame));
    sample->SetActualDataLength(frames * kFrame);
    // Only the pair 0, 0 leaves the sample without time stamps. Equal but nonzero times are set as
    // given, so a test can also send an empty span.
    if (start != stop || start) sample->SetTime(&start, &stop);
    return sample;
  }
  // Delivers on the test's own thread and returns the filler's own answer, so whatever it passed
  // on can be checked right after the call. E_FAIL stands for a sample that could not be obtained.
  HRESULT Send(REFERENCE_TIME start, REFERENCE_TIME stop, LONG frames = kTenthFrames) {
    ComPtr<IMediaSample> sample = MakeSample(start, stop, frames);
    return sample ? Input()->Receive(sample) : E_FAIL;
  }
  IMemInputPin* Input() { return static_cast<AudioFiller::Inpin*>(filler->GetPin(0)); }
  IAMStreamConfig* Config() { return static_cast<AudioFiller::Outpin*>(filler->GetPin(1)); }
  // The silence delivered: received samples of zero bytes.
  LONG FilledFrames() {
    // Looks only at the first byte of each sample and divides by the 4-byte frame, so the count
    // holds for 16-bit stereo only.
    LONG frames = 0;
    for (const ReceivedSample& received : sink->Received())
      if (received.firstByte == 0) frames += received.length / kFrame;
    return frames;
  }

  LONG alive = 0;
  CaptureGraph graph;
  ComPtr<TestSource> source;
  ComPtr<AudioFiller::Filter> filler;
  ComPtr<RecordingSink> sink;
  ComPtr<IMemAllocator> allocator;
};

// The gap runs from the end of the first sample to the start of the second, in 100 ns units, and
// is negative when they overlap. The fill is in frames, 0 meaning that no silence is expected.
struct GapCase {
  REFERENCE_TIME gap;
  LONG filled;
};

class FillerGap : public FillerTest, public ::testing::WithParamInterface<GapCase> {};

// 0.05 s at 44.1 kHz is 2,205 frames, made even: 2,204. Just under the threshold: nothing.
TEST_P(FillerGap, SilenceCoversTheGap) {
  ConnectAll();
  StartByHand();
  ASSERT_EQ(Send(0, kTenth), S_OK);
  const REFERENCE_TIME next = kTenth + GetParam().gap;
  ASSERT_EQ(Send(next, next + kTenth), S_OK);
  const std::vector<ReceivedSample> received = sink->Received();
  // A filled gap adds one delivery between the two samples sent.
  ASSERT_EQ(received.size(), GetParam().filled ? 3u : 2u);
  EXPECT_EQ(FilledFrames(), GetParam().filled);
  if (GetParam().filled) {
    EXPECT_EQ(received[1].start, kTenth);
    // The silence ends where its frames end, not at the next sample. For 2,204 frames that is
    // 499,773 units after truncation, so it stops at 1,499,773 while the next sample starts at
    // 1,500,000.
    EXPECT_EQ(received[1].stop, kTenth + static_cast<REFERENCE_TIME>(GetParam().filled / 44100.0 * 1e7));
    EXPECT_EQ(received[2].start, next);
  }
}

// The last two cases are samples that touch exactly and samples that overlap by 0.02 s.
INSTANTIATE_TEST_SUITE_P(Gaps, FillerGap,
                         ::testing::Values(GapCase{500000, 2204}, GapCase{490000, 0}, GapCase{0, 0},
                                           GapCase{-200000, 0}));

TEST_F(FillerTest, SamplesWithoutTimesAreRefused) {
  ConnectAll();
  StartByHand();
  // This sample carries no time at all, yet it gets the same error as the empty and the reversed
  // spans below.
  EXPECT_EQ(Send(0, 0), VFW_E_START_TIME_AFTER_END);
  EXPECT_EQ(Send(kTenth, kTenth), VFW_E_START_TIME_AFTER_END);
  EXPECT_EQ(Send(2 * kTenth, kTenth), VFW_E_START_TIME_AFTER_END);
  EXPECT_TRUE(sink->Received().empty());
}

TEST_F(FillerTest, TheThresholdTakesOnlyPositiveValues) {
  // A refused value gives S_FALSE, which is still a success code, so the result has to be compared
  // exactly.
  EXPECT_EQ(filler->SetFillThreshold(0), S_FALSE);
  EXPECT_EQ(filler->SetFillThreshold(-1), S_FALSE);
  EXPECT_EQ(filler->SetFillThreshold(0.2), S_OK);
  ConnectAll();
  StartByHand();
  ASSERT_EQ(Send(0, kTenth), S_OK);
  // The first sample ends at 1,000,000 and this one starts at 2,999,999: the gap is one unit short
  // of 0.2 s and stays open.
  ASSERT_EQ(Send(3 * kTenth - 1, 4 * kTenth), S_OK);
  EXPECT_EQ(FilledFrames(), 0);
  // From 4,000,000 to 6,000,000 is exactly 0.2 s, so the threshold itself already counts as a gap:
  // 0.2 * 44,100 = 8,820 frames.
  ASSERT_EQ(Send(6 * kTenth, 7 * kTenth), S_OK);
  EXPECT_EQ(FilledFrames(), 8820);
}

// A jump of the time stamps gets a bounded fill on the streaming thread.
TEST_F(FillerTest, OneFillIsCappedAtAFewSeconds) {
  ConnectAll();
  StartByHand();
  ASSERT_EQ(Send(0, kTenth), S_OK);
  // 3,600 s of 10,000,000 units each.
  const REFERENCE_TIME hour = 36000000000LL;
  ASSERT_EQ(Send(hour, hour + kTenth), S_OK);
  // The total is compared, however many samples the silence was split into. The sample after the
  // jump still keeps its own stamp.
  EXPECT_EQ(FilledFrames(), AudioFiller::Inpin::kMaxFillSeconds * 44100);
  EXPECT_EQ(sink->Received().back().start, hour);
}

// The accept field is the answer of QueryAccept alone; the connection itself is expected to fail
// in every case.
struct ConnectionCase {
  const char* name;
  MediaType type;
  HRESULT accept;
};

// QueryAccept is looser than connecting: it says S_OK to 8-bit, to zero channels and to tag 85,
// and the connection still refuses them. Only the float type is turned down by both, so S_OK from
// QueryAccept is no promise of a connection.
TEST(FillerInput, RefusesWhatItCannotFill) {
  const ConnectionCase cases[] = {
      {"8-bit", Pcm(2, 44100, 8), S_OK},
      {"no channels", Pcm(0, 44100, 16), S_OK},
      {"MP3", WaveType(FourCCGuid(85), 85, 2, 44100, 0), S_OK},
      {"float", WaveType(FourCCGuid(3), 3, 2, 44100, 32), S_FALSE},
  };
  for (const ConnectionCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Each case has its own counter and an inner scope, so that graph and filters are gone before
    // the counter is read.
    LONG alive = 0;
    {
      CaptureGraph graph;
      ComPtr<TestSource> source = TestSource::Create(&alive, {test.type, 4096, kTenth, -1, 0});
      ComPtr<AudioFiller::Filter> filler = CreateTestFilter<AudioFiller::Filter>(&alive);
      graph.Add(source.get(), u"Source");
      graph.Add(filler.get(), u"Audio Filler");
      EXPECT_EQ(PinOf(filler, u"Input")->QueryAccept(&test.type), test.accept);
      EXPECT_EQ(graph.ConnectPins(source, u"Output", filler, u"Input"), VFW_E_TYPE_NOT_ACCEPTED);
    }
    EXPECT_EQ(alive, 0);
  }
}

TEST_F(FillerTest, TheInputIsNamedInOnceConnectedAndFoundAsInput) {
  ConnectInput();
  PIN_INFO info{};
  ASSERT_EQ(PinOf(filler, u"Input")->QueryPinInfo(&info), S_OK);
  // QueryPinInfo hands out a counted filter pointer. Without this Release the fixture's counter
  // would not return to zero.
  info.pFilter->Release();
  // Only the name in the pin info changes to "In"; the pin was still looked up as "Input" after
  // connecting.
  EXPECT_EQ(std::u16string(info.achName), u"In");
}

// The filler keeps the older family's pin rules where the newer bases differ.
struct FamilyRuleCase {
  const char* name;
  HRESULT (*run)(FillerTest& test);  // sets up, checks what follows, returns the result under test
  HRESULT expected;
};

class FillerFamilyRules : public FillerTest, public ::testing::WithParamInterface<FamilyRuleCase> {};

TEST_P(FillerFamilyRules, FollowTheOlderFamily) { EXPECT_EQ(GetParam().run(*this), GetParam().expected); }

// Dropping the input leaves the output joined to the sink, so the downstream connection outlives a
// change of source.
HRESULT InputDisconnectKeepsTheOutput(FillerTest& t) {
  t.ConnectAll();
  const HRESULT hr = PinOf(t.filler, u"Input")->Disconnect();
  ComPtr<IPin> peer;
  EXPECT_EQ(PinOf(t.filler, u"Output")->ConnectedTo(&peer.p()), S_OK);
  return hr;
}

// With no input type to pass on, the output needs the caller to supply one, and then connects
// first. That type becomes what the input offers.
HRESULT OutputConnectsBeforeTheInput(FillerTest& t) {
  const MediaType pcm = Pcm();
  EXPECT_EQ(t.graph.ConnectPins(t.filler, u"Output", t.sink, u"Input"), E_POINTER) << "a type must be given";
  const HRESULT hr = t.graph.ConnectPins(t.filler, u"Output", t.sink, u"Input", &pcm);
  // The input now offers the output's format, and the source connects to it afterwards.
  ComPtr<IEnumMediaTypes> types;
  EXPECT_EQ(PinOf(t.filler, u"Input")->EnumMediaTypes(&types.p()), S_OK);
  AM_MEDIA_TYPE* offered = nullptr;
  EXPECT_EQ(types->Next(1, &offered, nullptr), S_OK);
  if (offered) {
    EXPECT_TRUE(offered->pbFormat && reinterpret_cast<const WAVEFORMATEX*>(offered->pbFormat)->nSamplesPerSec == 44100);
    // Next gives the caller ownership of the type and its format block.
    ryxcommon::DS::DeleteMediaType(&offered);
  }
  EXPECT_EQ(t.graph.ConnectPins(t.source, u"Output", t.filler, u"Input"), S_OK);
  return hr;
}

// Asking for zero items is an error for both enumerators. The media types are checked here, and
// the pins' answer is returned as the result under test.
HRESULT EnumeratorsRefuseNextOfNothing(FillerTest& t) {
  ComPtr<IEnumMediaTypes> types;
  EXPECT_EQ(PinOf(t.filler, u"Output")->EnumMediaTypes(&types.p()), S_OK);
  AM_MEDIA_TYPE* type = nullptr;
  EXPECT_EQ(types->Next(0, &type, nullptr), E_INVALIDARG);
  ComPtr<IEnumPins> pins;
  EXPECT_EQ(t.filler->EnumPins(&pins.p()), S_OK);
  IPin* pin = nullptr;
  return pins->Next(0, &pin, nullptr);
}

HRESULT UnconnectedOutputAnswersFromItsFormat(FillerTest& t) {
  AM_MEDIA_TYPE type{};
  // A nonzero value put in beforehand shows that the failing call clears the structure.
  type.lSampleSize = 7;
  EXPECT_EQ(PinOf(t.filler, u"Output")->ConnectionMediaType(&type), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(type.lSampleSize, 0u) << "a zeroed type";
  // Once SetFormat has stored a format, the same query succeeds although no pin is connected. The
  // format block returned is the caller's to free.
  MediaType configured = Pcm(1, 32000);
  EXPECT_EQ(t.Config()->SetFormat(&configured), S_OK);
  const HRESULT hr = PinOf(t.filler, u"Output")->ConnectionMediaType(&type);
  if (hr == S_OK) {
    EXPECT_EQ(reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat)->nSamplesPerSec, 32000u);
    ryxcommon::DS::FreeMediaType(&type);
  }
  return hr;
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, FillerFamilyRules,
    ::testing::Values(FamilyRuleCase{"InputDisconnectKeepsTheOutput", InputDisconnectKeepsTheOutput, S_OK},
                      FamilyRuleCase{"OutputConnectsBeforeTheInput", OutputConnectsBeforeTheInput, S_OK},
                      FamilyRuleCase{"EnumeratorsRefuseNextOfNothing", EnumeratorsRefuseNextOfNothing, E_INVALIDARG},
                      FamilyRuleCase{"UnconnectedOutputAnswersFromItsFormat", UnconnectedOutputAnswersFromItsFormat,
                                     S_OK}),
    [](const ::testing::TestParamInfo<FamilyRuleCase>& info) { return std::string(info.param.name); });

// A type carried by a sample must pass the connection rule: 0 channels would divide by zero.
TEST_F(FillerTest, ATypeCarriedBySampleIsChecked) {
  ConnectAll();
  StartByHand();
  ComPtr<IMediaSample> sample = MakeSample(0, kTenth, kTenthFrames);
  MediaType broken = Pcm(0);
  ASSERT_EQ(sample->SetMediaType(&broken), S_OK);
  EXPECT_EQ(Input()->Receive(sample), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_TRUE(sink->Received().empty());

  // A refused sample does not block the next one. A valid type on a sample is taken over as the
  // input's connection type, here 48,000 Hz in place of 44,100.
  ComPtr<IMediaSample> mono = MakeSample(0, kTenth, kTenthFrames);
  MediaType monoType = Pcm(1, 48000);
  ASSERT_EQ(mono->SetMediaType(&monoType), S_OK);
  EXPECT_EQ(Input()->Receive(mono), S_OK);
  AM_MEDIA_TYPE connected{};
  ASSERT_EQ(PinOf(filler, u"Input")->ConnectionMediaType(&connected), S_OK);
  EXPECT_EQ(reinterpret_cast<WAVEFORMATEX*>(connected.pbFormat)->nSamplesPerSec, 48000u);
  ryxcommon::DS::FreeMediaType(&connected);
}

// With the output unconnected, Receive answers S_FALSE, but the callback must still come, once for
// each Run and not once for each sample. Stop arms it again, so the count equals the number of
// runs.
TEST_F(FillerTest, TheStartCallbackFiresOncePerStartEvenUnconnected) {
  StartCounter counter;
  ASSERT_EQ(filler->SetStartCallback(counter.Functor()), S_OK);
  ConnectInput();
  ASSERT_EQ(allocator->Commit(), S_OK);
  for (int run = 1; run <= 2; ++run) {
    ASSERT_EQ(filler->Run(0), S_OK);
    EXPECT_EQ(Send(0, kTenth), S_FALSE);
    EXPECT_EQ(Send(kTenth, 2 * kTenth), S_FALSE);
    EXPECT_EQ(counter.calls, run);
    EXPECT_EQ(counter.lastValue, 1);
    ASSERT_EQ(filler->Stop(), S_OK);
  }
}

TEST_F(FillerTest, TheOutputStreamConfigCapabilities) {
  int count = 0, size = 0;
  ASSERT_EQ(Config()->GetNumberOfCapabilities(&count, &size), S_OK);
  EXPECT_EQ(count, 2);
  // The size of AUDIO_STREAM_CONFIG_CAPS: a 16-byte GUID and nine 4-byte fields.
  EXPECT_EQ(size, 52);
  for (int index = 0; index < 2; ++index) {
    SCOPED_TRACE(index);
    AM_MEDIA_TYPE* type = nullptr;
    AUDIO_STREAM_CONFIG_CAPS caps{};
    ASSERT_EQ(Config()->GetStreamCaps(index, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(caps.guid, MEDIATYPE_Audio);
    EXPECT_EQ(caps.MinimumChannels, 1u);
    EXPECT_EQ(caps.MaximumChannels, 12u);
    EXPECT_EQ(caps.MaximumBitsPerSample, 64u);
    EXPECT_EQ(caps.MaximumSampleFrequency, 99944100u);
    EXPECT_EQ(caps.SampleFrequencyGranularity, 1u);
    EXPECT_EQ(type->majortype, MEDIATYPE_Audio);
    EXPECT_EQ(type->formattype, FORMAT_WaveFormatEx);
    // Both entries carry a block of WAVEFORMATEXTENSIBLE size, even the plain PCM one, whose
    // fields are read below as WAVEFORMATEX.
    EXPECT_EQ(type->cbFormat, 40u);
    if (index == 0) {
      const auto* format = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
      EXPECT_EQ(type->subtype, MEDIASUBTYPE_PCM);
      // Mono at 16 bits is 2 bytes a frame, hence 88,200 bytes a second.
      EXPECT_EQ(type->lSampleSize, 2u);
      EXPECT_EQ(format->wFormatTag, WAVE_FORMAT_PCM);
      EXPECT_EQ(format->nSamplesPerSec, 44100u);
      EXPECT_EQ(format->nAvgBytesPerSec, 88200u);
      EXPECT_EQ(format->nBlockAlign, 2);
      EXPECT_EQ(format->wBitsPerSample, 16);
    }
    ryxcommon::DS::DeleteMediaType(&type);
  }
  AM_MEDIA_TYPE* type = nullptr;
  AUDIO_STREAM_CONFIG_CAPS caps{};
  EXPECT_EQ(Config()->GetStreamCaps(2, &type, reinterpret_cast<BYTE*>(&caps)), E_INVALIDARG);
  // Without a connection or an earlier SetFormat there is no format to return.
  EXPECT_EQ(Config()->GetFormat(&type), VFW_E_NOT_CONNECTED);

  MediaType format = Pcm(1, 22050);
  ASSERT_EQ(Config()->SetFormat(&format), S_OK);
  ASSERT_EQ(Config()->GetFormat(&type), S_OK);
  EXPECT_EQ(reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat)->nSamplesPerSec, 22050u);
  ryxcommon::DS::DeleteMediaType(&type);
  PIN_INFO info{};
  ASSERT_EQ(PinOf(filler, u"Output")->QueryPinInfo(&info), S_OK);
  info.pFilter->Release();
  // The configured output shows itself as "PCM" while FindPin still knows it as "Output".
  EXPECT_EQ(std::u16string(info.achName), u"PCM");
  MediaType eightBit = Pcm(2, 44100, 8);
  eightBit.subtype = MEDIASUBTYPE_None;
  EXPECT_EQ(Config()->SetFormat(&eightBit), VFW_E_INVALIDMEDIATYPE);
}

// The source pushes PCM through the filler into a slow sink, started and stopped again and again.
TEST_F(FillerTest, LiveSourceSlowSinkRepeatedStartStop) {
  ConnectAll();
  sink->SetDelay(2);
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Counting from the samples already received makes each round prove that fresh data arrived
    // after the restart.
    const size_t before = sink->Received().size();
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(Eventually([&] { return sink->Received().size() >= before + 3; }));
    // The source may still be pushing into the slow sink at this moment, so Stop has to end a
    // delivery in progress without a deadlock, eight times over.
    ASSERT_EQ(graph.Stop(), S_OK);
  }
  // The source's stamps continue across runs: nothing to fill.
  for (const ReceivedSample& received : sink->Received()) {
    EXPECT_EQ(received.start % kTenth, 0);
    EXPECT_EQ(received.stop - received.start, kTenth);
  }
}

}  // namespace
}  // namespace lvtest
