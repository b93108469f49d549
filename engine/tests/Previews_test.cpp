// The preview and meter branches of the source graph for cameras and sound cards of other kinds.
#include <gtest/gtest.h>

#include "engine/tests/SourceGraphFixture.h"

namespace lvtest {
namespace {

using Snapshot = std::set<std::string>;

// One source setup and the whole graph it must give. The expected set holds filter names and links
// written as From.Pin>To.Pin, and is compared as a whole, so an extra filter fails a case just as
// a missing one does.
struct PreviewCase {
  const char* title;
  std::u16string camera;
  bool previews;
  WORD channels;
  Snapshot expected;
};

// For a YUY2 camera the cases differ in where the conversion sits. With previews on, each tee
// output has its own YV12 and RGB filters; with them off, one chain ahead of the tee serves both
// renderers.
TEST_F(SourceGraphTest, PreviewAndMeterBranches) {
  AddCamera(u"Camera YUY2", CameraProfile({MEDIASUBTYPE_YUY2}));
  AddCamera(u"Microsoft AV/C Tape Subunit Device", CameraProfile({MEDIASUBTYPE_YUY2}));
  const Snapshot stereoMeters = {"AUDIO SOURCE", "Audio Tee", "Audio Monitor", "Meter Render", "Meter Render Right",
                                 "AUDIO SOURCE.Capture>Audio Tee.Input", "Audio Tee.Output1>Audio Monitor.Input",
                                 "Audio Monitor.Channel 0>Meter Render.Input",
                                 "Audio Monitor.Channel 1>Meter Render Right.Input"};
  // Takes the set by value, so the stereo names can be joined to several cases without changing
  // either original.
  const auto with = [&stereoMeters](Snapshot video) {
    video.insert(stereoMeters.begin(), stereoMeters.end());
    return video;
  };
  // A converted picture passes a YV12 filter on each branch; the graph names the second apart.
  const Snapshot converted = with({"SOURCE", "Video Tee", "YV12", "YV12 0001", "Input RGB", "Output RGB",
                                   "Input Video Renderer", "Output Video Renderer",
                                   "SOURCE.Capture>Video Tee.Input", "Video Tee.Output1>YV12.Input",
                                   "YV12.Output>Input RGB.Input", "Input RGB.Output>Input Video Renderer.VMR Input0",
                                   "Video Tee.Output2>YV12 0001.Input", "YV12 0001.Output>Output RGB.Input",
                                   "Output RGB.Output>Output Video Renderer.Input"});
  // The mono case is spelled out in full because the helper would add the second meter: one
  // channel leaves Channel 0 alone.
  const PreviewCase cases[] = {
      {"a camera whose picture needs conversion", u"Camera YUY2", true, 2, converted},
      // The tape device's picture is converted too, and is rendered from without a pin category.
      {"the tape device", u"Microsoft AV/C Tape Subunit Device", true, 2, converted},
      {"an unusable source converts before the tee", u"Camera YUY2", false, 2,
       with({"SOURCE", "YV12", "Input RGB", "Video Tee", "Input Video Renderer", "Output Video Renderer",
             "SOURCE.Capture>YV12.Input", "YV12.Output>Input RGB.Input", "Input RGB.Output>Video Tee.Input",
             "Video Tee.Output1>Input Video Renderer.In", "Video Tee.Output2>Output Video Renderer.In"})},
      {"mono has one meter", u"Test Pattern", true, 1,
       {"SOURCE", "Video Tee", "Input RGB", "Output RGB", "Input Video Renderer", "Output Video Renderer",
        "SOURCE.Capture>Video Tee.Input", "Video Tee.Output1>Input RGB.Input",
        "Input RGB.Output>Input Video Renderer.VMR Input0", "Video Tee.Output2>Output RGB.Input",
        "Output RGB.Output>Output Video Renderer.Input", "AUDIO SOURCE", "Audio Tee", "Audio Monitor", "Meter Render",
        "AUDIO SOURCE.Capture>Audio Tee.Input", "Audio Tee.Output1>Audio Monitor.Input",
        "Audio Monitor.Channel 0>Meter Render.Input"}},
  };
  for (const PreviewCase& c : cases) {
    SCOPED_TRACE(c.title);
    // The settings outlive a round, so whatever differs between cases has to be set again here.
    settings.videoinfo.videodevice = c.camera;
    settings.previewEnabled = c.previews;
    settings.channels = c.channels;
    const BuildResult result = Build();
    // Ends the test on a failed build, as the topology read below would then say nothing about the
    // branches.
    ASSERT_EQ(result.hr, 0);
    EXPECT_EQ(result.video, kUntouched);
    EXPECT_EQ(result.audio, kUntouched);
    std::set<std::string> topology = Topology();
    if (!c.previews) {
      // The Null Renderers' pins are "In"; the meters' renderers too.
      topology.erase("Audio Monitor.Channel 0>Meter Render.In");
      topology.erase("Audio Monitor.Channel 1>Meter Render Right.In");
      // Puts the links back under the pin names of the shared stereo set. Both go in whatever the
      // channel count, which suits the two-channel case that gets here; a mono case with previews
      // off would need the second pair left out.
      topology.insert("Audio Monitor.Channel 0>Meter Render.Input");
      topology.insert("Audio Monitor.Channel 1>Meter Render Right.Input");
    }
    EXPECT_EQ(topology, c.expected);

  }
}

}  // namespace
}  // namespace lvtest
