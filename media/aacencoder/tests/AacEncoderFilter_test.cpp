// The AAC encoder filter on its own and beside the multiplexer: the parameter interface, the
// connections it takes and refuses, the AudioSpecificConfig it announces, and its registration.
#include "media/aacencoder/AacEncoderFilter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "flvmuxlib/tests/MuxTestKit.h"
#include "media/aacencoder/AacEncoderRegistration.h"
#include "media/framework/AacConfig.h"
#include "media/framework/DeviceFunctions.h"
#include "media/framework/PcmMediaType.h"
#include "media/framework/testsupport/RecordingSink.h"
#include "platform/vendor/avaac/AvAacEncoder.h"

namespace lvtest {
namespace {

namespace P = AacEncoderParameter;

// The filter's reference count: every sample of its allocator that is out holds one.
ULONG References(IBaseFilter* filter) {
  filter->AddRef();
  return filter->Release();
}

// Whether the thread sleeps (waits for a lock or an event) rather than runs.
bool Sleeping(pid_t thread) {
  if (thread == 0) return false;
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t end = line.rfind(')');
  return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

VARIANT I4(LONG value) {
  VARIANT variant;
  variant.vt = VT_I4;
  variant.lVal = value;
  return variant;
}

// A graph with a PCM source, the encoder and a multiplexer; the source delivers `blocks` blocks
// of silence of `frames` x 1024 samples per channel, then EndOfStream unless told not to.
class AacEncoderGraphTest : public MuxGraphTest {
 public:
  ComPtr<AacEncoderFilter> AddEncoder() {
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(AacEncoderFilter::CreateInstance(nullptr, IID_IBaseFilter, filter.ppv()), S_OK);
    Add(filter, u"Audio Encoder");
    encoder = static_cast<AacEncoderFilter*>(filter.get());
    encoder->QueryInterface(uuidof<IAacEncoderParameters>(), parameters.ppv());
    return encoder;
  }
  HRESULT ConnectSource(const MediaType& type, int blocks = 0, bool endOfStream = true, int frames = 1) {
    const WAVEFORMATEX* wave = ryxcommon::DS::GetWaveFormat(type);
    std::vector<ScriptedSample> script;
    const REFERENCE_TIME length = frames * 1024 * kSecond / REFERENCE_TIME(wave->nSamplesPerSec);
    const LONG bytes = LONG(frames * 1024 * wave->nBlockAlign);
    for (int i = 0; i < blocks; ++i)
      script.push_back({Bytes(std::size_t(bytes)), i * length, (i + 1) * length, true, false});
    source = TestSource::Create(nullptr, {type, bytes, 400000, -1, 0});
    source->SetScript(std::move(script), endOfStream);
    Add(ComPtr<IBaseFilter>(source.get()), u"Audio Source");
    sources.push_back(source);
    return graph->ConnectDirect(Pin(source.get(), u"Output"), Pin(encoder.get(), u"Input"), &type);
  }
  HRESULT ConnectMux() { return graph->ConnectDirect(Pin(encoder.get(), u"Output"), Pin(mux, u"audio"), nullptr); }

  using Bytes = std::vector<BYTE>;
  ComPtr<AacEncoderFilter> encoder;
  ComPtr<IAacEncoderParameters> parameters;
  ComPtr<TestSource> source;
};

TEST_F(AacEncoderGraphTest, ParametersTakeEffectAtCommitAndHeAacIsRefused) {
  AddEncoder();
  ASSERT_EQ(ConnectSource(Pcm(22050, 1)), S_OK);
  ASSERT_EQ(ConnectMux(), S_OK);
  VARIANT text;
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"12");
  const GUID unknown = GuidFromText("{553936E3-D553-4DB0-A83E-E7288033A002}");
  const struct {
    const char* what;
    GUID parameter;
    VARIANT value;
    HRESULT expected;
  } cases[] = {
      // The engine's AAC values, in its order.
      {"first", P::kFirst, I4(0), S_OK},
      {"second", P::kSecond, I4(0), S_OK},
      {"third", P::kThird, I4(1), S_OK},
      {"fourth", P::kFourth, I4(0), S_OK},
      {"no spectral band replication", P::kSpectralBandReplication, I4(0), S_OK},
      {"no parametric stereo", P::kParametricStereo, I4(0), S_OK},
      {"48 kbit/s", P::kBitrateIndex, I4(12), S_OK},
      // Refused, and nothing changes.
      {"spectral band replication", P::kSpectralBandReplication, I4(1), E_NOTIMPL},
      {"parametric stereo", P::kParametricStereo, I4(1), E_NOTIMPL},
      {"other switch value", P::kParametricStereo, I4(2), E_INVALIDARG},
      {"index past the table", P::kBitrateIndex, I4(28), E_INVALIDARG},
      {"negative index", P::kBitrateIndex, I4(-1), E_INVALIDARG},
      {"a text", P::kBitrateIndex, text, E_INVALIDARG},
      {"unknown parameter", unknown, I4(0), E_INVALIDARG},
      {"the fourth's neighbour of the first", GuidFromText("{EEAE27E3-D553-4DB0-A83E-E7288033A0B8}"), I4(0),
       E_INVALIDARG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    VARIANT value = c.value;
    EXPECT_EQ(parameters->SetParameter(&c.parameter, &value), c.expected);
  }
  VariantClear(&text);
  EXPECT_EQ(parameters->SetParameter(nullptr, nullptr), E_INVALIDARG);
  VARIANT reason;
  reason.vt = VT_I4;
  ASSERT_EQ(parameters->CommitParameters(&reason), S_OK);
  EXPECT_EQ(reason.vt, VT_EMPTY);

  // Set after the commit: reaches the encoder only with the next commit.
  VARIANT later = I4(18);
  ASSERT_EQ(parameters->SetParameter(&P::kBitrateIndex, &later), S_OK);
  EXPECT_EQ(encoder->RequestedBitRate(), 0);
  ASSERT_EQ(control->Pause(), S_OK);
  EXPECT_EQ(encoder->RequestedBitRate(), 48000);
  EXPECT_EQ(encoder->EncoderBitRate(), 48000);
  control->Stop();
  ASSERT_EQ(parameters->CommitParameters(nullptr), S_OK);
  ASSERT_EQ(control->Pause(), S_OK);
  EXPECT_EQ(encoder->RequestedBitRate(), 128000);
  control->Stop();

  // 1024 kbit/s is beyond what the encoder reaches at 22050 Hz: it lowers the rate itself.
  VARIANT top = I4(27);
  ASSERT_EQ(parameters->SetParameter(&P::kBitrateIndex, &top), S_OK);
  ASSERT_EQ(parameters->CommitParameters(nullptr), S_OK);
  ASSERT_EQ(control->Pause(), S_OK);
  EXPECT_EQ(encoder->RequestedBitRate(), 1024000);
  EXPECT_GT(encoder->EncoderBitRate(), 0);
  EXPECT_LT(encoder->EncoderBitRate(), 1024000);
}

TEST_F(AacEncoderGraphTest, InputTakesOnlyMonoOrStereo16BitPcmAtAacRates) {
  MediaType wrongTag = Pcm(44100, 2);
  reinterpret_cast<WAVEFORMATEX*>(wrongTag.pbFormat)->wFormatTag = 3;
  const struct {
    const char* what;
    MediaType type;
    bool accepted;
  } cases[] = {
      {"8-bit", ryxcommon::DS::PcmMediaType(1, 22050, 8), false},
      {"three channels", ryxcommon::DS::PcmMediaType(3, 44100, 16), false},
      {"96000 Hz", Pcm(96000, 2), false},
      {"7350 Hz", Pcm(7350, 1), false},
      {"float tag", wrongTag, false},
      {"AAC", Aac(44100, 2), false},
      {"8000 Hz mono", Pcm(8000, 1), true},
      {"11025 Hz stereo", Pcm(11025, 2), true},
      {"48000 Hz stereo", Pcm(48000, 2), true},
  };
  AddEncoder();
  ComPtr<IPin> input = Pin(encoder.get(), u"Input");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(input->QueryAccept(&c.type), c.accepted ? S_OK : S_FALSE);
  }
}

TEST_F(AacEncoderGraphTest, OutputConnectsToTheMultiplexerThoughItsQueryAcceptSaysNo) {
  AddEncoder();
  ComPtr<IPin> output = Pin(encoder.get(), u"Output");
  EXPECT_NE(ConnectMux(), S_OK) << "connected before the input";
  ASSERT_EQ(ConnectSource(Pcm(44100, 2)), S_OK);
  EXPECT_EQ(Pin(mux, u"audio")->QueryAccept(&static_cast<const AM_MEDIA_TYPE&>(Aac(44100, 2))), S_FALSE);
  ASSERT_EQ(ConnectMux(), S_OK);
  AM_MEDIA_TYPE type{};
  ASSERT_EQ(output->ConnectionMediaType(&type), S_OK);
  EXPECT_EQ(type.subtype, InpinAudio::MEDIASUBTYPE_AAC);
  EXPECT_EQ(type.formattype, FORMAT_WaveFormatEx);
  const WAVEFORMATEX* wave = ryxcommon::DS::GetWaveFormat(type);
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->wFormatTag, 0xFF);
  EXPECT_EQ(wave->nSamplesPerSec, 44100u);
  EXPECT_EQ(wave->nChannels, 2);
  EXPECT_LE(wave->cbSize, 22);
  ryxcommon::DS::FreeMediaType(&type);
}

TEST_F(AacEncoderGraphTest, EncodesAndDrainsEveryBlockThroughEndOfStream) {
  AddEncoder();
  ASSERT_EQ(ConnectSource(Pcm(44100, 2), 20), S_OK);
  ASSERT_EQ(ConnectMux(), S_OK);
  uint8_t config[8];
  const int size = MakeAacAudioSpecificConfig(config, sizeof(config), 2, 44100, 2, false, false);
  OutputInterface<RyxFlvSDK::IAACConfig>(mux)->SetAudioSpecificConfig(config, uint32_t(size));
  RunAll(20);
  // 20 frames and the one the encoder's delay holds back, behind the sequence header.
  EXPECT_TRUE(Within([&] { return recorder.OfKind(1).size() >= 22; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(recorder.OfKind(1).size(), 22u);
  // Run and stop again: the encoder opens afresh.
  control->Stop();
  EXPECT_EQ(control->Run(), S_OK);
}

// A live stream ends with no EndOfStream: the stop drains the encoder all the same, while the
// multiplexer still takes the frames.
TEST_F(AacEncoderGraphTest, AStopWithoutEndOfStreamDrainsTheEncoder) {
  AddEncoder();
  ASSERT_EQ(ConnectSource(Pcm(44100, 2), 20, false), S_OK);
  ASSERT_EQ(ConnectMux(), S_OK);
  uint8_t config[8];
  const int size = MakeAacAudioSpecificConfig(config, sizeof(config), 2, 44100, 2, false, false);
  OutputInterface<RyxFlvSDK::IAACConfig>(mux)->SetAudioSpecificConfig(config, uint32_t(size));
  ASSERT_EQ(control->Run(), S_OK);
  // What the encoder gives before the stop: the frames its delay does not hold back.
  EXPECT_TRUE(Within([&] { return recorder.OfKind(1).size() >= 20; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_LT(recorder.OfKind(1).size(), 22u);
  ASSERT_EQ(control->Stop(), S_OK);
  // 20 frames and the one of the encoder's delay, behind the sequence header.
  EXPECT_EQ(recorder.OfKind(1).size(), 22u);
}

// A multiplexer gives our samples back from its own thread while it holds its own lock, which the
// drain at the stop waits for as it delivers: such a release must not need a lock the drain holds.
// The sink here holds the first frame and, as the drain delivers to it, has another thread let
// that frame go.
TEST_F(AacEncoderGraphTest, AFrameGivenBackWhileTheStopDrainsIsReleasedAtOnce) {
  AddEncoder();
  ASSERT_EQ(ConnectSource(Pcm(44100, 2), 20, false), S_OK);
  ComPtr<RecordingSink> renderer = RecordingSink::Create(nullptr);
  // As the multiplexer's input does, the sink offers no allocator: the samples are the encoder's.
  renderer->OfferAllocator(nullptr, true);
  Add(ComPtr<IBaseFilter>(renderer.get()), u"Renderer");
  ASSERT_EQ(graph->ConnectDirect(Pin(encoder.get(), u"Output"), Pin(renderer.get(), u"Input"), nullptr), S_OK);
  ComPtr<IMediaSample> kept;
  std::atomic<bool> stopping{false};
  std::promise<void> giveBack, givenBack;
  std::thread other([&] {
    giveBack.get_future().wait();
    kept = nullptr;
    givenBack.set_value();
  });
  bool drained = false, releasedDuringTheDrain = false;
  renderer->SetInspector([&](IMediaSample* sample) {
    if (!stopping) {
      if (!kept) kept = sample;
    } else if (!drained) {
      drained = true;
      giveBack.set_value();
      // Without the fault this returns at once; with it, the other thread waits for this one.
      releasedDuringTheDrain = givenBack.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    }
  });
  ASSERT_EQ(control->Run(), S_OK);
  // Every block coded but what the encoder's delay holds back for the drain.
  EXPECT_TRUE(Within([&] { return source->Delivered() == 20 && renderer->Received().size() >= 19; }));
  stopping = true;
  ASSERT_EQ(control->Stop(), S_OK);
  if (!drained) giveBack.set_value();
  other.join();
  EXPECT_TRUE(drained);
  EXPECT_TRUE(releasedDuringTheDrain);
}

// A delivery holds the encoding state while it takes buffers, and the encoder's buffers lock with
// its filter mutex: a stop must not hold that mutex while it waits for the delivery. The sink holds
// the first frame of a block of eight while the encoder stops, and lets it go once the stopping
// thread waits.
TEST_F(AacEncoderGraphTest, AStopDuringADeliveryWaitsForItWithoutHoldingTheFilterMutex) {
  AddEncoder();
  ASSERT_EQ(ConnectSource(Pcm(44100, 2), 1, false, 8), S_OK);
  ComPtr<RecordingSink> renderer = RecordingSink::Create(nullptr);
  renderer->OfferAllocator(nullptr, true);
  Add(ComPtr<IBaseFilter>(renderer.get()), u"Renderer");
  ASSERT_EQ(graph->ConnectDirect(Pin(encoder.get(), u"Output"), Pin(renderer.get(), u"Input"), nullptr), S_OK);
  renderer->Hold(true);
  const ULONG references = References(encoder.get());
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(Within([&] { return renderer->Received().size() == 1; }));

  std::atomic<pid_t> stopper{0};
  std::promise<HRESULT> stop;
  std::future<HRESULT> stopped = stop.get_future();
  std::thread stopping([&] {
    stopper = gettid();
    stop.set_value(encoder->Stop());
  });
  // Until the frame comes back, the stop goes no further than the wait for the delivery.
  EXPECT_TRUE(Within([&] {
    return Sleeping(stopper) || stopped.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }));
  renderer->Hold(false);
  if (stopped.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the stop and the delivery wait for each other";
    // Each of the two threads holds a lock the other waits for: nothing can end them.
    std::_Exit(1);
  }
  stopping.join();
  EXPECT_EQ(stopped.get(), S_OK);
  // The delivery ends with the stop, and the frame it took went back to the encoder: once the
  // source has let go of the input's samples too, no sample holds the encoder.
  EXPECT_EQ(renderer->Received().size(), 1u);
  ASSERT_EQ(source->Stop(), S_OK);
  EXPECT_EQ(References(encoder.get()), references);
}

TEST_F(AacEncoderGraphTest, StartsAndStopsRepeatedlyWhileTheSourcePushes) {
  AddEncoder();
  const MediaType type = Pcm(44100, 2);
  source = TestSource::Create(nullptr, {type, 4410 * 4, 100000, -1, 0});
  Add(ComPtr<IBaseFilter>(source.get()), u"Audio Source");
  sources.push_back(source);
  ASSERT_EQ(graph->ConnectDirect(Pin(source.get(), u"Output"), Pin(encoder.get(), u"Input"), &type), S_OK);
  ASSERT_EQ(ConnectMux(), S_OK);
  for (int round = 0; round < 8; ++round) {
    const std::size_t before = recorder.OfKind(1).size();
    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_TRUE(Within([&] { return recorder.OfKind(1).size() > before + 3; })) << round;
    if (round % 2) {
      ASSERT_EQ(control->Pause(), S_OK);
    }
    ASSERT_EQ(control->Stop(), S_OK);
    EXPECT_EQ(encoder->EncoderBitRate(), 0);
  }
}

TEST(AacEncoderConfigTest, EncoderConfigEqualsTheOneWeAnnounce) {
  const struct {
    int rate, channels;
    std::vector<uint8_t> expected;
  } cases[] = {{44100, 2, {0x12, 0x10}}, {22050, 1, {0x13, 0x88}}, {48000, 2, {}}, {48000, 1, {}},
               {32000, 2, {}},           {24000, 1, {}},           {16000, 2, {}}, {12000, 1, {}},
               {11025, 2, {}},           {8000, 1, {}},            {8000, 2, {}},  {44100, 1, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels));
    lvvendor::AvAacEncoder encoder;
    std::string error;
    ASSERT_TRUE(encoder.Open(c.rate, c.channels, 64000, &error)) << error;
    uint8_t config[8];
    const int size = MakeAacAudioSpecificConfig(config, sizeof(config), 2, c.rate, c.channels, false, false);
    // The encoder adds the backward-compatible extension that says "no SBR" (sync 0x2B7,
    // object type 5, flag 0); the two bytes before it are the whole config of plain AAC-LC.
    std::vector<uint8_t> expected(config, config + size);
    expected.insert(expected.end(), {0x56, 0xE5, 0x00});
    EXPECT_EQ(encoder.AudioSpecificConfig(), expected);
    if (!c.expected.empty()) {
      EXPECT_EQ(std::vector<uint8_t>(config, config + size), c.expected);
    }
  }
}

TEST(AacEncoderClassTest, RegisteredUnderTheFirstClassIdOnly) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  EXPECT_EQ(GetAacEncoderKind(), 0);
  ASSERT_EQ(RegisterAacEncoderClass(), S_OK);
  EXPECT_EQ(RegisterAacEncoderClass(), S_OK);
  EXPECT_EQ(GetAacEncoderKind(), 2);
  ComPtr<IBaseFilter> filter;
  EXPECT_EQ(CoCreateInstance(CLSID_AACEncoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.ppv()), S_OK);
  ComPtr<IAacEncoderParameters> parameters;
  EXPECT_EQ(filter->QueryInterface(uuidof<IAacEncoderParameters>(), parameters.ppv()), S_OK);
  ComPtr<IBaseFilter> other;
  EXPECT_EQ(CoCreateInstance(GuidFromText("{3584BA08-5B83-4E6A-BC91-4586972AE239}"), nullptr, CLSCTX_INPROC_SERVER,
                             IID_IBaseFilter, other.ppv()),
            REGDB_E_CLASSNOTREG);
  CoUninitialize();
}

}  // namespace
}  // namespace lvtest
