// The audio resampler in a graph of the graph manager: a test source delivering given PCM
// buffers with given times, the resampler, and a sink keeping the bytes; the connection rules of
// the fixed output format, the older family's enumerators, and a live source with a slow sink.
#include "media/filters/RyxReTrans.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "media/capture/TestToneSource.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/PcmMediaType.h"
#include "media/framework/tests/CaptureGraph.h"
#include "media/framework/tests/FilterTestKit.h"
#include "media/framework/tests/StartCounter.h"
#include "media/framework/testsupport/CreateTestFilter.h"

namespace lvtest {
namespace {

using ryxcommon::DS::MediaType;
using ryxcommon::DS::PcmMediaType;

constexpr REFERENCE_TIME kTenth = 1000000;  // 0.1 s

// Valid only for a type whose format block starts with a WAVEFORMATEX, which is not checked here.
// The reference points into the type's own block and ends with it.
const WAVEFORMATEX& FormatOf(const AM_MEDIA_TYPE& type) { return *reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat); }

// Interleaved 16-bit frames, channel c of frame n given by value(n, c).
template <class Value>
std::vector<BYTE> Frames(int frames, int channels, Value value) {
  // Two bytes per sample: 4,800 stereo frames take 19,200 bytes.
  std::vector<BYTE> bytes(static_cast<size_t>(frames * channels * 2));
  for (int n = 0; n < frames; ++n)
    for (int c = 0; c < channels; ++c) {
      const int16_t sample = static_cast<int16_t>(value(n, c));
      std::memcpy(&bytes[static_cast<size_t>((n * channels + c) * 2)], &sample, 2);
    }
  return bytes;
}

// The inverse of Frames: channels stay interleaved, so frame n of a stereo buffer is at 2 * n and
// 2 * n + 1.
std::vector<int16_t> Samples(const std::vector<BYTE>& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Each test calls Build, mostly then Fix, and ConnectAll, in that order, because the output format
// cannot change once the pins are connected. Data then flows in one of two ways: the graph runs
// the source, or StartByHand, Send and StopByHand drive the input pin from the test's own thread,
// which gives the test the result of each Receive.
class ResamplerTest : public ::testing::Test {
 public:
  // The source delivers `sourceType` in buffers of up to `bufferBytes`.
  void Build(const MediaType& sourceType, LONG bufferBytes, DWORD intervalMs = 0) {
    source = TestSource::Create(&alive, {sourceType, bufferBytes, kTenth, -1, intervalMs});
    filter = CreateTestFilter<RyxReTrans::Filter>(&alive);
    sink = RecordingSink::Create(&alive);
    sink->KeepBytes(true);
    graph.Add(source.get(), u"Source");
    graph.Add(filter.get(), u"Audio Resampler");
    graph.Add(sink.get(), u"Sink");
  }
  // Members are destroyed only after this body, so the references are dropped by hand here;
  // otherwise the count would be read while the filters are still held. The graph goes before the
  // fixture's own pointers because it holds references to the same filters.
  ~ResamplerTest() override {
    allocator.Reset();
    graph.Release();
    source.Reset();
    filter.Reset();
    sink.Reset();
    EXPECT_EQ(alive, 0) << "a filter or sample was left alive";
  }

  // Pin 0 is the input and pin 1 the output, and only the output has the stream configuration. The
  // pointer is borrowed from the filter and must not be released.
  IAMStreamConfig* Config() { return static_cast<RyxReTrans::Outpin*>(filter->GetPin(1)); }
  // Returns the result instead of asserting it, since some tests expect the refusal.
  HRESULT Fix(WORD channels, DWORD rate, WORD bits = 16) {
    MediaType type = PcmMediaType(channels, rate, bits);
    return Config()->SetFormat(&type);
  }
  // An ASSERT in a helper leaves only the helper; the test that called it goes on with its next
  // line.
  void ConnectAll() {
    ASSERT_EQ(graph.ConnectPins(source, u"Output", filter, u"Input"), S_OK);
    ASSERT_EQ(graph.ConnectPins(filter, u"Output", sink, u"Input"), S_OK);
  }
  // Started by hand, to feed the input pin directly from the source's allocator.
  void StartByHand() {
    // The allocator is agreed on during connection, so ConnectAll has to come first. The source
    // itself is not run here, so the test commits the allocator, without which GetBuffer would
    // fail.
    allocator = source->GetPin(0)->AllocatorInUse();
    ASSERT_EQ(allocator->Commit(), S_OK);
    // The sink starts before the filter, so that it is ready for whatever the filter passes on.
    ASSERT_EQ(sink->Run(0), S_OK);
    ASSERT_EQ(filter->Run(0), S_OK);
  }
  // The allocator taken in StartByHand is decommitted last, after both filters have stopped.
  void StopByHand() {
    EXPECT_EQ(filter->Stop(), S_OK);
    EXPECT_EQ(sink->Stop(), S_OK);
    EXPECT_EQ(allocator->Decommit(), S_OK);
  }
  // A buffer of `bytes` (zeroes) with the given times (none when start is null), carried type and
  // preroll flag, handed to the input pin.
  HRESULT Send(LONG bytes, const REFERENCE_TIME* start, const REFERENCE_TIME* stop, const MediaType* carried = nullptr,
               bool preroll = false) {
    ComPtr<IMediaSample> sample;
    EXPECT_EQ(allocator->GetBuffer(&sample.p(), nullptr, nullptr, 0), S_OK);
    // Stops here without a buffer, as the EXPECT above records the failure but does not leave the
    // function.
    if (!sample) return E_FAIL;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    // The length is not checked against the buffer, so `bytes` must not exceed the size given to
    // Build.
    std::memset(data, 0, static_cast<size_t>(bytes));
    sample->SetActualDataLength(bytes);
    // The DirectShow setters take non-const pointers, hence the casts. With a null start SetTime
    // is not called at all, which is how a sample without times is made.
    if (start) sample->SetTime(const_cast<REFERENCE_TIME*>(start), const_cast<REFERENCE_TIME*>(stop));
    if (carried) sample->SetMediaType(const_cast<MediaType*>(carried));
    sample->SetPreroll(preroll);
    return static_cast<RyxReTrans::Inpin*>(filter->GetPin(0))->Receive(sample);
  }

  // Runs the graph until the source has delivered its script.
  void RunScript(std::vector<ScriptedSample> script) {
    // Taken before the script is moved away, after which its size can no longer be relied on.
    const size_t count = script.size();
    source->SetScript(std::move(script), true);
    ConnectAll();
    ASSERT_EQ(graph.Run(), S_OK);
    // The end of the stream reaches the sink behind the last sample, so once it is counted the
    // received bytes are complete.
    ASSERT_TRUE(Eventually([&] { return sink->Controls().endOfStreams == 1; }));
    EXPECT_EQ(source->Delivered(), static_cast<LONG>(count));
    ASSERT_EQ(graph.Stop(), S_OK);
  }

  LONG alive = 0;
  CaptureGraph graph;
  ComPtr<TestSource> source;
  ComPtr<RyxReTrans::Filter> filter;
  ComPtr<RecordingSink> sink;
  ComPtr<IMemAllocator> allocator;
};

TEST_F(ResamplerTest, TheFixedFormatIsOfferedUpstreamAndProposedDownstream) {
  Build(PcmMediaType(2, 48000, 16), 19200);
  ASSERT_EQ(Fix(2, 44100), S_OK);
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(PinOf(filter, u"Input")->EnumMediaTypes(&types.p()), S_OK);
  AM_MEDIA_TYPE* offered = nullptr;
  ASSERT_EQ(types->Next(1, &offered, nullptr), S_OK);
  EXPECT_EQ(FormatOf(*offered).nSamplesPerSec, 44100u);
  EXPECT_EQ(offered->cbFormat, 40u);
  ryxcommon::DS::DeleteMediaType(&offered);
  PIN_INFO info{};
  ASSERT_EQ(PinOf(filter, u"Input")->QueryPinInfo(&info), S_OK);
  // QueryPinInfo hands out the filter with a reference added; keeping it would leave the filter
  // alive and fail the check in the destructor.
  info.pFilter->Release();
  EXPECT_EQ(std::u16string(info.achName), u"PCM");

  ConnectAll();
  AM_MEDIA_TYPE connected{};
  ASSERT_EQ(PinOf(sink, u"Input")->ConnectionMediaType(&connected), S_OK);
  EXPECT_EQ(FormatOf(connected).nSamplesPerSec, 44100u);
  EXPECT_EQ(FormatOf(connected).nChannels, 2);
  // The format block belongs to the caller and is freed before the same struct is filled again.
  ryxcommon::DS::FreeMediaType(&connected);
  ASSERT_EQ(PinOf(filter, u"Input")->ConnectionMediaType(&connected), S_OK);
  EXPECT_EQ(FormatOf(connected).nSamplesPerSec, 48000u) << "the input keeps the source's rate";
  ryxcommon::DS::FreeMediaType(&connected);
  // Even a format the resampler could otherwise produce is refused while it is connected.
  EXPECT_EQ(Fix(1, 22050), VFW_E_ALREADY_CONNECTED);
}

// 48 kHz to 44.1 kHz: 147 rows; 0.1 s buffers give 4,410 outputs each, the first 12 fewer.
TEST_F(ResamplerTest, StereoDownsamplingDropsTheDelayOnceAndKeepsTheChannelsApart) {
  // 44,100 / 48,000 reduces to 147 / 160, so 4,800 input frames give 4,800 * 147 / 160 = 4,410
  // outputs.
  Build(PcmMediaType(2, 48000, 16), 19200);
  ASSERT_EQ(Fix(2, 44100), S_OK);
  std::vector<ScriptedSample> script;
  // Each channel has its own constant level, so a swap or a leak between the channels shows in the
  // sample values.
  for (int k = 0; k < 4; ++k)
    script.push_back({Frames(4800, 2, [](int, int c) { return c ? -2000 : 1000; }), k * kTenth, (k + 1) * kTenth});
  StartCounter counter;
  ASSERT_EQ(filter->SetFirstSampleSink(counter.Functor()), S_OK);
  source->SetScript(script, false);
  ConnectAll();
  // Pausing already builds the engines, which lets the test look at them before any sample count
  // matters.
  ASSERT_EQ(graph.Pause(), S_OK);
  // One engine per input channel. This is an ASSERT because the next lines use both engines.
  ASSERT_EQ(filter->EngineCount(), 2);
  EXPECT_EQ(filter->Engine(0)->NumTables(), 147);
  EXPECT_EQ(filter->Engine(1)->GetDelay(), 12);
  ASSERT_EQ(graph.Run(), S_OK);
  ASSERT_TRUE(Eventually([&] { return sink->Received().size() == 4; }));
  ASSERT_EQ(graph.Stop(), S_OK);
  EXPECT_EQ(filter->EngineCount(), 0) << "engines live only between start and stop";
  // The callback comes once for the whole run, not for each of the four samples.
  EXPECT_EQ(counter.calls, 1);
  EXPECT_EQ(counter.lastValue, 1);

  const std::vector<ReceivedSample> received = sink->Received();
  // The 12 outputs of the delay are missing from the first buffer only: 4,410 - 12 = 4,398.
  // Lengths are compared in bytes, four per stereo frame.
  const LONG expected[] = {4398, 4410, 4410, 4410};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(received[k].length, expected[k] * 4) << k;
    // The times are those of the input buffer, even for the first output, which is shorter than
    // its duration suggests.
    EXPECT_EQ(received[k].start, static_cast<REFERENCE_TIME>(k) * kTenth);
    EXPECT_EQ(received[k].stop, static_cast<REFERENCE_TIME>(k + 1) * kTenth);
    EXPECT_TRUE(received[k].syncPoint);
  }
  const std::vector<int16_t> samples = Samples(sink->ReceivedBytes());
  // The first 200 frames are left out, where the filter is still settling from its start; after
  // that a constant input has to come out constant, within rounding.
  for (size_t n = 200; n < samples.size() / 2; ++n) {
    ASSERT_NEAR(samples[2 * n], 1000, 2) << n;
    ASSERT_NEAR(samples[2 * n + 1], -2000, 2) << n;
  }
}

TEST_F(ResamplerTest, MonoToStereoAtTheSameRateCopiesEverySample) {
  Build(PcmMediaType(1, 44100, 16), 8820);
  ASSERT_EQ(Fix(2, 44100), S_OK);
  // The ramp stays between -30,000 and 29,999 and so fits 16 bits. It falls back once, at n =
  // 8,572, where 60,004 % 60,000 gives -29,996. The second buffer continues at 4,410, so a frame
  // lost or repeated where the buffers meet would shift every later value.
  const auto ramp = [](int n, int) { return static_cast<int16_t>(n * 7 % 60000 - 30000); };
  RunScript({{Frames(4410, 1, ramp), 0, kTenth}, {Frames(4410, 1, [&](int n, int c) { return ramp(n + 4410, c); }),
                                                  kTenth, 2 * kTenth}});
  const std::vector<int16_t> samples = Samples(sink->ReceivedBytes());
  // All 8,820 frames arrive: at equal rates no delay is dropped.
  ASSERT_EQ(samples.size(), 2u * 8820);
  for (int n = 0; n < 8820; ++n) {
    ASSERT_EQ(samples[2 * n], ramp(n, 0)) << n;
    ASSERT_EQ(samples[2 * n + 1], ramp(n, 0)) << n;
  }
}

TEST_F(ResamplerTest, StereoToMonoAveragesTheChannels) {
  Build(PcmMediaType(2, 44100, 16), 17640);
  ASSERT_EQ(Fix(1, 44100), S_OK);
  RunScript({{Frames(441, 2, [](int n, int c) { return c ? n : 3 * n + 1; }), 0, kTenth / 10}});
  const std::vector<int16_t> samples = Samples(sink->ReceivedBytes());
  ASSERT_EQ(samples.size(), 441u);
  // The left sample is 3n + 1 and the right n, so their mean is (4n + 1) / 2. For n = 1 that is
  // 2.5, and the cast cuts it to 2, so the resampler has to truncate rather than round.
  for (int n = 0; n < 441; ++n) ASSERT_EQ(samples[n], static_cast<int16_t>((4 * n + 1) * 0.5f)) << n;
}

// Three seconds in, two seconds per output buffer: the outputs come in two samples whose times
// split the input's in proportion, each within its buffer.
TEST_F(ResamplerTest, OutputsLongerThanABufferAreSplit) {
  // One second of the input is 192,000 bytes, so the source's buffer holds the full three seconds.
  Build(PcmMediaType(2, 48000, 16), 3 * 192000);
  ASSERT_EQ(Fix(2, 44100), S_OK);
  source->SetScript({{Frames(144000, 2, [](int n, int) { return n % 1000; }), 0, 30 * kTenth}}, true);
  ConnectAll();
  ALLOCATOR_PROPERTIES properties{};
  ASSERT_EQ(static_cast<RyxReTrans::Outpin*>(filter->GetPin(1))->AllocatorInUse()->GetProperties(&properties), S_OK);
  // 44,100 frames of 4 bytes are 176,400 bytes a second, and the output buffer is two of them
  // long.
  EXPECT_EQ(properties.cbBuffer, 2 * 176400);
  ASSERT_EQ(graph.Run(), S_OK);
  ASSERT_TRUE(Eventually([&] { return sink->Controls().endOfStreams == 1; }));
  ASSERT_EQ(graph.Stop(), S_OK);
  const std::vector<ReceivedSample> received = sink->Received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].length, 88200 * 4);
  // 144,000 input frames give 132,300 outputs, less the delay of 12, so 132,288. The first sample
  // takes 88,200 of them and the second the remaining 44,088.
  EXPECT_EQ(received[1].length, (132300 - 12 - 88200) * 4);
  EXPECT_EQ(received[0].start, 0);
  // The split time follows the share of frames, with the delay already taken off: 30,000,000 *
  // 88,200 / 132,288 = 20,001,814. The product exceeds 32 bits, but REFERENCE_TIME computes it in
  // 64.
  EXPECT_EQ(received[0].stop, 30 * kTenth * 88200 / 132288);
  EXPECT_EQ(received[1].start, received[0].stop);
  EXPECT_EQ(received[1].stop, 30 * kTenth);
  for (const ReceivedSample& sample : received) EXPECT_LE(sample.length, properties.cbBuffer);
}

// Only 16-bit PCM with one or two channels, at connection and in SetFormat.
TEST_F(ResamplerTest, RefusesWhatItCannotResample) {
  Build(PcmMediaType(2, 48000, 16), 19200);
  struct Refused {
    const char* name;
    MediaType type;
  };
  const Refused cases[] = {{"8-bit", PcmMediaType(2, 44100, 8)},
                           {"no channels", PcmMediaType(0, 44100, 16)},
                           {"four channels", PcmMediaType(4, 44100, 16)},
                           {"24-bit", PcmMediaType(2, 44100, 24)}};
  IPin* input = filter->GetPin(0);
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IPin> upstream = PinOf(source, u"Output");
    // The input pin is asked directly rather than through the graph, so the answer comes from its
    // own type check.
    EXPECT_EQ(input->ReceiveConnection(upstream, &c.type), VFW_E_TYPE_NOT_ACCEPTED);
    // SetFormat takes a non-const pointer, so it gets a copy of the case. The same type is refused
    // with a different code here than at connection.
    MediaType fixed = c.type;
    EXPECT_EQ(Config()->SetFormat(&fixed), VFW_E_INVALIDMEDIATYPE);
  }
  ComPtr<IPin> peer;
  // A refused type must leave no half-made connection behind.
  EXPECT_EQ(input->ConnectedTo(&peer.p()), VFW_E_NOT_CONNECTED);
}

TEST_F(ResamplerTest, SamplesNeedTimesThatRunForward) {
  Build(PcmMediaType(1, 48000, 16), 9600);
  ASSERT_EQ(Fix(1, 44100), S_OK);
  ConnectAll();
  const REFERENCE_TIME zero = 0, tenth = kTenth, hundredth = kTenth / 10;
  StartByHand();
  // Only the filter is stopped; the allocator stays committed, so Send still gets a buffer and the
  // error comes from the filter's state.
  ASSERT_EQ(filter->Stop(), S_OK);
  EXPECT_EQ(Send(960, &zero, &tenth), VFW_E_WRONG_STATE) << "stopped";
  ASSERT_EQ(filter->Run(0), S_OK);
  // A stop equal to the start is refused as well as one before it: a sample needs a duration above
  // zero.
  EXPECT_EQ(Send(960, &tenth, &tenth), VFW_E_START_TIME_AFTER_END);
  EXPECT_EQ(Send(960, &tenth, &zero), VFW_E_START_TIME_AFTER_END);
  EXPECT_EQ(Send(960, nullptr, nullptr), VFW_E_SAMPLE_TIME_NOT_SET) << "a sample without times is refused, not asserted";
  EXPECT_EQ(static_cast<RyxReTrans::Inpin*>(filter->GetPin(0))->Receive(nullptr), E_POINTER);
  // None of the refused samples may have reached the sink.
  EXPECT_TRUE(sink->Received().empty());
  // A preroll sample is resampled like any other.
  EXPECT_EQ(Send(960, &zero, &hundredth, nullptr, true), S_OK);
  ASSERT_EQ(sink->Received().size(), 1u);
  // The flag is not carried over to the output, so the sink sees an ordinary sample.
  EXPECT_FALSE(sink->Received()[0].preroll);
  EXPECT_GT(sink->Received()[0].length, 0);
  StopByHand();
}

// A type carried by a sample must pass the connection rule; a good one rebuilds the engines.
TEST_F(ResamplerTest, ATypeCarriedBySampleIsCheckedAndRebuildsTheEngines) {
  Build(PcmMediaType(2, 48000, 16), 19200);
  ASSERT_EQ(Fix(2, 44100), S_OK);
  ConnectAll();
  StartByHand();
  const REFERENCE_TIME zero = 0, tenth = kTenth;
  for (const MediaType& refused : {PcmMediaType(0, 48000, 16), PcmMediaType(3, 48000, 16)})
    EXPECT_EQ(Send(19200, &zero, &tenth, &refused), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_TRUE(sink->Received().empty());
  // A refused type leaves the two engines of the stereo input as they were.
  EXPECT_EQ(filter->EngineCount(), 2);
  // Mono at 22.05 kHz: one engine doubling the rate, written to both output channels.
  const MediaType mono = PcmMediaType(1, 22050, 16);
  // 4,410 bytes of 16-bit mono are 2,205 frames, which is 0.1 s at 22.05 kHz and matches the times
  // given.
  EXPECT_EQ(Send(4410, &zero, &tenth, &mono), S_OK);
  ASSERT_EQ(filter->EngineCount(), 1);
  // 44,100 / 22,050 reduces to 2 / 1, so two rows are enough where 48 kHz input needs 147.
  EXPECT_EQ(filter->Engine(0)->NumTables(), 2);
  ASSERT_EQ(sink->Received().size(), 1u);
  // 2,205 inputs give 4,410 outputs less the delay, dropped since this is the first sample.
  EXPECT_EQ(sink->Received()[0].length, (4410 - filter->Engine(0)->GetDelay()) * 4);
  StopByHand();
}

// The older family's enumerators: one pin without a fetched count, Skip false at the end.
TEST_F(ResamplerTest, EnumeratorsFollowTheOlderFamily) {
  Build(PcmMediaType(2, 48000, 16), 19200);
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(filter->EnumPins(&pins.p()), S_OK);
  IPin* got[3] = {nullptr, nullptr, nullptr};
  // Starts at a value no call here would return, so the later checks prove that the count was
  // written.
  ULONG fetched = 9;
  EXPECT_EQ(pins->Next(0, got, &fetched), E_INVALIDARG);
  // S_FALSE because fewer pins came back than were asked for. The one pin is still handed out with
  // a reference, which the test releases.
  EXPECT_EQ(pins->Next(3, got, nullptr), S_FALSE);
  EXPECT_NE(got[0], nullptr);
  EXPECT_EQ(got[1], nullptr);
  EXPECT_EQ(got[2], nullptr);
  got[0]->Release();
  ComPtr<IEnumPins> copy;
  // The enumerator has already passed the input pin, so the copy has one of the two pins left.
  ASSERT_EQ(pins->Clone(&copy.p()), S_OK);
  EXPECT_EQ(copy->Next(3, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u) << "the clone starts where the original stood";
  got[0]->Release();
  // Reading from the clone has not moved the original, which still hands out the output pin.
  EXPECT_EQ(pins->Next(1, got, &fetched), S_OK);
  got[0]->Release();
  EXPECT_EQ(pins->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  struct SkipCase {
    ULONG first;
    HRESULT firstResult;
    ULONG second;
    HRESULT secondResult;
  };
  // With two pins, Skip(1) leaves one ahead and gives S_OK, while Skip(2) lands exactly on the end
  // and already gives S_FALSE, unlike Next, which returns S_OK for the last pin. Skip(0) gives
  // S_OK even at the end, and going past the end stays there.
  for (const SkipCase& c : {SkipCase{1, S_OK, 1, S_FALSE}, SkipCase{2, S_FALSE, 0, S_OK}, SkipCase{3, S_FALSE, 1, S_FALSE}}) {
    ASSERT_EQ(pins->Reset(), S_OK);
    EXPECT_EQ(pins->Skip(c.first), c.firstResult) << c.first;
    EXPECT_EQ(pins->Skip(c.second), c.secondResult) << c.first << " then " << c.second;
  }
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(PinOf(filter, u"Output")->EnumMediaTypes(&types.p()), S_OK);
  AM_MEDIA_TYPE* type[2] = {nullptr, nullptr};
  EXPECT_EQ(types->Next(0, type, &fetched), E_INVALIDARG);
  EXPECT_EQ(types->Next(2, type, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(type[1], nullptr);
  ryxcommon::DS::DeleteMediaType(&type[0]);
  // The output offers one type, so a second request finds nothing.
  EXPECT_EQ(types->Next(1, type, &fetched), S_FALSE);
  EXPECT_EQ(types->Reset(), S_OK);
  EXPECT_EQ(types->Skip(0), S_OK);
  // The same rule as for pins: passing the only type reaches the end.
  EXPECT_EQ(types->Skip(1), S_FALSE);
}

TEST_F(ResamplerTest, TheParameterTakesOnlyPositiveValues) {
  Build(PcmMediaType(2, 48000, 16), 19200);
  // S_FALSE counts as success for SUCCEEDED, so a caller must compare the value itself to notice
  // that the parameter was refused.
  EXPECT_EQ(filter->SetParameter(0), S_FALSE);
  EXPECT_EQ(filter->SetParameter(-1), S_FALSE);
  EXPECT_EQ(filter->SetParameter(0.5), S_OK);
  ComPtr<RyxReTrans::IRetrans> retrans;
  EXPECT_EQ(filter->QueryInterface(IID_IRetrans, retrans.ppv()), S_OK);
  ComPtr<IAMStreamConfig> config;
  EXPECT_EQ(PinOf(filter, u"Output")->QueryInterface(IID_IAMStreamConfig, config.ppv()), S_OK);
  ComPtr<IMediaSeeking> seeking;
  EXPECT_EQ(PinOf(filter, u"Output")->QueryInterface(IID_IMediaSeeking, seeking.ppv()), S_OK);
  // The format is configured at the output only; the input takes its own from the connection.
  EXPECT_EQ(PinOf(filter, u"Input")->QueryInterface(IID_IAMStreamConfig, config.ppv()), E_NOINTERFACE);
}

// The source pushes 48 kHz stereo through the resampler into a slow sink, started and stopped
// again and again, while another thread asks for and tries to change the format.
TEST_F(ResamplerTest, LiveSourceSlowSinkRepeatedStartStop) {
  Build(PcmMediaType(2, 48000, 16), 384000, 1);
  ASSERT_EQ(Fix(2, 44100), S_OK);
  ConnectAll();
  // The bytes are not needed here, and each output buffer holds up to 352,800 of them.
  sink->KeepBytes(false);
  sink->SetDelay(2);
  std::atomic<bool> done{false};
  std::thread other([&] {
    while (!done) {
      AM_MEDIA_TYPE* type = nullptr;
      // GetFormat hands over a type that the caller has to free, in every turn of this loop.
      if (Config()->GetFormat(&type) == S_OK) ryxcommon::DS::DeleteMediaType(&type);
      MediaType mono = PcmMediaType(1, 22050, 16);
      const HRESULT hr = Config()->SetFormat(&mono);
      // The pins stay connected through all the rounds, so the change fails at any moment; the
      // code only depends on whether the call falls into a running or a stopped phase.
      EXPECT_TRUE(hr == VFW_E_NOT_STOPPED || hr == VFW_E_ALREADY_CONNECTED) << std::hex << hr;
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // The sink keeps its samples across rounds, so each round waits for three more than it found.
    const size_t before = sink->Received().size();
    ASSERT_EQ(graph.Run(), S_OK);
    ASSERT_TRUE(Eventually([&] { return sink->Received().size() >= before + 3; }));
    ASSERT_EQ(graph.Stop(), S_OK);
    ASSERT_EQ(Fix(2, 44100), VFW_E_ALREADY_CONNECTED);
  }
  done = true;
  // Joined before the sink is read and before `done`, which the thread uses by reference, goes out
  // of scope.
  other.join();
  // The source fills the two-second buffers the resampler asks for: 96,000 frames give 88,200,
  // the first after each start 12 fewer.
  int shortened = 0;
  for (const ReceivedSample& received : sink->Received()) {
    if (received.length == 88188 * 4)
      ++shortened;
    else
      EXPECT_EQ(received.length, 88200 * 4);
  }
  // Each of the six starts builds new engines, and those drop their delay once: 88,200 - 12 =
  // 88,188 frames.
  EXPECT_EQ(shortened, 6);
}

// The "Test Tone" device, paced in real time, through the resampler at 22.05 kHz mono: the 1 kHz
// sine keeps its frequency (two zero crossings per period) and the times run on without gaps.
TEST(ResamplerLive, TestToneKeepsItsFrequency) {
  LONG alive = 0;
  {
    CaptureGraph graph;
    ComPtr<IBaseFilter> tone;
    ASSERT_EQ(TestToneSource::CreateInstance(nullptr, IID_IBaseFilter, tone.ppv(), AudioDeviceProfile::SoundCard()),
              S_OK);
    ComPtr<RyxReTrans::Filter> filter = CreateTestFilter<RyxReTrans::Filter>(&alive);
    ComPtr<RecordingSink> sink = RecordingSink::Create(&alive);
    sink->KeepBytes(true);
    graph.Add(tone.get(), u"Test Tone");
    graph.Add(filter.get(), u"Audio Resampler");
    graph.Add(sink.get(), u"Sink");
    MediaType out = PcmMediaType(1, 22050, 16);
    ASSERT_EQ(static_cast<RyxReTrans::Outpin*>(filter->GetPin(1))->SetFormat(&out), S_OK);
    ASSERT_EQ(graph.ConnectPins(tone, u"Capture", filter, u"Input"), S_OK);
    ASSERT_EQ(graph.ConnectPins(filter, u"Output", sink, u"Input"), S_OK);
    ASSERT_EQ(graph.Run(), S_OK);
    // 22,050 bytes are 11,025 mono samples, half a second of sound.
    ASSERT_TRUE(Eventually([&] { return sink->ReceivedBytes().size() >= 2 * 22050 / 2; }));
    ASSERT_EQ(graph.Stop(), S_OK);
    const std::vector<int16_t> samples = Samples(sink->ReceivedBytes());
    int crossings = 0;
    // A crossing is a change of sign between neighbours, with zero counted as positive. The first
    // 100 samples are left out.
    for (size_t n = 101; n < samples.size(); ++n) crossings += (samples[n - 1] < 0) != (samples[n] < 0);
    // The divisor covers just the pairs compared: for 11,025 samples 10,924 pairs, or 0.495 s, in
    // which a 1 kHz sine crosses zero about 991 times.
    const double seconds = static_cast<double>(samples.size() - 101) / 22050;
    EXPECT_NEAR(crossings / seconds, 2000, 40);
    const std::vector<ReceivedSample> received = sink->Received();
    // The times must meet exactly, without even a rounding gap of one unit.
    for (size_t k = 1; k < received.size(); ++k) EXPECT_EQ(received[k].start, received[k - 1].stop) << k;
  }
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace lvtest
