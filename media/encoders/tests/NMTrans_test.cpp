// The PCM/Nellymoser transcoder in a graph on the graph manager: a test source, the filter and a
// recording sink, fed by hand with chosen times, and live with the source pushing.
#include "media/encoders/NMTrans.h"

#include <gtest/gtest.h>

#include <cstring>

#include "media/framework/tests/CaptureGraph.h"
#include "media/framework/tests/FilterTestKit.h"
#include "media/framework/testsupport/CreateTestFilter.h"

namespace lvtest {
namespace {

using ryxcommon::DS::MediaType;

// Puts a pushing source, the transcoder and a recording sink into one DirectShow graph and checks
// pin names, type negotiation, packet times and starting and stopping. NMTransRig holds the graph,
// the filters and the input allocator. A test calls Build, then ConnectAll, and then either
// StartByHand and Send, or graph.Run to let the source push. Send hands a sample straight to the
// transcoder's input pin, and the resulting packets are read back through sink->Received(). Times
// are in 100-nanosecond units, so kMs is one millisecond.
constexpr REFERENCE_TIME kMs = 10000;

// The graph with the three filters; the fixture's, or one per table row.
class NMTransRig {
 public:
  // Creates and adds the filters but connects nothing, so a test can still set sink requirements,
  // replies or a script before the pins negotiate. The filters get the address of alive, the count
  // the destructor checks.
  void Build(const MediaType& sourceType, LONG sampleBytes = 8192, REFERENCE_TIME duration = 10 * kMs) {
    source = TestSource::Create(&alive, {sourceType, sampleBytes, duration, -1, 1});
    filter = CreateTestFilter<RyxNMTrans::Filter>(&alive);
    sink = RecordingSink::Create(&alive);
    graph.Add(source.get(), u"Source");
    graph.Add(filter.get(), u"NM");
    graph.Add(sink.get(), u"Sink");
  }
  // Stops from the sink back to the source, then drops the allocator, the graph and the filters,
  // so that no reference held here is left when alive is compared with 0. The null checks matter
  // because tests that build a rig per table row leave the fixture's own rig unbuilt.
  ~NMTransRig() {
    for (IBaseFilter* filter : {static_cast<IBaseFilter*>(sink.get()), static_cast<IBaseFilter*>(this->filter.get()),
                                static_cast<IBaseFilter*>(source.get())})
      if (filter) filter->Stop();
    if (allocator) allocator->Decommit();
    allocator.Reset();
    graph.Release();
    source.Reset();
    filter.Reset();
    sink.Reset();
    EXPECT_EQ(alive, 0) << "a filter or sample was left alive";
  }

  // The allocator is agreed while the input connects, so it is fetched from the source's pin after
  // the first connection. StartByHand and Send depend on it.
  void ConnectAll() {
    ASSERT_EQ(graph.ConnectPins(source, u"Output", filter, u"Input"), S_OK);
    allocator = source->GetPin(0)->AllocatorInUse();
    ASSERT_EQ(graph.ConnectPins(filter, u"Output", sink, u"Input"), S_OK);
  }
  // The source is not run here, so the allocator has to be committed by hand or GetBuffer would
  // give no samples. The sink runs before the transcoder, so it is ready for the first packet.
  void StartByHand() {
    ASSERT_EQ(allocator->Commit(), S_OK);
    ASSERT_EQ(sink->Run(0), S_OK);
    ASSERT_EQ(filter->Run(0), S_OK);
  }
  // Feeds one sample of 16-bit data or packets and returns what the input pin's Receive answers,
  // so tests can check refusals too. The count is in bytes: 441 PCM samples are 882. It must fit
  // the negotiated buffer, and StartByHand must have been called.
  HRESULT Send(REFERENCE_TIME start, REFERENCE_TIME stop, LONG bytes) {
    ComPtr<IMediaSample> sample;
    if (allocator->GetBuffer(&sample.p(), nullptr, nullptr, 0) != S_OK) return E_FAIL;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    for (LONG i = 0; i < bytes; ++i) data[i] = BYTE(i * 7);
    sample->SetActualDataLength(bytes);
    sample->SetTime(&start, &stop);
    return static_cast<RyxNMTrans::Inpin*>(filter->GetPin(0))->Receive(sample);
  }
  // Returns the displayed name of the pin found by its id; the two differ once the direction is
  // known. QueryPinInfo hands out a counted reference to the filter, which must be released or the
  // filter would outlive the test.
  std::u16string NameOf(LPCWSTR id) {
    PIN_INFO info{};
    PinOf(filter, id)->QueryPinInfo(&info);
    if (info.pFilter) info.pFilter->Release();
    return std::u16string(info.achName);
  }

  // Declared first and so destroyed last, as the filters keep its address.
  LONG alive = 0;
  CaptureGraph graph;
  ComPtr<TestSource> source;
  ComPtr<RyxNMTrans::Filter> filter;
  ComPtr<RecordingSink> sink;
  ComPtr<IMemAllocator> allocator;
};

class NMTransTest : public ::testing::Test, public NMTransRig {};

TEST_F(NMTransTest, PinsAreFoundByTheirIdsWhileNamedByTheirKind) {
  Build(RyxNMTrans::PcmType(44100));
  // This enumerator is taken before any connection, so that the connection makes its list of types
  // out of date.
  ComPtr<IEnumMediaTypes> early;
  ASSERT_EQ(PinOf(filter, u"Input")->EnumMediaTypes(&early.p()), S_OK);
  EXPECT_EQ(NameOf(u"Input"), u"Input");
  ConnectAll();
  EXPECT_FALSE(PinOf(filter, u"input"));
  ASSERT_TRUE(PinOf(filter, u"Input"));
  EXPECT_EQ(NameOf(u"Input"), u"PCM");
  EXPECT_EQ(NameOf(u"Output"), u"Nellymoser");

  AM_MEDIA_TYPE* types[10] = {};
  ULONG fetched = 0;
  // Connecting changed what the pin offers, so the old enumerator must fail until it is reset. Ten
  // types are then asked for and one comes back, which gives S_FALSE rather than S_OK.
  EXPECT_EQ(early->Next(10, types, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
  ASSERT_EQ(early->Reset(), S_OK);
  EXPECT_EQ(early->Next(10, types, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  EXPECT_EQ(types[0]->subtype, MEDIASUBTYPE_PCM);
  ryxcommon::DS::DeleteMediaType(&types[0]);

  ASSERT_EQ(graph.Run(), S_OK);
  // A running filter refuses to let go of either pin, and the refusal must leave the direction and
  // the names as they were.
  EXPECT_EQ(PinOf(filter, u"Input")->Disconnect(), VFW_E_NOT_STOPPED);
  EXPECT_EQ(PinOf(filter, u"Output")->Disconnect(), VFW_E_NOT_STOPPED);
  EXPECT_EQ(NameOf(u"Input"), u"PCM");
}

TEST_F(NMTransTest, AnOddAlignmentBecomesTwo) {
  Build(RyxNMTrans::PcmType(22050));
  // Has to come before ConnectAll, because requirements are read during the connection. The sink
  // asks for no buffers, 10 bytes each and an alignment of 3; the transcoder must correct the
  // alignment and raise the count and size to usable values.
  sink->SetRequirements(ALLOCATOR_PROPERTIES{0, 10, 3, -1});
  ConnectAll();
  ALLOCATOR_PROPERTIES properties{};
  ASSERT_EQ(filter->GetPin(1)->AllocatorInUse()->GetProperties(&properties), S_OK);
  EXPECT_EQ(properties.cbAlign, 2);
  EXPECT_GE(properties.cBuffers, 1);
  EXPECT_GE(properties.cbBuffer, 1024);
}

TEST_F(NMTransTest, BuffersOf441SamplesGivePacketsBackToBack) {
  Build(RyxNMTrans::PcmType(44100));
  ConnectAll();
  StartByHand();
  // Packets completed by each send. Samples pending before and after go 0+441 = 256+185, 185+441 =
  // 2*256+114, 114+441 = 2*256+43, 43+441 = 256+228, and so on.
  std::vector<size_t> perBuffer;
  for (int b = 0; b < 8; ++b) {
    const size_t before = sink->Received().size();
    ASSERT_EQ(Send(b * 10 * kMs, (b + 1) * 10 * kMs, 882), S_OK);
    perBuffer.push_back(sink->Received().size() - before);
  }
  // One packet per 256 samples as they accumulate: 441, 882, 1323 ... samples.
  EXPECT_EQ(perBuffer, (std::vector<size_t>{1, 2, 2, 1, 2, 2, 2, 1}));
  const std::vector<ReceivedSample> packets = sink->Received();
  // 3528 samples make 13 packets; the last 200 stay pending and must not come out.
  ASSERT_EQ(packets.size(), 8 * 441 / 256u);
  for (size_t p = 0; p < packets.size(); ++p) {
    EXPECT_EQ(packets[p].length, 64);
    EXPECT_LT(packets[p].start, packets[p].stop);
    if (p) {
      // 256 samples at 44100 Hz last about 58049.9 units, not a whole number. Equal stop and start
      // times show that the rounding opens no gap or overlap between packets.
      EXPECT_EQ(packets[p].start, packets[p - 1].stop) << p;
    }
  }
  EXPECT_EQ(packets[0].start, 0);
}

// One PCM sample sent to a new rig, and the first packet expected from it. Samples are 16-bit, so
// twice their number is sent in bytes; firstStart and firstStop are not looked at when packets is
// 0.
struct TimingCase {
  const char* what;
  DWORD rate;
  REFERENCE_TIME start, stop;
  LONG samples;
  size_t packets;
  REFERENCE_TIME firstStart, firstStop;
};

TEST_F(NMTransTest, PacketTimesFollowTheInput) {
  const TimingCase cases[] = {
      {"256 samples, nothing pending", 8000, 5 * kMs, 37 * kMs, 256, 1, 5 * kMs, 37 * kMs},
      // 80 samples lie before 0; the 320 left span 0.04 s, so 256 of them end at 32 ms.
      {"start at -0.01 s", 8000, -10 * kMs, 40 * kMs, 400, 1, 0, 32 * kMs},
      {"wholly before 0", 8000, -100 * kMs, -50 * kMs, 400, 0, 0, 0},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A rig of its own for each row, since samples left pending by one row (144 of 400, say) would
    // shift the packets of the next.
    NMTransRig fixture;
    fixture.Build(RyxNMTrans::PcmType(c.rate));
    fixture.ConnectAll();
    fixture.StartByHand();
    ASSERT_EQ(fixture.Send(c.start, c.stop, c.samples * 2), S_OK);
    const std::vector<ReceivedSample> packets = fixture.sink->Received();
    ASSERT_EQ(packets.size(), c.packets);
    if (c.packets) {
      EXPECT_EQ(packets[0].start, c.firstStart);
      EXPECT_EQ(packets[0].stop, c.firstStop);
    } else {
      // Nothing of a dropped sample stays pending: 256 new samples make one packet of their own.
      ASSERT_EQ(fixture.Send(0, 32 * kMs, 512), S_OK);
      ASSERT_EQ(fixture.sink->Received().size(), 1u);
      EXPECT_EQ(fixture.sink->Received()[0].start, 0);
    }
  }
}

TEST_F(NMTransTest, ADownstreamErrorDropsTheRestAndLeavesNothingPending) {
  Build(RyxNMTrans::PcmType(8000));
  ConnectAll();
  // One failing reply: the first packet of the next send is refused and later ones are accepted.
  sink->SetReplies({E_FAIL});
  StartByHand();
  // 2000 bytes are 1000 samples, enough for three packets and 232 samples over. After the first
  // packet fails, neither the other two nor the 232 may survive: the next send must give one
  // packet that starts at its own 200 ms.
  EXPECT_EQ(Send(0, 125 * kMs, 2000), E_FAIL);
  ASSERT_EQ(Send(200 * kMs, 232 * kMs, 512), S_OK);
  const std::vector<ReceivedSample> packets = sink->Received();
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].start, 200 * kMs);
  EXPECT_EQ(packets[0].stop, 232 * kMs);
}

MediaType NellymoserIn(DWORD rate) { return RyxNMTrans::NellymoserType(rate); }

TEST_F(NMTransTest, AnOutputConnectedFirstFixesTheInput) {
  Build(RyxNMTrans::PcmType(11025));
  const MediaType nellymoser = NellymoserIn(8000);
  // Choosing Nellymoser at 8000 Hz for the output leaves PCM at 8000 Hz as the input, although the
  // source offers 11025 Hz.
  ASSERT_EQ(graph.ConnectPins(filter, u"Output", sink, u"Input", &nellymoser), S_OK);
  EXPECT_EQ(NameOf(u"Input"), u"PCM");
  const MediaType pcm8k = RyxNMTrans::PcmType(8000), pcm11k = RyxNMTrans::PcmType(11025);
  EXPECT_EQ(PinOf(filter, u"Input")->QueryAccept(&pcm8k), S_OK);
  EXPECT_EQ(PinOf(filter, u"Input")->QueryAccept(&pcm11k), S_FALSE);
  EXPECT_EQ(graph.ConnectPins(source, u"Output", filter, u"Input"), VFW_E_TYPE_NOT_ACCEPTED);
  // With the input unconnected, the output was all that fixed the direction, so disconnecting it
  // frees both pins and their names return to the ids.
  ASSERT_EQ(PinOf(filter, u"Output")->Disconnect(), S_OK);
  EXPECT_EQ(NameOf(u"Input"), u"Input");
  EXPECT_EQ(NameOf(u"Output"), u"Output");
}

TEST_F(NMTransTest, NellymoserInputGivesPcmWithInterpolatedTimes) {
  Build(NellymoserIn(8000));
  ConnectAll();
  EXPECT_EQ(NameOf(u"Input"), u"Nellymoser");
  EXPECT_EQ(NameOf(u"Output"), u"PCM");
  StartByHand();
  // 192 bytes are three packets of 64. Each decodes to 256 samples or 512 bytes, and the 96 ms are
  // shared out as 32 ms apiece.
  ASSERT_EQ(Send(0, 96 * kMs, 192), S_OK);
  const std::vector<ReceivedSample> out = sink->Received();
  ASSERT_EQ(out.size(), 3u);
  const REFERENCE_TIME stops[] = {32 * kMs, 64 * kMs, 96 * kMs};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i].length, 512);
    EXPECT_EQ(out[i].stop, stops[i]);
    EXPECT_EQ(out[i].start, i ? stops[i - 1] : 0);
  }
  // 100 bytes are not a whole number of 64-byte packets, so the sample is refused.
  EXPECT_EQ(Send(0, 96 * kMs, 100), VFW_E_SAMPLE_REJECTED);
}

TEST_F(NMTransTest, UnsupportedRatesAreRefusedOnBothPins) {
  Build(RyxNMTrans::PcmType(16000));
  EXPECT_EQ(graph.ConnectPins(source, u"Output", filter, u"Input"), VFW_E_TYPE_NOT_ACCEPTED);
  const MediaType pcm16k = RyxNMTrans::PcmType(16000);
  // Any failure will do here, as the graph and not the pin chooses the code; the pins' own answers
  // are checked below.
  EXPECT_NE(graph.ConnectPins(filter, u"Output", sink, u"Input", &pcm16k), S_OK);
  EXPECT_EQ(PinOf(filter, u"Input")->QueryAccept(&pcm16k), S_FALSE);
  EXPECT_EQ(PinOf(filter, u"Output")->QueryAccept(&pcm16k), S_FALSE);
  // A refused type must not settle the direction, so the name is still the id.
  EXPECT_EQ(NameOf(u"Output"), u"Output");
}

TEST_F(NMTransTest, StreamConfigFixesTheDirection) {
  Build(NellymoserIn(22050));
  ComPtr<IAMStreamConfig> config;
  ASSERT_EQ(PinOf(filter, u"Output")->QueryInterface(IID_IAMStreamConfig, config.ppv()), S_OK);
  int count = 0, size = 0;
  ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(size, 52);
  AM_MEDIA_TYPE* type = nullptr;
  BYTE caps[52];
  // Two capabilities have the indices 0 and 1, so 2 is the first one out of range.
  EXPECT_EQ(config->GetStreamCaps(2, &type, caps), E_INVALIDARG);
  // Before a direction is known there is no format to report. SetFormat below supplies one, and
  // GetFormat then succeeds without any connection.
  EXPECT_EQ(config->GetFormat(&type), VFW_E_NOT_CONNECTED);
  MediaType pcm = RyxNMTrans::PcmType(22050);
  ASSERT_EQ(config->SetFormat(&pcm), S_OK);
  EXPECT_EQ(NameOf(u"Output"), u"PCM");
  EXPECT_EQ(NameOf(u"Input"), u"Nellymoser");
  ASSERT_EQ(config->GetFormat(&type), S_OK);
  EXPECT_EQ(type->subtype, MEDIASUBTYPE_PCM);
  ryxcommon::DS::DeleteMediaType(&type);
  MediaType pcm16k = RyxNMTrans::PcmType(16000);
  EXPECT_EQ(config->SetFormat(&pcm16k), VFW_E_INVALIDMEDIATYPE);
  ConnectAll();
  // Once connected, even the format already in use is refused.
  EXPECT_EQ(config->SetFormat(&pcm), VFW_E_ALREADY_CONNECTED);
}

// Edits the wave format in place inside the format block, which must be at least as large as a
// WAVEFORMATEX.
MediaType WithWave(MediaType type, void (*change)(WAVEFORMATEX&)) {
  change(*reinterpret_cast<WAVEFORMATEX*>(type.pbFormat));
  return type;
}

// Nellymoser described by a plain WAVEFORMATEX, with 0xFFFF as the tag and as the start of the
// subtype. The rate and the other wave fields stay as PcmType set them.
MediaType OlderNellymoser(DWORD rate) {
  MediaType type = RyxNMTrans::PcmType(rate, sizeof(WAVEFORMATEX));
  type.subtype = GuidFromText("{0000FFFF-0000-0010-8000-00AA00389B71}");
  return WithWave(type, [](WAVEFORMATEX& wave) { wave.wFormatTag = 0xFFFF, wave.wBitsPerSample = 0; });
}

TEST(NMTransInput, TheFirstTypeDecidesTheDirection) {
  const struct {
    const char* what;
    MediaType type;
    HRESULT connect;
    WORD inputTag, outputTag;
  } cases[] = {
      {"PCM", RyxNMTrans::PcmType(44100), S_OK, WAVE_FORMAT_PCM, WAVE_FORMAT_EXTENSIBLE},
      {"Nellymoser", NellymoserIn(22050), S_OK, WAVE_FORMAT_EXTENSIBLE, WAVE_FORMAT_PCM},
      {"older Nellymoser", OlderNellymoser(11025), S_OK, WAVE_FORMAT_EXTENSIBLE, WAVE_FORMAT_PCM},
      {"stereo PCM", WithWave(RyxNMTrans::PcmType(44100), [](WAVEFORMATEX& w) { w.nChannels = 2, w.nBlockAlign = 4; }),
       VFW_E_TYPE_NOT_ACCEPTED, 0, 0},
      {"8-bit PCM", WithWave(RyxNMTrans::PcmType(8000), [](WAVEFORMATEX& w) { w.wBitsPerSample = 8, w.nBlockAlign = 1; }),
       VFW_E_TYPE_NOT_ACCEPTED, 0, 0},
      {"Nellymoser with cbSize 20", WithWave(NellymoserIn(8000), [](WAVEFORMATEX& w) { w.cbSize = 20; }),
       VFW_E_TYPE_NOT_ACCEPTED, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NMTransRig rig;
    rig.Build(c.type);
    ASSERT_EQ(rig.graph.ConnectPins(rig.source, u"Output", rig.filter, u"Input"), c.connect);
    // Refused rows have no formats to compare; their zero tags are placeholders.
    if (c.connect != S_OK) continue;
    AM_MEDIA_TYPE input{};
    ASSERT_EQ(PinOf(rig.filter, u"Input")->ConnectionMediaType(&input), S_OK);
    EXPECT_EQ(reinterpret_cast<const WAVEFORMATEX*>(input.pbFormat)->wFormatTag, c.inputTag);
    // Holds for the older form too: it is offered as a plain WAVEFORMATEX with tag 0xFFFF, yet the
    // connection reports the extensible tag in a 40-byte block.
    EXPECT_EQ(input.cbFormat, 40u);
    // The structure is a local, so just its format block is freed. GetFormat below allocates the
    // structure as well, which is why that one is deleted.
    ryxcommon::DS::FreeMediaType(&input);
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(PinOf(rig.filter, u"Output")->QueryInterface(IID_IAMStreamConfig, config.ppv()), S_OK);
    AM_MEDIA_TYPE* output = nullptr;
    ASSERT_EQ(config->GetFormat(&output), S_OK);
    EXPECT_EQ(reinterpret_cast<const WAVEFORMATEX*>(output->pbFormat)->wFormatTag, c.outputTag);
    ryxcommon::DS::DeleteMediaType(&output);
  }
}

// Start and stop over and over while the source pushes, in both directions.
TEST_F(NMTransTest, RepeatedStartAndStopWhileTheSourcePushes) {
  for (const bool pcmIn : {true, false}) {
    SCOPED_TRACE(pcmIn ? "PCM in" : "Nellymoser in");
    NMTransRig fixture;
    fixture.Build(pcmIn ? RyxNMTrans::PcmType(11025) : NellymoserIn(11025), 882, 10 * kMs);
    // 882 bytes are 13 packets and 50 bytes over, which the input would reject, so Nellymoser
    // needs its own samples.
    if (!pcmIn) {
      // Whole packets: two per sample.
      std::vector<ScriptedSample> script(20000);
      for (size_t n = 0; n < script.size(); ++n)
        script[n] = ScriptedSample{std::vector<BYTE>(128, BYTE(n)), REFERENCE_TIME(n) * 10 * kMs,
                                   REFERENCE_TIME(n + 1) * 10 * kMs};
      fixture.source->SetScript(std::move(script), false);
    }
    fixture.ConnectAll();
    for (int round = 0; round < 10; ++round) {
      ASSERT_EQ(fixture.graph.Run(), S_OK);
      // Counted after Run, so the wait below needs at least three further packets from a running
      // graph before it is stopped again.
      const size_t before = fixture.sink->Received().size();
      EXPECT_TRUE(Eventually([&] { return fixture.sink->Received().size() > before + 2; }))
          << fixture.source->Delivered() << " delivered, " << fixture.source->Refused() << " refused";
      ASSERT_EQ(fixture.graph.Stop(), S_OK);
    }
  }
}

}  // namespace
}  // namespace lvtest
