// The source graph over test devices: the live previews and meters of a running graph, the
// stages' failures, and a rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>

#include "engine/tests/PreviewProbes.h"
#include "engine/tests/SourceGraphFixture.h"
#include "media/filters/IAudioLevel.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/RendererInterfaces.h"
#include "platform/dshow/testsupport/FrameRecorder.h"
#include "platform/dshow/tests/DShowTestKit.h"

namespace lvtest {
namespace {

using Snapshot = std::set<std::string>;

// The I420 camera with previews on and a stereo device.
const Snapshot kLivePreviews = {
    "SOURCE", "Video Tee", "Input RGB", "Input Video Renderer", "Output RGB", "Output Video Renderer",
    "AUDIO SOURCE", "Audio Tee", "Audio Monitor", "Meter Render", "Meter Render Right",
    "SOURCE.Capture>Video Tee.Input",
    "Video Tee.Output1>Input RGB.Input",
    "Input RGB.Output>Input Video Renderer.VMR Input0",
    "Video Tee.Output2>Output RGB.Input",
    "Output RGB.Output>Output Video Renderer.Input",
    "AUDIO SOURCE.Capture>Audio Tee.Input",
    "Audio Tee.Output1>Audio Monitor.Input",
    "Audio Monitor.Channel 0>Meter Render.Input",
    "Audio Monitor.Channel 1>Meter Render Right.Input"};

// The components stand in this order whichever chroma plane comes first in the picture;
// PlanarPixelAt does the swapping.
struct Yuv {
  int y, u, v;
};

// A pixel of a planar 4:2:0 picture (YV12 or I420).
Yuv PlanarPixelAt(const Picture& picture, const std::vector<BYTE>& bytes, LONG x, LONG y) {
  const std::size_t w = std::size_t(picture.width), h = std::size_t(std::labs(picture.height));
  // Chroma has half the resolution both ways, so four pixels share one value. At width 640 the
  // pixel x = 5, y = 3 uses index 1 * 320 + 2 = 322 of each chroma plane.
  const std::size_t chroma = (y / 2) * (w / 2) + x / 2;
  // The chroma planes follow the luma. For 640x480 the first begins at byte 307200 and the second
  // 76800 bytes later, at 384000.
  const std::size_t first = w * h + chroma, second = w * h + (w / 2) * (h / 2) + chroma;
  // YV12 stores V before U and I420 stores U before V. Reading both the same way would swap the
  // two colour components in one of them.
  const bool yv12 = picture.subtype == MEDIASUBTYPE_YV12;
  return {bytes[std::size_t(y) * w + std::size_t(x)], bytes[yv12 ? second : first], bytes[yv12 ? first : second]};
}

// The eight 75 % bars of the test pattern.
constexpr Yuv kBars[8] = {{180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
                          {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128}};

// Which bars a row below the text boxes shows.
std::array<bool, 8> BarsOnRow(const Picture& picture, const std::vector<BYTE>& bytes) {
  std::array<bool, 8> found{};
  // Three quarters of the way down, row 360 of a picture 480 high.
  const LONG y = std::labs(picture.height) * 3 / 4;
  for (LONG x = 0; x < picture.width; ++x) {
    const Yuv pixel = PlanarPixelAt(picture, bytes, x, y);
    // Two steps either way leave room for rounding. The brightness values of the bars lie at least
    // 18 apart, so a pixel can match one bar at most; a pixel on a blurred edge between two bars
    // may match none and does no harm.
    for (int bar = 0; bar < 8; ++bar)
      if (std::abs(pixel.y - kBars[bar].y) <= 2 && std::abs(pixel.u - kBars[bar].u) <= 2 &&
          std::abs(pixel.v - kBars[bar].v) <= 2)
        found[std::size_t(bar)] = true;
  }
  // Tells only that a bar's colour occurs somewhere on the row, not where or how wide it is.
  return found;
}

// First checks the graph as built, then the look the build gave to the meters, and last what a
// short run delivers to the four renderers.
TEST_F(SourceGraphTest, LivePreviewsAndMetersOfTheBuiltInDevices) {
  const BuildResult result = Build();
  ASSERT_EQ(result.hr, 0);
  EXPECT_EQ(result.video, kUntouched);
  EXPECT_EQ(result.audio, kUntouched);
  EXPECT_EQ(Topology(), kLivePreviews);

  ComPtr<ryxds::IAudioLevel> level;
  ASSERT_EQ(Find(u"Audio Monitor")->QueryInterface(IID_IAudioLevel, level.ppv()), S_OK);
  for (int channel = 0; channel < 2; ++channel) {
    // The variables start at zero, while the expected flags, colours, segment and gap are all
    // different from zero, so a call that writes nothing cannot pass.
    int flags = 0, segment = 0;
    ryxds::MeterColour background = 0, zone1 = 0, zone2 = 0, zone3 = 0, gap = 0;
    EXPECT_EQ(level->GetMeterFlags(channel, &flags), S_OK);
    EXPECT_EQ(flags, 0x103);
    level->GetMeterColours(channel, &background, &zone1, &zone2, &zone3);
    EXPECT_EQ(std::vector<ryxds::MeterColour>({background, zone1, zone2, zone3}),
              std::vector<ryxds::MeterColour>({0x4A4A4A, 0x00B41C, 0x00C88C, 0x00E6BE}));
    level->GetSegments(channel, &segment, &gap);
    EXPECT_EQ(segment, 4);
    EXPECT_EQ(gap, 0x2D2D2Du);
  }

  const std::vector<const char16_t*> renderers = {u"Input Video Renderer", u"Output Video Renderer",
                                                   u"Meter Render", u"Meter Render Right"};
  // The recorders are put in place before the start, so they see the run from its beginning. They
  // receive the renderers' pictures and are not filters of the graph.
  std::vector<ComPtr<FrameRecorder>> recorders = RecordRenderers(renderers);
  sink.Clear();
  ASSERT_EQ(Run(), S_OK);
  // Ends as soon as each of the four has three pictures. A chain that stalls therefore shows up
  // here, with its message, and not as an index error further down.
  EXPECT_TRUE(Within([&] { return EachHasFrames(recorders, 3); })) << "a renderer received no pictures";
  EXPECT_EQ(StopGraph(), S_OK);
  StopRecordingRenderers(renderers);
  // The sink was emptied just before the start, so these two names in this order are all it may
  // list for the run and the stop.
  EXPECT_EQ(sink.Names(), (std::vector<std::u16string>{u"Graph.Run.Success", u"Graph.Stop.Success"}));

  for (std::size_t preview = 0; preview < 2; ++preview) {
    const Picture picture = RendererPicture(Find(renderers[preview]));
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(std::labs(picture.height), 480);
    const std::vector<RecordedFrame> frames = recorders[preview]->Frames();
    ASSERT_FALSE(frames.empty());
    for (std::size_t i = 1; i < frames.size(); ++i) {
      // The start time means something only when the sample carried one, so this is asserted
      // before the times are compared.
      ASSERT_TRUE(frames[i].timeValid);
      EXPECT_GT(frames[i].start, frames[i - 1].start) << "frame " << i;
    }
    // These are the two layouts that PlanarPixelAt can read; for a different one it would take
    // bytes from the wrong places.
    ASSERT_TRUE(picture.subtype == MEDIASUBTYPE_YV12 || picture.subtype == MEDIASUBTYPE_I420);
    // 460800 bytes: 307200 of luma and twice 76800 of chroma. The reads in PlanarPixelAt have no
    // bounds check, so the size has to be right before BarsOnRow runs.
    ASSERT_EQ(frames.back().bytes.size(), std::size_t(640 * 480 * 3 / 2));
    const std::array<bool, 8> bars = BarsOnRow(picture, frames.back().bytes);
    EXPECT_EQ(bars, (std::array<bool, 8>{true, true, true, true, true, true, true, true})) << "preview " << preview;
  }
  for (std::size_t meter = 2; meter < 4; ++meter)
    EXPECT_TRUE(ShowsQuarterScale(RendererPicture(Find(renderers[meter])), recorders[meter]->Frames()))
        << "meter " << meter;
}

// The 11 are the filter names in kLivePreviews, and the helper asserts that count before it
// destroys the engine.
TEST_F(SourceGraphTest, DestroyingTheRunningEngineFreesEveryFilterOfTheGraph) {
  ASSERT_EQ(Build().hr, 0);
  ComPtr<FrameRecorder> recorder = Record(Find(u"Meter Render"));
  ASSERT_EQ(Run(), S_OK);
  // Pictures at a meter mean that audio has come through the tee and the monitor, so the teardown
  // meets a graph that is really streaming.
  EXPECT_TRUE(Within([&] { return recorder->Frames().size() >= 2; }));
  // While samples flow, so that the engine's own teardown stops the running graph. A filter goes
  // with its pins and their allocators, which every sample still out holds.
  ExpectDestroyFreesEveryFilter(11);
}

// One row: a change to the normal settings and what the build must then report. The expected
// results hold kUntouched for a medium that succeeds or is switched off. The names are compared
// with Names(), which leaves connections out, so only filter names belong here.
struct StageCase {
  const char* title;
  std::function<void(CaptureSettings&)> change;
  bool reportErrors;
  int video;
  int audio;
  std::size_t errors;  // "Error" events
  std::vector<std::string> present;
  std::vector<std::string> absent;
  // Null when the row makes no claim about the display log.
  const char16_t* displayLine;
};

// Video and audio are built apart, and a failure in one leaves its code in that medium's result
// only. A missing device gives -114 for video and -115 for audio, an empty name -118 and -119. The
// build itself returns 0 in all rows.
TEST_F(SourceGraphTest, EachStageFailsOnItsOwnAndTheBuildGoesOn) {
  // Offers 48 kHz only, while the session asks for 44.1 kHz, so the row that uses it needs a
  // resampler to succeed.
  AddMicrophone(u"Microphone 48k", MicrophoneProfile({48000}, {2}));
  const StageCase cases[] = {
      {"missing video device", [](CaptureSettings& s) { s.videoinfo.videodevice = u"Gone Camera"; }, true, -114,
       kUntouched, 1, {"AUDIO SOURCE", "Audio Tee", "Meter Render"}, {"SOURCE", "Video Tee"}, nullptr},
      {"no video device name", [](CaptureSettings& s) { s.videoinfo.videodevice.clear(); }, true, -118, kUntouched, 1,
       {"AUDIO SOURCE"}, {"SOURCE"}, nullptr},
      {"errors not reported", [](CaptureSettings& s) { s.videoinfo.videodevice = u"Gone Camera"; }, false, -114,
       kUntouched, 0, {"AUDIO SOURCE"}, {"SOURCE"}, nullptr},
      {"audio from the video device, which has no sound",
       [](CaptureSettings& s) { s.audiodevice = s.videoinfo.videodevice; }, true, kUntouched, -121, 1,
       {"SOURCE", "Input Video Renderer"}, {"AUDIO SOURCE", "Audio Tee"}, nullptr},
      {"audio from a video device that failed",
       [](CaptureSettings& s) { s.audiodevice = s.videoinfo.videodevice = u"Gone Camera"; }, true, -114, -115, 2, {},
       {"SOURCE", "AUDIO SOURCE"}, nullptr},
      {"a rate the device cannot give", [](CaptureSettings& s) { s.audiodevice = u"Microphone 48k"; }, true,
       kUntouched, kUntouched, 0, {"AUDIO SOURCE", "Audio Resampler", "Audio Tee", "SOURCE"}, {},
       u"Audio source does not support the selected sample rate and/or channels. Re-sampling the audio to desired "
       u"setting."},
      {"missing audio device", [](CaptureSettings& s) { s.audiodevice = u"Gone Microphone"; }, true, kUntouched, -115,
       1, {"SOURCE", "Output Video Renderer"}, {"AUDIO SOURCE", "Audio Tee"}, nullptr},
      {"no audio device name", [](CaptureSettings& s) { s.audiodevice.clear(); }, true, kUntouched, -119, 1,
       {"SOURCE"}, {"AUDIO SOURCE"}, nullptr},
      {"tape device for audio without video",
       [](CaptureSettings& s) {
         // With the video off there is no video source that the audio could share, so choosing the
         // tape device for sound alone ends in -121 and leaves no filter behind.
         s.videoEnabled = false;
         s.audiodevice = u"Microsoft AV/C Tape Subunit Device";
       },
       true, kUntouched, -121, 1, {}, {"SOURCE", "dvSplit", "AUDIO SOURCE"}, nullptr},
      {"both media off",
       [](CaptureSettings& s) {
         // With both media off nothing is attempted: no source is added, neither result is written
         // and no error is raised.
         s.videoEnabled = false;
         s.audioEnabled = false;
       },
       true, kUntouched, kUntouched, 0, {}, {"SOURCE", "AUDIO SOURCE", "Video Tee", "Audio Tee"}, nullptr},
  };
  const CaptureSettings base = settings;
  for (const StageCase& c : cases) {
    SCOPED_TRACE(c.title);
    // Each row starts again from the untouched settings. Otherwise the missing camera of the first
    // row would still be missing in the later ones and spoil their video results.
    settings = base;
    c.change(settings);
    sink.Clear();
    const BuildResult result = Build(c.reportErrors);
    EXPECT_EQ(result.hr, 0);
    EXPECT_EQ(result.video, c.video);
    EXPECT_EQ(result.audio, c.audio);
    // Counts reports, not failed media: the same missing camera gives one event when errors are
    // reported and none when they are not, with -114 as the result both times.
    EXPECT_EQ(EventsNamed(u"Error").size(), c.errors);
    const std::vector<std::string> names = Names();
    for (const std::string& name : c.present) EXPECT_NE(std::count(names.begin(), names.end(), name), 0) << name;
    for (const std::string& name : c.absent) EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
    if (c.displayLine) {
      EXPECT_TRUE(HasDisplayLine(c.displayLine));
    }
  }
}

// Both devices are missing, so the build has a code to deliver for each medium and nowhere to put
// it.
TEST_F(SourceGraphTest, NullResultPointersAreLeftAlone) {
  settings.videoinfo.videodevice = u"Gone Camera";
  settings.audiodevice = u"Gone Microphone";
  // Build() passes two valid pointers whatever the test wants, so this test calls the engine
  // directly and has to hand over the settings itself.
  core->SetSettings(settings);
  EXPECT_EQ(core->BuildSourceGraph(true, nullptr, nullptr), 0);
  // The two reports show that both failures were really reached with the null pointers.
  EXPECT_EQ(EventsNamed(u"Error").size(), 2u);
}

// With the previews on, each branch behind the tee has its own converter. Here a single "Input
// RGB" stands before the tee and both branches take its output, so "Output RGB" is not in the set.
TEST_F(SourceGraphTest, PreviewsOffRenderIntoNullRenderersAfterConvertingBeforeTheTee) {
  settings.previewEnabled = false;
  ASSERT_EQ(Build().hr, 0);
  EXPECT_EQ(Topology(), (Snapshot{"SOURCE", "Input RGB", "Video Tee", "Input Video Renderer", "Output Video Renderer",
                                  "AUDIO SOURCE", "Audio Tee", "Audio Monitor", "Meter Render", "Meter Render Right",
                                  "SOURCE.Capture>Input RGB.Input", "Input RGB.Output>Video Tee.Input",
                                  "Video Tee.Output1>Input Video Renderer.In",
                                  "Video Tee.Output2>Output Video Renderer.In",
                                  "AUDIO SOURCE.Capture>Audio Tee.Input", "Audio Tee.Output1>Audio Monitor.Input",
                                  "Audio Monitor.Channel 0>Meter Render.In",
                                  "Audio Monitor.Channel 1>Meter Render Right.In"}));
  // The filters keep the names they have with previews on, so the topology's names alone cannot
  // tell the two kinds apart; the class has to be asked.
  for (const char16_t* name : {u"Input Video Renderer", u"Output Video Renderer", u"Meter Render", u"Meter Render Right"}) {
    CLSID clsid{};
    Find(name)->GetClassID(&clsid);
    EXPECT_EQ(clsid, CLSID_NullRenderer);
  }
  // The mixing renderer's probe refuses a Null Renderer.
  bool logged = false;
  // The expected text is the logged expression itself, so a change to its wording in the engine
  // has to be repeated here. The result gathers over the events because the line may be anywhere
  // among them.
  for (const RecordedEvent& event : EventsNamed(u"FileLog"))
    logged |= event.text1.find(u"pFilterVideoMixingRenderer->QueryInterface(&pVMRFilterConfig.p())") != std::u16string::npos;
  EXPECT_TRUE(logged);
}

// The second graph uses the same names as the first, so a lookup by name could not tell old
// filters from new. The test therefore holds on to the first graph and its filters before it
// builds again.
TEST_F(SourceGraphTest, ABuildTearsThePreviousGraphDown) {
  ASSERT_EQ(Build().hr, 0);
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(control->GetGraphBuilder(&graph), S_OK);
  // GetGraphBuilder's pointer is kept in a counted one, since the rebuild would otherwise leave
  // the test with a pointer to a graph that is gone.
  ComPtr<IGraphBuilder> firstGraph = graph;
  std::vector<ComPtr<IBaseFilter>> first = Filters();
  ASSERT_EQ(Build().hr, 0);
  EXPECT_EQ(Topology(), kLivePreviews);
  // The graph is let go before its filters: while it lives it may hold references to them, and
  // then the test's own would not be the last.
  EXPECT_TRUE(ReleaseLast(firstGraph)) << "the first graph outlived the rebuild";
  for (ComPtr<IBaseFilter>& kept : first) EXPECT_TRUE(ReleaseLast(kept)) << "a filter of the first graph outlived it";
}

// The reader starts before the graph runs and ends after it has stopped, so its calls overlap the
// start, the streaming and the stop. The second round repeats this on a rebuilt graph.
TEST_F(SourceGraphTest, StatisticsAreReadFromAnotherThreadWhileThePreviewsRun) {
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(Build().hr, 0);
    ComPtr<FrameRecorder> input = Record(Find(u"Input Video Renderer"));
    ComPtr<FrameRecorder> meter = Record(Find(u"Meter Render"));
    // Both are shared between the two threads, hence atomic: the test clears the flag, and the
    // reader counts the calls that returned S_OK.
    std::atomic<bool> running{true};
    std::atomic<int> reads{0};
    std::thread reader([&] {
      // Belongs to the reader thread alone, so the only contact between the threads lies inside
      // the engine.
      EncodingStatistics statistics;
      while (running) {
        if (control->GetStatistics(&statistics) == S_OK) ++reads;
        std::this_thread::yield();
      }
    });
    ASSERT_EQ(Run(), S_OK);
    EXPECT_TRUE(Within([&] { return input->Frames().size() >= 3 && !meter->Frames().empty(); }));
    EXPECT_EQ(StopGraph(), S_OK);
    running = false;
    // The thread uses locals of this round by reference, so it must have ended before they go out
    // of scope and before the next build replaces the graph.
    reader.join();
    // At least one read must have succeeded, or the test would have shown nothing about reading
    // during a run.
    EXPECT_GT(reads.load(), 0);
    StopRecording(Find(u"Input Video Renderer"));
    StopRecording(Find(u"Meter Render"));
  }
}

}  // namespace
}  // namespace lvtest
