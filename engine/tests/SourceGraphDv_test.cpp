// The source graph over the DV test device: the DV splitter and decoder chain with the DV
// stand-ins (topology and a running graph), the resolution the decoder is set to, the timecode
// reader of the Tidereel plug-in beside the program, and the chain without the stand-ins as the
// product has it.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/tests/DvGraphFixture.h"
#include "engine/tests/PreviewProbes.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/DvInterfaces.h"
#include "platform/dshow/tests/DShowTestKit.h"

namespace lvtest {
namespace {

using Snapshot = std::set<std::string>;

// A DV camcorder for both media, previews on.
const Snapshot kDvPreviews = {
    "SOURCE", "dvSplit", "DV Video Decoder", "Video Tee", "YV12", "YV12 0001", "Input RGB", "Input Video Renderer",
    "Output RGB", "Output Video Renderer", "Audio Resampler", "Audio Tee", "Audio Monitor", "Meter Render",
    "Meter Render Right",
    "SOURCE.1>dvSplit.Input",
    "dvSplit.DVVidOut0>DV Video Decoder.XForm In",
    "DV Video Decoder.XForm Out>Video Tee.Input",
    "Video Tee.Output1>YV12.Input",
    "YV12.Output>Input RGB.Input",
    "Input RGB.Output>Input Video Renderer.VMR Input0",
    "Video Tee.Output2>YV12 0001.Input",
    "YV12 0001.Output>Output RGB.Input",
    "Output RGB.Output>Output Video Renderer.Input",
    "dvSplit.AudOut00>Audio Resampler.In",
    "Audio Resampler.PCM>Audio Tee.Input",
    "Audio Tee.Output1>Audio Monitor.Input",
    "Audio Monitor.Channel 0>Meter Render.Input",
    "Audio Monitor.Channel 1>Meter Render Right.Input"};

using SourceGraphDvTest = DvGraphTest;

// The topology is compared as a whole set, so one extra filter or connection fails this test just
// as a missing one does. A medium that builds well writes nothing, which is why success reads as
// kUntouched and not as 0.
TEST_F(SourceGraphDvTest, OneCamcorderForBothRunsThroughTheSplitterAndDecoder) {
  const BuildResult result = Build();
  ASSERT_EQ(result.hr, 0);
  EXPECT_EQ(result.video, kUntouched);
  EXPECT_EQ(result.audio, kUntouched);
  EXPECT_EQ(Topology(), kDvPreviews);
  EXPECT_TRUE(EventsNamed(u"Error").empty());
  EXPECT_EQ(ConnectedWave(Find(u"Audio Tee"), u"Input"), (Wave{44100, 2}));

  // The recorder joins the graph as one more filter, "Recorder", so it has to come after the
  // topology check above, whose exact set has no place for it.
  SampleRecorder* samples = RecordAudioTee();
  ASSERT_NE(samples, nullptr);
  const std::vector<const char16_t*> renderers = {u"Input Video Renderer", u"Output Video Renderer",
                                                   u"Meter Render", u"Meter Render Right"};
  std::vector<ComPtr<FrameRecorder>> recorders = RecordRenderers(renderers);
  // Drops the events of the build, so that the list of names checked after the stop can hold just
  // the run and the stop.
  sink.Clear();
  ASSERT_EQ(Run(), S_OK);
  // Three pictures a renderer and three audio samples give the loops below at least two
  // neighbouring pairs to compare; with fewer than two they would pass without checking anything.
  EXPECT_TRUE(Within([&] { return EachHasFrames(recorders, 3) && samples->Samples().size() >= 3; }))
      << "a renderer received no pictures";
  EXPECT_EQ(StopGraph(), S_OK);
  StopRecordingRenderers(renderers);
  EXPECT_EQ(sink.Names(), (std::vector<std::u16string>{u"Graph.Run.Success", u"Graph.Stop.Success"}));

  // The recorders stand in the order of the renderers: 0 and 1 are the video previews, 2 and 3 the
  // meters.
  for (std::size_t preview = 0; preview < 2; ++preview) {
    const Picture picture = RendererPicture(Find(renderers[preview]));
    EXPECT_EQ(picture.width, 720);
    // A bitmap height may be negative for a top-down picture, so only its size is compared.
    EXPECT_EQ(std::labs(picture.height), 576);
    const std::vector<RecordedFrame> frames = recorders[preview]->Frames();
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i].start, frames[i - 1].start) << i;
    // The decoder's flat grey, as planar 4:2:0.
    ASSERT_EQ(frames.back().bytes.size(), std::size_t(720 * 576 * 3 / 2));
    // Row 288, column 360 is the middle of the picture. Its index, 207720, lies in the luma plane,
    // which takes the first 720 * 576 = 414720 of the 622080 bytes, so this reads brightness and
    // not colour.
    EXPECT_EQ(frames.back().bytes[720 * 288 + 360], 0x80);
  }
  // The camcorder's tone is at a quarter of full scale.
  for (std::size_t meter = 2; meter < 4; ++meter)
    EXPECT_TRUE(ShowsQuarterScale(RendererPicture(Find(renderers[meter])), recorders[meter]->Frames()))
        << "meter " << meter;
  // Each sample has to start exactly where the one before it stopped: behind the resampler the
  // audio runs on without a gap or an overlap. The recorder belongs to the graph, so it is read
  // before anything rebuilds or destroys that graph.
  const std::vector<RecordedTimes> received = samples->Samples();
  for (std::size_t i = 1; i < received.size(); ++i) EXPECT_EQ(received[i].start, received[i - 1].stop) << i;
}

// The device's tone stays at 32 kHz on the splitter's pin in both rounds, and only the type at the
// tee follows the settings. The two connections together show that the conversion happens between
// them.
TEST_F(SourceGraphDvTest, TheCamcordersAudioIsResampledToTheWantedRate) {
  DvTestSettings dv;
  dv.toneRate = 32000;
  AddDvCamera(u"DV Camcorder 32k", dv);
  // One name for both media is what takes the sound from the splitter's audio pin instead of from
  // an audio source of its own.
  settings.videoinfo.videodevice = settings.audiodevice = u"DV Camcorder 32k";
  // Both rates fit the 16-bit WORD, whose largest value is 65535.
  for (WORD rate : {44100, 22050}) {
    SCOPED_TRACE(rate);
    settings.sampleRate = rate;
    ASSERT_EQ(Build().audio, kUntouched);
    EXPECT_EQ(ConnectedWave(Find(u"dvSplit"), u"AudOut00"), (Wave{32000, 2}));
    EXPECT_EQ(ConnectedWave(Find(u"Audio Tee"), u"Input"), (Wave{rate, 2}));
  }
}

// The 15 are the filter names in kDvPreviews. The graph is still running when the engine is
// destroyed, so the splitter and decoder have to be let go in the middle of streaming.
TEST_F(SourceGraphDvTest, DestroyingTheEngineFreesTheStandInsWithTheGraph) {
  ASSERT_EQ(Build().hr, 0);
  ComPtr<FrameRecorder> frames = Record(Find(u"Input Video Renderer"));
  ASSERT_EQ(Run(), S_OK);
  // Two pictures at the renderer show that samples have passed through the whole video chain
  // before the teardown begins.
  EXPECT_TRUE(Within([&] { return frames->Frames().size() >= 2; }));
  ExpectDestroyFreesEveryFilter(15);
}

// The widths sit on the edges of the choice: 360 still gets the half resolution, while 361 is one
// too many for it and gets the full one, decoded 720 wide. A width of 0 gives the same result as
// 360.
TEST_F(SourceGraphDvTest, TheCaptureWidthChoosesTheDecodersResolution) {
  const struct {
    WORD width;
    int resolution;
    LONG decoded;
  } cases[] = {{88, DVRESOLUTION_DC, 88},         {180, DVRESOLUTION_QUARTER, 180}, {360, DVRESOLUTION_HALF, 360},
               {361, DVRESOLUTION_FULL, 720},     {0, DVRESOLUTION_HALF, 360}};
  settings.previewEnabled = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    settings.videoinfo.captureWidth = c.width;
    // Each build makes a new graph, so the decoder and its pin are looked up again in each round.
    // The graph is never run here: the connection alone fixes the decoded size.
    ASSERT_EQ(Build().video, kUntouched);
    ComPtr<IIPDVDec> decoder;
    ASSERT_EQ(Find(u"DV Video Decoder")->QueryInterface(IID_IIPDVDec, decoder.ppv()), S_OK);
    int resolution = 0;
    EXPECT_EQ(decoder->get_IPDisplay(&resolution), S_OK);
    EXPECT_EQ(resolution, c.resolution);
    ComPtr<IPin> out;
    ASSERT_EQ(Find(u"DV Video Decoder")->FindPin(u"XForm Out", &out.p()), S_OK);
    ryxcommon::DS::MediaType type;
    ASSERT_EQ(out->ConnectionMediaType(&type), S_OK);
    // The property read above shows only what the decoder was told. The width in the connected
    // type shows that the pins agreed on it too, for example 180 for the quarter resolution.
    EXPECT_EQ(ryxcommon::DS::GetBitmapInfoHeader(&type)->biWidth, c.decoded);
  }
}

// One row: two device names and what their build must give. The expected results hold kUntouched
// for a medium that succeeds. The present and absent entries are looked up in Topology(), so they
// may be filter names or whole "A.pin>B.pin" connections.
struct DvPathCase {
  const char* title;
  bool standIns;
  const char16_t* videodevice;
  const char16_t* audiodevice;
  int video;
  int audio;
  std::size_t errors;
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

// A medium that fails must leave the other one working where the two do not share the failed part.
// With a sound card, a missing splitter costs the video alone; with one camcorder for both, it
// costs both.
TEST_F(SourceGraphDvTest, DvAndTapePathsWithAndWithoutTheSystemsFilters) {
  const DvPathCase cases[] = {
      {"DV video with a sound card", true, kCamcorder, u"Test Tone", kUntouched, kUntouched, 0,
       {"dvSplit.DVVidOut0>DV Video Decoder.XForm In", "DV Video Decoder.XForm Out>Video Tee.Input",
        "AUDIO SOURCE.Capture>Audio Tee.Input"},
       {"Audio Resampler", "dvSplit.AudOut00>Audio Resampler.In"}},
      // The camcorder as an audio-only source needs a second output pin, which it does not have;
      // the preview of this path comes after the audio, so the camera stays without one.
      {"DV audio with another camera", true, kPalCamera, kCamcorder, kUntouched, -104, 1, {"SOURCE"},
       {"AUDIO SOURCE", "dvSplit", "Video Tee"}},
      // The tape device's picture is previewed behind the demultiplexer; no meters on this path.
      {"the tape device for both", true, kTapeDevice, kTapeDevice, kUntouched, kUntouched, 0,
       {"SOURCE.Capture>dvSplit.Input", "dvSplit.Output>Video Tee.Input"}, {"AUDIO SOURCE", "Audio Tee"}},
      // Without the system's DV Splitter one DV device fails both media with one report.
      {"no DV Splitter, one camcorder", false, kCamcorder, kCamcorder, -104, -104, 1, {},
       {"SOURCE", "dvSplit", "Audio Resampler"}},
      // Without the demultiplexer the tape device's audio fails, and its preview, which comes after
      // the demultiplexer, is not built.
      {"no tape demultiplexer", false, kTapeDevice, kTapeDevice, kUntouched, -121, 1, {"SOURCE"},
       {"dvSplit", "Video Tee", "AUDIO SOURCE"}},
      {"no DV Splitter, DV video with a sound card", false, kCamcorder, u"Test Tone", -104, kUntouched, 1,
       {"AUDIO SOURCE.Capture>Audio Tee.Input"}, {"SOURCE", "dvSplit"}},
  };
  for (const DvPathCase& c : cases) {
    SCOPED_TRACE(c.title);
    if (!c.standIns) standIns.reset();
    settings.videoinfo.videodevice = c.videodevice;
    settings.audiodevice = c.audiodevice;
    // The sink gathers events across builds, so it is emptied to make the error count that of this
    // row alone.
    sink.Clear();
    const BuildResult result = Build();
    // The build as a whole returns 0 even in the row where both media fail; a failure shows only
    // in the result of its medium and in the "Error" events.
    EXPECT_EQ(result.hr, 0);
    EXPECT_EQ(result.video, c.video);
    EXPECT_EQ(result.audio, c.audio);
    EXPECT_EQ(EventsNamed(u"Error").size(), c.errors);
    const Snapshot topology = Topology();
    for (const std::string& entry : c.present) EXPECT_EQ(topology.count(entry), 1u) << entry;
    for (const std::string& entry : c.absent) EXPECT_EQ(topology.count(entry), 0u) << entry;
  }
}

TEST_F(SourceGraphDvTest, TheTapeDevicesPictureIsPreviewedBehindTheDemultiplexer) {
  settings.videoinfo.videodevice = settings.audiodevice = kTapeDevice;
  // The audio result is checked because a missing demultiplexer shows up there, as -121, while the
  // video result stays untouched. In that case there would be no preview renderers to find below.
  ASSERT_EQ(Build().audio, kUntouched);
  const std::vector<const char16_t*> renderers = {u"Input Video Renderer", u"Output Video Renderer"};
  std::vector<ComPtr<FrameRecorder>> recorders = RecordRenderers(renderers);
  ASSERT_EQ(Run(), S_OK);
  EXPECT_TRUE(Within([&] { return EachHasFrames(recorders, 3); })) << "a preview received no pictures";
  EXPECT_EQ(StopGraph(), S_OK);
  StopRecordingRenderers(renderers);
  for (const char16_t* name : renderers) {
    const Picture picture = RendererPicture(Find(name));
    EXPECT_EQ(picture.width, 720);
    EXPECT_EQ(std::labs(picture.height), 576);
  }
}

struct TimecodeCase {
  const char* title;
  const char16_t* videodevice;
  bool wanted;
  bool attached;
  bool supported;  // and burn-in: the camcorder offers timecode display
  bool messageShown;
};

// The reader goes between the camera and the splitter, so attaching it replaces the direct
// connection. The three rows cover a reader in the chain, a device that is only asked what it can
// do, and a camera that cannot deliver timecode.
TEST_F(SourceGraphDvTest, TheTimecodeReaderStartsTheVideoChainWhenWanted) {
  const TimecodeCase cases[] = {
      {"wanted", kCamcorder, true, true, true, false},
      {"not wanted: only probed", kCamcorder, false, false, true, false},
      {"a camera without timecode", kPalCamera, true, false, false, true},
  };
  constexpr char16_t kNoPlugin[] =
      u"Either selected device is not capable of generating Timecode or DLL for selected device not found in "
      u"specified directory.";
  for (const TimecodeCase& c : cases) {
    SCOPED_TRACE(c.title);
    settings.videoinfo.videodevice = c.videodevice;
    settings.audiodevice = u"Test Tone";
    settings.videoinfo.timecodeinfo.enabled = c.wanted;
    // Set in all rows, so that the wish for timecode differs only in the enabled flag.
    settings.videoinfo.timecodeinfo.deviceTimecode = true;
    sink.Clear();
    const BuildResult result = Build();
    ASSERT_EQ(result.video, kUntouched);
    const Snapshot topology = Topology();
    EXPECT_EQ(topology.count("SOURCE.1>Timecode Reader.Input2"), c.attached ? 1u : 0u);
    EXPECT_EQ(topology.count("Timecode Reader.Output>dvSplit.Input"), c.attached ? 1u : 0u);
    // The condition groups as (attached or not supported) ? 0 : 1, so the direct connection is
    // expected in the middle row only. The first row has the reader in between, and the last has
    // no DV camera.
    EXPECT_EQ(topology.count("SOURCE.1>dvSplit.Input"), c.attached || !c.supported ? 0u : 1u);
    // Starts both flags at the opposite of what is expected, so a call that leaves them unwritten
    // fails the checks.
    bool capabilities[2] = {!c.supported, !c.supported};
    control->GetTimecodeCapabilities(capabilities);
    EXPECT_EQ(capabilities[0], c.supported);
    EXPECT_EQ(capabilities[1], c.supported);
    EXPECT_EQ(HasDisplayLine(kNoPlugin), c.messageShown);
    if (!c.attached) continue;
    // The previews run behind the reader.
    ComPtr<FrameRecorder> frames = Record(Find(u"Input Video Renderer"));
    ASSERT_EQ(Run(), S_OK);
    EXPECT_TRUE(Within([&] { return frames->Frames().size() >= 2; }));
    EXPECT_EQ(StopGraph(), S_OK);
    StopRecording(Find(u"Input Video Renderer"));
  }
}

}  // namespace
}  // namespace lvtest
