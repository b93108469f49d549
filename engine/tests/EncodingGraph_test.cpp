// The encoding graph built by Prepare from the test devices: its filters and connections for each
// codec and output arrangement, the settings its filters receive, and the codes and log lines of
// its failures; the server list and the timecode interval as tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>

#include "engine/EncodingGraph.h"
#include "engine/VendaroCore.h"
#include "engine/testsupport/CaptureCardStandIn.h"
#include "engine/testsupport/GappyToneSource.h"
#include "engine/tests/SourceGraphFixture.h"
#include "flvmuxlib/tests/MuxTestKit.h"
#include "media/aacencoder/AacEncoderRegistration.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "media/filters/ICrop.h"
#include "media/framework/IAllocatorConfig.h"
#include "media/framework/testsupport/PassThroughTransform.h"
#include "media/framework/testsupport/RecordingSink.h"

namespace lvtest {
namespace {

using Snapshot = std::set<std::string>;

// The input preview, as every encoding graph from "Test Pattern" has it (through "YV12").
const Snapshot kVideoFront = {"SOURCE", "Video Tee", "YV12", "Input RGB", "Input Video Renderer",
                              "SOURCE.Capture>Video Tee.Input", "Video Tee.Output1>YV12.Input",
                              "YV12.Output>Input RGB.Input", "Input RGB.Output>Input Video Renderer.Input",
                              "Video Tee.Output2>FPS Controller Resize.Input"};
// The audio chain with its meters from the gap filler on, for MP3.
const Snapshot kAudioChain = {"Audio Filler",
                              "Audio Resampler",
                              "Audio Tee",
                              "Audio Monitor",
                              "Meter Render",
                              "Meter Render Right",
                              "Audio Encoder",
                              "Audio Encoder Tee",
                              "Audio Filler.Output>Audio Resampler.In",
                              "Audio Resampler.PCM>Audio Tee.Input",
                              "Audio Tee.Output1>Audio Encoder.PCM",
                              "Audio Tee.Output2>Audio Monitor.Input",
                              "Audio Monitor.Channel 0>Meter Render.Input",
                              "Audio Monitor.Channel 1>Meter Render Right.Input",
                              "Audio Encoder.MP3>Audio Encoder Tee.Input"};

// Merges the parts into one set, so an entry given in two parts counts once. The order of the
// parts makes no difference to a comparison.
Snapshot Join(std::initializer_list<Snapshot> parts) {
  Snapshot all;
  for (const Snapshot& part : parts) all.insert(part.begin(), part.end());
  return all;
}

// The same behind "Test Tone".
const Snapshot kAudioFront = Join({kAudioChain, {"AUDIO SOURCE", "AUDIO SOURCE.Capture>Audio Filler.In"}});

// Stand-ins for the encoding graph's entries: a creation that fails, a filter that takes audio
// only (so no video chain joins it), and a removal behind the sources that reports a failure.
HRESULT FailToCreate(IUnknown*, REFIID, void** ppv) {
  *ppv = nullptr;
  // E_OUTOFMEMORY is 0x8007000E, the "8007000e" that the table of injected failures expects in the
  // file log.
  return E_OUTOFMEMORY;
}
// Creation succeeds here, so the failure comes one step later, when the build connects the filter.
// That separates a refused connection (80004005 in the log) from a failed creation (8007000e).
HRESULT CreateRefusingFilter(IUnknown*, REFIID riid, void** ppv) {
  ComPtr<PassThroughTransform> filter = PassThroughTransform::Create(nullptr);
  if (!filter) return E_OUTOFMEMORY;
  filter->SetAcceptedPattern(
      MediaType(ryxcommon::DS::MediaTypeRecord{MEDIATYPE_Audio, GUID_NULL, GUID_NULL, 0, FALSE}));
  // QueryInterface takes the caller's reference before the local ComPtr gives up its own, so the
  // filter outlives this function.
  return filter->QueryInterface(riid, ppv);
}
// Does the real removal first and then reports E_FAIL. The graph is left as after a normal
// removal, so a test sees how the engine treats the code and not the effect of leftover filters.
HRESULT RemoveAndFail(IFilterGraph* graph, IBaseFilter* filter) {
  RemoveFiltersDownstreamFromSources(graph, filter);
  return E_FAIL;
}


// Fixture for graphs built by Prepare. A test changes `settings` or the engine's creation entries,
// calls Prepare, and then compares the graph's filters and connections, written as
// "Filter.Pin>Filter.Pin", and the events in the sink.
class EncodingGraphTest : public SourceGraphTest {
 protected:
  // Starts from VP6 (codec 1) in three sizes and MP3 at 128 kbit/s, with archives and streaming
  // off, so a plain Prepare depends on neither files nor servers. Tests that run the graph add
  // archives with Archive.
  EncodingGraphTest() {
    // Done ahead of any build because the cases with audio codecs 3 and 4 need the AAC encoder
    // class registered.
    EXPECT_EQ(RegisterAacEncoderClass(), S_OK);
    settings.videoinfo.videoCodec = 1;
    settings.videoinfo.outputs = {{500, 640, 480}, {300, 320, 240}, {150, 160, 120}};
    settings.audioCodec = 1;
    settings.audioBitrate = 128;
    settings.saveFileSettings.enabled = false;
    settings.streamingEnabled = false;
  }
  // Prints the recorded events for a failed test only. A derived destructor runs before those of
  // its bases, so what the base fixture holds can still be read here.
  ~EncodingGraphTest() override {
    if (HasFailure())
      for (const RecordedEvent& event : sink.Events())
        std::printf("%s: %s\n", Narrow(event.name).c_str(), Narrow(event.text1).c_str());
  }
  // Cuts each UTF-16 unit down to a char, which is lossless for ASCII only. That is enough for the
  // event texts and filter names here, but not for localized text.
  static std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
  // An unchecked downcast: `core` must point to a VDCore::VendaroCore. Tests need the concrete
  // class to reach SetEncodingGraphEntries.
  VDCore::VendaroCore& engine() { return *static_cast<VDCore::VendaroCore*>(core); }
  // The entries of the next builds with one replaced.
  void Replace(VDCore::EncodingGraphEntries::Create VDCore::EncodingGraphEntries::*entry,
               VDCore::EncodingGraphEntries::Create with) {
    // Begins with a default set of entries each time, so a replacement made by an earlier call
    // does not carry over. Two replacements at once need one entries object filled by hand.
    VDCore::EncodingGraphEntries entries;
    entries.*entry = with;
    engine().SetEncodingGraphEntries(entries);
  }
  // The counterpart of Narrow, with the same limit to ASCII: each char becomes one UTF-16 unit and
  // nothing is decoded.
  static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

  const std::string folder = MakeTestFolder("lv_encoding_graph");

  // An archive per output, which keeps a session without servers going.
  void Archive() {
    // Call this after the outputs are set, since it makes one name for each output present at that
    // moment: out0.flv, out1.flv and so on. It changes `settings` only, so it must also come
    // before Prepare.
    settings.saveFileSettings.enabled = true;
    settings.saveFileSettings.files.clear();
    for (size_t i = 0; i < settings.videoinfo.outputs.size(); ++i)
      settings.saveFileSettings.files.push_back(Wide(folder + "/out" + std::to_string(i) + ".flv"));
  }

  // Builds the source graph first, because the encoding graph is attached behind its capture
  // filters. A failed Build is noted with EXPECT, as gtest's ASSERT cannot be used in a function
  // that returns a value, and the code returned is that of the engine's Prepare alone.
  HRESULT Prepare() {
    const BuildResult source = Build();
    EXPECT_EQ(source.hr, S_OK);
    return core->Prepare();
  }

  // Looks for the text anywhere in a line, so a case may give just the failing call, such as
  // "ChangeAACSettings(m_pCaptureGraphBuilder)", and leave out the error code before it.
  bool HasFileLine(const std::u16string& text) {
    for (const RecordedEvent& event : EventsNamed(u"FileLog"))
      if (event.text1.find(text) != std::u16string::npos) return true;
    return false;
  }
  std::vector<std::u16string> Reports() {
    std::vector<std::u16string> messages;
    for (const RecordedEvent& event : EventsNamed(u"Error")) messages.push_back(event.text1);
    return messages;
  }
};

// Compares the whole topology for equality, so an extra filter or connection fails the test just
// as a missing one does. With deinterlacing, cropping and three outputs on, it pins the order of
// the full video chain.
TEST_F(EncodingGraphTest, Vp6WithThreeOutputsAndEveryOption) {
  settings.videoinfo.deinterlace = true;
  settings.videoinfo.crop = {true, 10, 10, 331, 250};
  ASSERT_EQ(Prepare(), S_OK);
  const Snapshot topology = Topology();
  // The YV12 of the encoder's chain comes after "Deinterlace"; the graph numbers its name, the
  // preview's "YV12" being there first.
  const Snapshot expected = Join(
      {kVideoFront, kAudioFront,
       {"FPS Controller Resize", "Deinterlace", "YV12 0001", "Crop", "Resize", "FPS Controller Encoder",
        "VP62_PY8 Compressor", "Output Video Renderer", "Mux", "Mux1", "Mux2",
        "FPS Controller Resize.Output>Deinterlace.Input", "Deinterlace.Output>YV12 0001.Input",
        "YV12 0001.Output>Crop.Input", "Crop.Output>Resize.Input", "Resize.Output>FPS Controller Encoder.Input",
        "FPS Controller Encoder.Output>VP62_PY8 Compressor.Input", "VP62_PY8 Compressor.Output1>Mux.FLV4",
        "VP62_PY8 Compressor.Output2>Mux1.FLV4", "VP62_PY8 Compressor.Output3>Mux2.FLV4",
        "VP62_PY8 Compressor.Preview>Output Video Renderer.Input", "Audio Encoder Tee.Output1>Mux.MP3",
        "Audio Encoder Tee.Output2>Mux1.MP3", "Audio Encoder Tee.Output3>Mux2.MP3"}});
  EXPECT_EQ(topology, expected) << Print(topology);

  ComPtr<ryxds::ICrop> crop;
  ASSERT_EQ(Find(u"Crop")->QueryInterface(IID_ICrop, crop.ppv()), S_OK);
  RECT margins{};
  crop->GetCrop(&margins);
  // The right margin was set to the odd value 331 and comes back as 330. The even values 10, 10
  // and 250 come back unchanged.
  EXPECT_EQ(std::vector<LONG>({margins.left, margins.top, margins.right, margins.bottom}),
            std::vector<LONG>({10, 10, 330, 250}));
}



// Checks differences only: the first list must be in the graph and the second must not. With
// deinterlacing and cropping off, the frame-rate controller feeds "Resize" directly, and the
// absent "Mux3" shows that three outputs make no fourth multiplexer.
TEST_F(EncodingGraphTest, H264WithThreeOutputs) {
  settings.videoinfo.videoCodec = 2;
  settings.videoinfo.advanced.h264.profile = 2;
  settings.videoinfo.advanced.h264.level = 3.1f;
  settings.videoinfo.advanced.h264.keyFrame = 1;
  ASSERT_EQ(Prepare(), S_OK);
  EXPECT_EQ(Differences(Topology(),
                        {"FPS Controller Resize.Output>Resize.Input", "Resize.Output>FPS Controller Encoder.Input",
                         "FPS Controller Encoder.Output>H264 Compressor.Input", "H264 Compressor.Output1>Mux.FLV7",
                         "H264 Compressor.Output2>Mux1.FLV7", "H264 Compressor.Output3>Mux2.FLV7",
                         "H264 Compressor.Preview>Output Video Renderer.Input"},
                        {"Deinterlace", "Crop", "YV12 0001", "VP62_PY8 Compressor", "Mux3"}),
            "");
}

// The fixture's three video outputs are still in the settings here. With video off they must not
// count, so the equality check allows "Mux" but no "Mux1" or "Mux2".
TEST_F(EncodingGraphTest, AudioOnlyHasOneMultiplexerWithAutoGrowingAllocators) {
  settings.videoEnabled = false;
  ASSERT_EQ(Prepare(), S_OK);
  const Snapshot topology = Topology();
  EXPECT_EQ(topology, Join({kAudioFront, {"Mux", "Audio Encoder Tee.Output1>Mux.MP3"}})) << Print(topology);
  for (const char16_t* pin : {u"video", u"audio"}) {
    ComPtr<IPin> input;
    ASSERT_EQ(Find(u"Mux")->FindPin(pin, &input.p()), S_OK);
    ComPtr<RyxFlvSDK::IAllocatorConfig> allocator;
    ASSERT_EQ(input->QueryInterface(uuidof<RyxFlvSDK::IAllocatorConfig>(), allocator.ppv()), S_OK);
    // Starts as FALSE, so a call that fails or writes nothing fails the check below. The video pin
    // is checked as well, although nothing is connected to it in this graph.
    BOOL grow = FALSE;
    allocator->GetGrowOnDemand(&grow);
    EXPECT_TRUE(grow);
  }
}

TEST_F(EncodingGraphTest, VideoOnlyHasNoAudioChain) {
  settings.audioEnabled = false;
  ASSERT_EQ(Prepare(), S_OK);
  const Snapshot topology = Topology();
  EXPECT_EQ(Differences(topology, {"VP62_PY8 Compressor.Output1>Mux.FLV4", "VP62_PY8 Compressor.Output3>Mux2.FLV4"},
                        {"AUDIO SOURCE", "Audio Encoder", "Audio Encoder Tee", "Audio Tee"}),
            "");
}

// Runs the codecs one after another on the same engine, so each later case also shows that the
// previous case's encoder and multiplexers are cleared away before the new ones are built.
TEST_F(EncodingGraphTest, EachAudioEncoderFeedsEveryMultiplexer) {
  struct Case {
    WORD codec;
    WORD sampleRate;
    WORD channels;
    WORD kbps;
    const char* encoderPin;  // the encoder's output into the tee
  };
  // Codec 2 gets its own format, 22050 Hz mono at 32 kbit/s, while the other two run at 44100 Hz
  // stereo and 128 kbit/s.
  const Case cases[] = {{3, 44100, 2, 128, "Output"}, {1, 44100, 2, 128, "MP3"}, {2, 22050, 1, 32, "Nellymoser"}};
  for (const Case& c : cases) {
    settings.audioCodec = c.codec;
    settings.sampleRate = c.sampleRate;
    settings.channels = c.channels;
    settings.audioBitrate = c.kbps;
    ASSERT_EQ(Prepare(), S_OK) << c.encoderPin << Print(Topology());
    const std::string from = std::string("Audio Encoder.") + c.encoderPin + ">Audio Encoder Tee.Input";
    const Snapshot topology = Topology();
    EXPECT_TRUE(topology.count(from)) << c.encoderPin << Print(topology);
    for (const char* mux : {"Mux", "Mux1", "Mux2"}) {
      int connections = 0;
      // Counts the connections from any output of the tee to this multiplexer. `rfind(text, 0) ==
      // 0` is a starts-with test, and the dot after the name keeps "Mux" from matching "Mux1.MP3".
      // The input pin's name is left open because it can differ with the codec.
      for (const std::string& entry : topology)
        connections += entry.rfind("Audio Encoder Tee.Output", 0) == 0 && entry.find(std::string(">") + mux + ".") != std::string::npos;
      // Exactly one: zero would leave an archive or stream without sound, and two would connect
      // the same multiplexer twice.
      EXPECT_EQ(connections, 1) << c.encoderPin << " " << mux;
    }
  }
}

TEST_F(EncodingGraphTest, FailuresEndTheBuildWithTheirCodes) {
  // One setting that makes the build fail. `present` and `absent` show how far it came: filters
  // added before the failing step stay in the graph, and later ones are not there.
  struct Case {
    const char* what;
    std::function<void(CaptureSettings&)> change;
    HRESULT result;
    std::u16string fileLine;  // empty: none checked
    Snapshot present;
    Snapshot absent;
  };
  const Case cases[] = {
      {"video codec 0", [](CaptureSettings& s) { s.videoinfo.videoCodec = 0; }, -101, u"",
       {"FPS Controller Encoder", "Resize.Output>FPS Controller Encoder.Input"},
       {"VP62_PY8 Compressor", "H264 Compressor", "Output Video Renderer"}},
      {"audio code 5", [](CaptureSettings& s) { s.audioCodec = 5; }, -107,
       u"Failed with error 80004003:m_pGraphBuilder->AddFilter(pFilterAudioEncoder, L\"Audio Encoder\")",
       {},
       {"Audio Encoder", "Mux"}},
      {"MP3 without the wanted bit rate", [](CaptureSettings& s) { s.audioBitrate = 7; }, -107,
       u"Failed with error 80004005:AudioBitRate(m_pCaptureGraphBuilder)", {"Audio Encoder", "Audio Tee"},
       {"Audio Encoder Tee"}},
      {"HE-AAC", [](CaptureSettings& s) { s.audioCodec = 4; }, -131, u"ChangeAACSettings(m_pCaptureGraphBuilder)",
       {"Audio Encoder"},
       {"Audio Encoder Tee"}},
      {"an archive name missing", [this](CaptureSettings& s) {
         // Three outputs but one file name. Outputs are numbered from 0 in the message, so the
         // first one without a name is output 1.
         s.saveFileSettings.enabled = true;
         s.saveFileSettings.files = {Wide(folder + "/a.flv")};
       },
       -112, u"No archive file name for output 1.", {}, {}},
  };
  // Each case starts again from this copy, so one case's change cannot cause the next case's
  // failure.
  const CaptureSettings base = settings;
  for (const Case& c : cases) {
    // Drops the events of the case before. Without it the count of exactly one "Error" event would
    // add up over the cases.
    sink.Clear();
    settings = base;
    c.change(settings);
    EXPECT_EQ(Prepare(), c.result) << c.what;
    const Snapshot topology = Topology();
    EXPECT_EQ(Differences(topology, c.present, c.absent), "") << c.what;
    if (!c.fileLine.empty()) {
      EXPECT_TRUE(HasFileLine(c.fileLine)) << c.what;
    }
    // One failure gives one report: the error must not be shown again on the way out of the build.
    EXPECT_EQ(EventsNamed(u"Error").size(), 1u) << c.what;
  }
}

// A card that delivers both media: the audio chain starts at the video source's own audio pin, and
// no "AUDIO SOURCE" is looked up.
TEST_F(EncodingGraphTest, TheSameCaptureCardServesBothMedia) {
  AddCamera(u"Capture Card", CaptureCardStandIn::CreateInstance);
  // Naming the same device for video and audio is what makes the engine use a single source filter
  // for both.
  settings.videoinfo.videodevice = settings.audiodevice = u"Capture Card";
  ASSERT_EQ(Prepare(), S_OK);
  const Snapshot topology = Topology();
  // Equality also rules out a separate "AUDIO SOURCE". This source needs no "YV12" before the
  // preview, so the tee feeds "Input RGB" directly, which is why kVideoFront is not reused.
  const Snapshot expected = Join(
      {kAudioChain,
       {"SOURCE", "Video Tee", "Input RGB", "Input Video Renderer", "FPS Controller Resize", "Resize",
        "FPS Controller Encoder", "VP62_PY8 Compressor", "Output Video Renderer", "Mux", "Mux1", "Mux2",
        "SOURCE.Capture>Video Tee.Input", "Video Tee.Output1>Input RGB.Input",
        "Input RGB.Output>Input Video Renderer.Input", "Video Tee.Output2>FPS Controller Resize.Input",
        "FPS Controller Resize.Output>Resize.Input", "Resize.Output>FPS Controller Encoder.Input",
        "FPS Controller Encoder.Output>VP62_PY8 Compressor.Input", "VP62_PY8 Compressor.Output1>Mux.FLV4",
        "VP62_PY8 Compressor.Output2>Mux1.FLV4", "VP62_PY8 Compressor.Output3>Mux2.FLV4",
        "VP62_PY8 Compressor.Preview>Output Video Renderer.Input", "SOURCE.Audio>Audio Filler.In",
        "Audio Encoder Tee.Output1>Mux.MP3", "Audio Encoder Tee.Output2>Mux1.MP3",
        "Audio Encoder Tee.Output3>Mux2.MP3"}});
  EXPECT_EQ(topology, expected) << Print(topology);
  EXPECT_TRUE(EventsNamed(u"Error").empty());
}

// Devices other than a DV pair: the source graph's capture filters stay, what follows them goes.
TEST_F(EncodingGraphTest, TheSourceGraphsDevicesAreKept) {
  // Calls Build and the engine's Prepare separately, to get hold of the source graph's filters in
  // between. The fixture's Prepare would run Build again.
  ASSERT_EQ(Build().hr, S_OK);
  const ComPtr<IBaseFilter> video = Find(u"SOURCE"), audio = Find(u"AUDIO SOURCE");
  // These references are kept to the end on purpose. If the old monitor were released, a new one
  // could be created at the same address and the pointer comparison below would mean nothing.
  const ComPtr<IBaseFilter> meter = Find(u"Audio Monitor");
  ASSERT_EQ(core->Prepare(), S_OK);
  EXPECT_EQ(Find(u"SOURCE").get(), video.get());
  EXPECT_EQ(Find(u"AUDIO SOURCE").get(), audio.get());
  EXPECT_NE(Find(u"Audio Monitor").get(), meter.get());
  // A second Prepare removes the first encoding graph behind the sources and builds it again.
  const Snapshot first = Topology();
  // The engine's Prepare is called without a new Build, so the second encoding graph has to grow
  // from the sources that the first one left in place.
  ASSERT_EQ(core->Prepare(), S_OK);
  EXPECT_EQ(Topology(), first);
}

TEST_F(EncodingGraphTest, ElevenOutputsAreRefusedBeforeAnyFilterIsAdded) {
  ASSERT_EQ(Build().hr, S_OK);
  const Snapshot sourceGraph = Topology();
  settings.videoinfo.outputs.assign(11, {100, 160, 120});
  // Build has already run, so the changed settings must be handed to the engine explicitly. The
  // limit is tested by 11 outputs, and the unchanged topology shows that the refusal comes even
  // before the source graph's own filters are removed.
  core->SetSettings(settings);
  EXPECT_EQ(core->Prepare(), -111);
  EXPECT_EQ(Topology(), sourceGraph);
  // An ASSERT, because the next line indexes the list and must not run on an empty one.
  ASSERT_EQ(EventsNamed(u"Error").size(), 1u);
  EXPECT_EQ(EventsNamed(u"Error")[0].text1, u"Invalid or disallowed resize settings.");
}

// Each entry that fails or refuses ends the build with its code and its call in the file log.
TEST_F(EncodingGraphTest, InjectedFailuresEndTheBuildWithTheirCodesAndLines) {
  using Entries = VDCore::EncodingGraphEntries;
  // `entry` is a pointer to member that picks which creation function to replace, and `change`
  // switches on the option that makes the build reach it. For example, the crop filter is created
  // only when cropping is enabled.
  struct Case {
    Entries::Create Entries::*entry;
    Entries::Create with;
    std::function<void(CaptureSettings&)> change;
    HRESULT result;
    std::u16string error;  // the "%x" of the line
    std::u16string call;
  };
  const auto none = [](CaptureSettings&) {};
  const auto h264 = [](CaptureSettings& s) { s.videoinfo.videoCodec = 2; };
  // The same entry can fail in two ways. For "resize", a failed creation logs 8007000e with the
  // CreateInstance call, and a refused connection logs 80004005 with the ConnectWithCategory call,
  // but both end in -111.
  const Case cases[] = {
      {&Entries::fpsController, FailToCreate, none, -138, u"8007000e",
       u"CreateInstance_FpsController(0, IID_IBaseFilter, pFilterFpsController.ppv())"},
      {&Entries::deinterlace, FailToCreate, [](CaptureSettings& s) { s.videoinfo.deinterlace = true; }, -105,
       u"8007000e", u"CreateInstance_Deinterlace(0, IID_IBaseFilter, pFilterDeinterlace.ppv())"},
      {&Entries::crop, FailToCreate, [](CaptureSettings& s) { s.videoinfo.crop = {true, 0, 0, 320, 240}; }, -110,
       u"8007000e", u"CreateInstance_Crop(0, IID_IBaseFilter, pFilterCrop.ppv())"},
      {&Entries::resize, FailToCreate, none, -111, u"8007000e",
       u"CreateInstance_Resize(0, IID_IBaseFilter, pFilterResize.ppv())"},
      {&Entries::vp6, FailToCreate, none, -101, u"8007000e",
       u"FlvEncVP6CreateInstance(0, IID_IBaseFilter, pFilterVP62.ppv())"},
      {&Entries::h264, FailToCreate, h264, -101, u"8007000e",
       u"FlvEncH264CreateInstance(0, IID_IBaseFilter, pFilterH264.ppv())"},
      {&Entries::mux, FailToCreate, none, -108, u"8007000e",
       u"FlvMuxCreateInstance(0, IID_IBaseFilter, pFlvMuxFilters[index].ppv())"},
      {&Entries::mp3, FailToCreate, none, -107, u"8007000e",
       u"MP3TransCreateInstance(0, IID_IBaseFilter, pFilterAudioEncoder.ppv())"},
      {&Entries::nellymoser, FailToCreate,
       [](CaptureSettings& s) {
         s.audioCodec = 2;
         s.sampleRate = 22050;
       },
       -106, u"8007000e", u"FlvEncNMCreateInstance(0, IID_IBaseFilter, pFilterAudioEncoder.ppv())"},
      {&Entries::infTee, FailToCreate, none, -105, u"8007000e",
       u"CreateInstance_InfTee(0, IID_IBaseFilter, pFilterTee.ppv())"},
      {&Entries::fpsController, CreateRefusingFilter, none, -138, u"80004005",
       u"ConnectWithCategory(m_pCaptureGraphBuilder, pFilterVideo, pFilterFpsController, pguidCategory)"},
      {&Entries::resize, CreateRefusingFilter, none, -111, u"80004005",
       u"ConnectWithCategory(m_pCaptureGraphBuilder, pFilterVideo, pFilterResize, pguidCategory)"},
  };
  const CaptureSettings base = settings;
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.call));
    sink.Clear();
    settings = base;
    c.change(settings);
    // Also puts back the entry replaced by the previous case, since Replace starts from the
    // defaults. Prepare must come after it, because the entries apply to the next build.
    Replace(c.entry, c.with);
    EXPECT_EQ(Prepare(), c.result);
    EXPECT_TRUE(HasFileLine(u"Failed with error " + c.error + u":" + c.call));
    EXPECT_EQ(EventsNamed(u"Error").size(), 1u);
  }
}

// A deinterlace filter that cannot join is left out with one line, and the chain goes on.
TEST_F(EncodingGraphTest, ARefusingDeinterlaceFilterIsLeftOut) {
  settings.videoinfo.deinterlace = true;
  Replace(&VDCore::EncodingGraphEntries::deinterlace, CreateRefusingFilter);
  ASSERT_EQ(Prepare(), S_OK);
  // The chain goes on from the frame-rate controller, to the YV12 conversion as with deinterlacing.
  EXPECT_EQ(Differences(Topology(),
                        {"FPS Controller Resize.Output>YV12 0001.Input", "YV12 0001.Output>Resize.Input",
                         "VP62_PY8 Compressor.Output3>Mux2.FLV4"},
                        {"Deinterlace"}),
            "");
  // Counts instead of just searching, as the notice must appear once. Comparing the end of the
  // line leaves room for whatever the log puts in front of the text.
  int lines = 0;
  for (const RecordedEvent& event : EventsNamed(u"DisplayLog"))
    lines += event.text1.ends_with(u"Error connecting Deinterlace filter. Proceeding without Deinterlace filter.");
  EXPECT_EQ(lines, 1);
  EXPECT_TRUE(EventsNamed(u"Error").empty());
}

// A removal behind the sources that fails is shown, and the graph is built all the same.
TEST_F(EncodingGraphTest, AFailedRemovalBehindTheSourcesIsShownAndTheBuildGoesOn) {
  // Filled by hand because Replace takes creation functions only, and a removal has a different
  // signature.
  VDCore::EncodingGraphEntries entries;
  entries.removeDownstream = RemoveAndFail;
  engine().SetEncodingGraphEntries(entries);
  ASSERT_EQ(Prepare(), S_OK);
  // The removal runs once for each source, so the failure has to be shown for both and the first
  // must not stop the second.
  for (const char16_t* source : {u"pFilterVideoSource", u"pFilterAudioSource"})
    EXPECT_TRUE(HasDisplayLine(u"Failed with error 80004005:RemoveFiltersDownstreamFromSources(m_pGraphBuilder, " +
                               std::u16string(source) + u")"))
        << Narrow(source);
  EXPECT_EQ(Differences(Topology(), {"VP62_PY8 Compressor.Output3>Mux2.FLV4", "Audio Encoder Tee.Output3>Mux2.MP3"}),
            "");
}

// The queue limits read back from the multiplexer: moved to a graph of the test's, the first
// multiplexer gets one input's samples over a span while the other input stays at its first
// sample, and raises its queue event only when the span is beyond that input's limit (the
// multiplexer's own default is 60 s).
TEST_F(EncodingGraphTest, TheMultiplexerQueueLimitsFollowTheVideoCodec) {
  // One run of the multiplexer: `video` tells which input receives the long span, `seconds` how
  // long it is, and `events` whether the queue event is expected.
  struct Case {
    int32_t codec;
    bool video;  // the input that queues
    int seconds;
    int events;
  };
  // With codec 1, 45 s is already too long for either input, so both limits are below the 60 s
  // default. With codec 2 the video limit is also below 45 s, but audio passes 90 s and fails at
  // 125 s, so its limit lies between those two.
  const Case cases[] = {{1, true, 45, 1}, {1, false, 45, 1}, {2, true, 45, 1}, {2, false, 90, 0}, {2, false, 125, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.codec << (c.video ? " video " : " audio ") << c.seconds);
    settings.videoinfo.videoCodec = c.codec;
    ASSERT_EQ(Prepare(), S_OK);
    ComPtr<IBaseFilter> mux = Find(u"Mux");
    IGraphBuilder* engineGraph = nullptr;
    ASSERT_EQ(control->GetGraphBuilder(&engineGraph), S_OK);
    // A filter belongs to one graph at a time, so it must leave the engine's graph before it can
    // join the test's. The ComPtr keeps it alive in between, with the limits Prepare gave it.
    ASSERT_EQ(engineGraph->RemoveFilter(mux), S_OK);

    ComPtr<IFilterGraph2> graph = CreateSystem<IFilterGraph2>(CLSID_FilterGraph);
    ASSERT_EQ(graph->AddFilter(mux, u"Mux"), S_OK);
    std::vector<ScriptedSample> span;
    // The end is included, so 45 s gives 46 samples at 0 to 45 s and the span between the first
    // and last is exactly 45 s.
    for (int second = 0; second <= c.seconds; ++second) span.push_back(Frame(second * kSecond, {1}));
    const MediaType videoType = VideoType("VP62", 320, 240, 400000), audioType = Aac();
    ComPtr<TestSource> video = TestSource::Create(nullptr, {videoType});
    ComPtr<TestSource> audio = TestSource::Create(nullptr, {audioType});
    // The other input gets a single sample at time 0 and no more, so the multiplexer has to queue
    // the long input while it waits.
    video->SetScript(c.video ? span : std::vector<ScriptedSample>{Frame(0, {1})}, false);
    audio->SetScript(c.video ? std::vector<ScriptedSample>{Frame(0, {1})} : span, false);
    ASSERT_EQ(graph->AddFilter(ComPtr<IBaseFilter>(video.get()), u"Video Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(ComPtr<IBaseFilter>(audio.get()), u"Audio Source"), S_OK);
    ASSERT_EQ(graph->ConnectDirect(Pin(video.get(), u"Output"), Pin(mux, u"video"), &videoType), S_OK);
    ASSERT_EQ(graph->ConnectDirect(Pin(audio.get(), u"Output"), Pin(mux, u"audio"), &audioType), S_OK);
    ComPtr<IMediaControl> run;
    ComPtr<IMediaEventEx> events;
    graph->QueryInterface(IID_IMediaControl, run.ppv());
    graph->QueryInterface(IID_IMediaEventEx, events.ppv());
    ASSERT_EQ(run->Run(), S_OK);
    EXPECT_TRUE(Within([&] {
      // Waits until both sources have handed over their whole scripts, for 45 s that is 46 + 1 =
      // 47 samples. Refused samples count too, otherwise the wait would run to its time limit if
      // the multiplexer turned some away.
      return video->Delivered() + video->Refused() + audio->Delivered() + audio->Refused() == LONG(span.size()) + 1;
    }));
    run->Stop();
    int raised = 0;
    LONG code = 0;
    LONG_PTR first = 0, second = 0;
    // A timeout of 0 makes GetEvent return at once when the queue is empty, so the loop drains
    // what is there and ends. Other events are skipped, but their parameters must be freed as
    // well.
    while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
      raised += code == EC_USER + 1;
      events->FreeEventParams(code, first, second);
    }
    EXPECT_EQ(raised, c.events);
    graph->RemoveFilter(mux);
  }
}

// The preview stream command while encoding moves the encoder's preview to the output asked for
// and back. The system renderers take no format change while running, so the preview pin feeds
// a sink that does.
TEST_F(EncodingGraphTest, ThePreviewFollowsTheChosenOutputWhileEncoding) {
  struct Case {
    int32_t codec;
    const char16_t* encoder;
  };
  const Case cases[] = {{2, u"H264 Compressor"}, {1, u"VP62_PY8 Compressor"}};
  // Set before Archive, which makes one file name for each output. The two sizes differ so that
  // the length of a picture tells which output is shown.
  settings.videoinfo.outputs = {{500, 640, 480}, {200, 320, 240}};
  Archive();
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.encoder));
    settings.videoinfo.videoCodec = c.codec;
    ASSERT_EQ(Prepare(), S_OK);
    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(control->GetGraphBuilder(&graph), S_OK);
    // Taking the renderer out frees the encoder's "Preview" pin, which can then be connected to
    // the recording sink. This has to happen after Prepare and before Run.
    ASSERT_EQ(graph->RemoveFilter(Find(u"Output Video Renderer")), S_OK);
    ComPtr<RecordingSink> preview = RecordingSink::Create(nullptr);
    preview->AcceptDynamicChanges(true);
    ASSERT_EQ(graph->AddFilter(ComPtr<IBaseFilter>(preview.get()), u"Output Video Renderer"), S_OK);
    ASSERT_EQ(graph->ConnectDirect(Pin(Find(c.encoder), u"Preview"), Pin(preview.get(), u"Input"), nullptr), S_OK);
    // 4:2:0 pictures of the output shown.
    const auto showing = [&](LONG width, LONG height) {
      const std::vector<ReceivedSample> pictures = preview->Received();
      // Judges by the latest picture only: 640 x 480 x 3 / 2 = 460800 bytes for output 0 and
      // 115200 for output 1. Older pictures of the other size therefore do not matter after a
      // switch.
      return !pictures.empty() && pictures.back().length == width * height * 3 / 2;
    };
    ASSERT_EQ(Run(), S_OK);
    EXPECT_TRUE(Within([&] { return showing(640, 480); }, std::chrono::seconds(30)));
    // The command takes a pointer to the output's index, counted from 0. Going to 1 and back to 0
    // shows that the switch works in both directions while the graph runs.
    int32_t index = 1;
    EXPECT_EQ(core->SendCommand(7, &index), S_OK);
    EXPECT_TRUE(Within([&] { return showing(320, 240); }, std::chrono::seconds(30)));
    index = 0;
    EXPECT_EQ(core->SendCommand(7, &index), S_OK);
    EXPECT_TRUE(Within([&] { return showing(640, 480); }, std::chrono::seconds(30)));
    EXPECT_EQ(StopGraph(), S_OK);
    EXPECT_FALSE(HasFileLine(u"Failed with error"));
  }
}

// The gap filler behind a capture device fills a gap in the sound with silence from its threshold
// on: 0.05 s, or the settings' threshold when they set one. The device leaves 100 ms out after
// every 100 ms it delivers.
TEST_F(EncodingGraphTest, TheGapFillerFillsGapsFromTheThresholdOfTheSettings) {
  constexpr int kBuffers = 8;
  constexpr LONG kBuffer = GappyToneSource::kBufferBytes;
  // Shared between the factory and the test, so that the test can find the source the engine had
  // created and ask it whether it has finished.
  auto made = std::make_shared<std::vector<ComPtr<GappyToneSource>>>();
  AddMicrophone(u"Gappy Microphone", [made](REFIID riid, void** ppv) {
    ComPtr<GappyToneSource> source = GappyToneSource::Create(kBuffers);
    if (!source) return E_OUTOFMEMORY;
    made->push_back(source);
    return source->QueryInterface(riid, ppv);
  });
  struct Case {
    bool set;
    double threshold;
    int buffers;  // of sound and silence behind the resampler
  };
  // Eight buffers of sound have seven gaps of 0.1 s between them. Thresholds of 0.05 s (the
  // default) and 0.08 s are below the gap, so silence fills them and 8 + 7 = 15 buffers arrive. A
  // threshold of 0.2 s is above it, so the 8 buffers of sound come alone.
  const Case cases[] = {{false, 0, 2 * kBuffers - 1}, {true, 0.2, kBuffers}, {true, 0.08, 2 * kBuffers - 1}};
  settings.videoEnabled = false;
  settings.audiodevice = u"Gappy Microphone";
  Archive();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    settings.muxOptions.gapThresholdSet = c.set;
    settings.muxOptions.gapThreshold = c.threshold;
    ASSERT_EQ(Prepare(), S_OK);
    ASSERT_TRUE(Find(u"Audio Filler"));
    const ComPtr<IBaseFilter> device = Find(u"AUDIO SOURCE");
    GappyToneSource* source = nullptr;
    // The factory may have made more than one source, so the one in the graph is picked by its
    // address. The cast is needed to compare the same base interface on both sides.
    for (const ComPtr<GappyToneSource>& candidate : *made)
      if (static_cast<IBaseFilter*>(candidate.get()) == device.get()) source = candidate.get();
    ASSERT_NE(source, nullptr);
    // The recorder must be in place after Prepare has built the tee and before Run, or the first
    // buffers would be missed.
    SampleRecorder* samples = RecordAudioTee();
    ASSERT_NE(samples, nullptr);
    ASSERT_EQ(Run(), S_OK);
    // The chain up to the tee delivers on the device's thread.
    EXPECT_TRUE(Within([&] { return source->Finished(); }));
    EXPECT_EQ(StopGraph(), S_OK);
    LONG bytes = 0;
    for (const RecordedTimes& sample : samples->Samples()) bytes += sample.length;
    // A quarter of a buffer allows for what the resampler holds back or adds, and is still far too
    // little to confuse 8 buffers with 15.
    EXPECT_NEAR(bytes, c.buffers * kBuffer, kBuffer / 4);
    // Lets go of this case's sources, so the next search looks only at those made for the next
    // case.
    made->clear();
  }
}

TEST(TimecodeFrameInterval, FramesAtTheFrameRateIn100ns) {
  // 15 x 10,000,000 / 29.97 = 5005005.005, so the fraction is dropped.
  EXPECT_EQ(VDCore::TimecodeFrameInterval(15, 29.97), 5005005);
  // The product is 2,550,000,000, more than a signed 32-bit value can hold, and the division by 30
  // then gives 85,000,000.
  EXPECT_EQ(VDCore::TimecodeFrameInterval(255, 30), 85000000);  // beyond 32 bits before the division
  EXPECT_EQ(VDCore::TimecodeFrameInterval(1, 25), 400000);
}

// The server list as the output manager gets it.
TEST(ServerList, StreamEntriesPerOutput) {
  CaptureSettings config;
  config.videoEnabled = true;
  config.videoinfo.videoCodec = 1;
  config.videoinfo.advanced.vp6.keyFrame = 4;
  config.videoinfo.outputs = {{700, 640, 480}, {300, 320, 240}};
  config.audioEnabled = true;
  config.audioBitrate = 64;
  // Names are matched to outputs by position. There are three names for two outputs, so "c" has
  // nothing to carry and is reported in a log line.
  config.servers = {{u"rtmp://127.0.0.1/live", u"Primary", u"user", {u"a", u"b?mode=1", u"c"}}};
  std::vector<std::u16string> lines;
  const auto log = [&lines](const std::u16string& line) { lines.push_back(line); };

  // The second argument holds the channel of each output, in the order of the outputs: 7 for the
  // 640 x 480 one and 8 for the 320 x 240 one.
  std::vector<publish::ServerEntry> servers = VDCore::MakeServerList(config, {7, 8}, log);
  ASSERT_EQ(servers.size(), 1u);
  EXPECT_EQ(servers[0].url, "rtmp://127.0.0.1/live");
  EXPECT_EQ(servers[0].role, "Primary");
  EXPECT_EQ(servers[0].userInfo, "user");
  ASSERT_EQ(servers[0].streams.size(), 2u);
  EXPECT_EQ(servers[0].streams[0].name, "a");
  EXPECT_EQ(servers[0].streams[0].channel, 7);
  // The setting is an index and not the interval itself: index 4 gives 5 here, and index 1 gives 2
  // for H.264 below.
  EXPECT_EQ(servers[0].streams[0].keyframeFrequency, 5);
  // The output's video rate plus the shared audio rate: 700 + 64 = 764, and 300 + 64 = 364 for the
  // second stream.
  EXPECT_EQ(servers[0].streams[0].totalDatarate, 764);
  EXPECT_EQ(servers[0].streams[1].name, "b?mode=1");
  EXPECT_EQ(servers[0].streams[1].channel, 8);
  EXPECT_EQ(servers[0].streams[1].totalDatarate, 364);
  EXPECT_EQ(lines, std::vector<std::u16string>{u"Stream name c of rtmp://127.0.0.1/live has no output; it is not published."});

  // An output without a channel publishes nothing either; H.264 takes its own key-frame index.
  config.videoinfo.videoCodec = 2;
  config.videoinfo.advanced.h264.keyFrame = 1;
  lines.clear();
  // Channel 0 means that the output has no channel, so "a" is dropped while "b?mode=1" keeps its
  // place with the second output. The two log lines are for "a" and "c".
  servers = VDCore::MakeServerList(config, {0, 8}, log);
  ASSERT_EQ(servers[0].streams.size(), 1u);
  EXPECT_EQ(servers[0].streams[0].name, "b?mode=1");
  EXPECT_EQ(servers[0].streams[0].keyframeFrequency, 2);
  EXPECT_EQ(lines.size(), 2u);

  // Audio only: one output, no key frames, the audio rate alone.
  config.videoEnabled = false;
  servers = VDCore::MakeServerList(config, {9}, log);
  ASSERT_EQ(servers[0].streams.size(), 1u);
  EXPECT_EQ(servers[0].streams[0].keyframeFrequency, 0);
  EXPECT_EQ(servers[0].streams[0].totalDatarate, 64);
  // Starts at 1 so that the check below proves the call writes 0 when it fails. Index 1 is out of
  // range because audio only has a single output, even though two video outputs are still
  // configured.
  DWORD total = 1;
  EXPECT_EQ(VDCore::GetStreamTotalBitrate(config, 1, &total), E_FAIL);
  EXPECT_EQ(total, 0u);
}

}  // namespace
}  // namespace lvtest
