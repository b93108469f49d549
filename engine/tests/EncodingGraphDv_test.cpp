// The encoding graph over the DV test device with the DV stand-ins: a camcorder for both media
// builds a graph of its own with the splitter's audio in the gap filler, the tape device's
// picture goes through the YV12 conversion behind the kept source, and a DV device that cannot
// be had ends the build with the code of its medium.
#include <gtest/gtest.h>

#include "engine/EncodingGraphEntries.h"
#include "engine/VendaroCore.h"
#include "engine/tests/DvGraphFixture.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "platform/dshow/tests/DShowTestKit.h"

namespace lvtest {
namespace {

using Snapshot = std::set<std::string>;

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

HRESULT NoDevice(REFCLSID, const std::u16string&, IBaseFilter** filter) {
  *filter = nullptr;
  return E_FAIL;
}

class EncodingGraphDvTest : public DvGraphTest {
 protected:
  EncodingGraphDvTest() {
    settings.videoinfo.videoCodec = 1;
    settings.videoinfo.outputs = {{500, 640, 480}, {300, 320, 240}};
    settings.audioCodec = 1;
    settings.audioBitrate = 128;
    settings.saveFileSettings.enabled = false;
    settings.streamingEnabled = false;
  }
  VDCore::VendaroCore& engine() { return *static_cast<VDCore::VendaroCore*>(core); }
};

// The camcorder delivers both media: the graph is built anew, its splitter feeds the decoder and
// the gap filler, and the encoder's chain converts to YV12.
TEST_F(EncodingGraphDvTest, ACamcorderForBothBuildsAGraphOfItsOwn) {
  ASSERT_EQ(Build().hr, S_OK);
  const ComPtr<IBaseFilter> sourceGraphCamcorder = Find(u"SOURCE");
  ASSERT_EQ(core->Prepare(), S_OK);
  const Snapshot topology = Topology();
  const Snapshot expected = {
      "SOURCE", "SPLITTER", "DV Video Decoder", "Video Tee", "YV12", "Input RGB", "Input Video Renderer",
      "FPS Controller Resize", "YV12 0001", "Resize", "FPS Controller Encoder", "VP62_PY8 Compressor",
      "Output Video Renderer", "Audio Filler", "Audio Resampler", "Audio Tee", "Audio Monitor", "Meter Render",
      "Meter Render Right", "Audio Encoder", "Audio Encoder Tee", "Mux", "Mux1",
      "SOURCE.1>SPLITTER.Input",
      "SPLITTER.DVVidOut0>DV Video Decoder.XForm In",
      "DV Video Decoder.XForm Out>Video Tee.Input",
      "Video Tee.Output1>YV12.Input",
      "YV12.Output>Input RGB.Input",
      "Input RGB.Output>Input Video Renderer.Input",
      "Video Tee.Output2>FPS Controller Resize.Input",
      "FPS Controller Resize.Output>YV12 0001.Input",
      "YV12 0001.Output>Resize.Input",
      "Resize.Output>FPS Controller Encoder.Input",
      "FPS Controller Encoder.Output>VP62_PY8 Compressor.Input",
      "VP62_PY8 Compressor.Output1>Mux.FLV4",
      "VP62_PY8 Compressor.Output2>Mux1.FLV4",
      "VP62_PY8 Compressor.Preview>Output Video Renderer.Input",
      "SPLITTER.AudOut00>Audio Filler.In",
      "Audio Filler.Output>Audio Resampler.In",
      "Audio Resampler.PCM>Audio Tee.Input",
      "Audio Tee.Output1>Audio Encoder.PCM",
      "Audio Tee.Output2>Audio Monitor.Input",
      "Audio Monitor.Channel 0>Meter Render.Input",
      "Audio Monitor.Channel 1>Meter Render Right.Input",
      "Audio Encoder.MP3>Audio Encoder Tee.Input",
      "Audio Encoder Tee.Output1>Mux.MP3",
      "Audio Encoder Tee.Output2>Mux1.MP3"};
  EXPECT_EQ(topology, expected) << Print(topology);
  EXPECT_NE(Find(u"SOURCE").get(), sourceGraphCamcorder.get());
  EXPECT_TRUE(EventsNamed(u"Error").empty());
  // Both media of the camcorder reach the multiplexers (an archive keeps the session going).
  const std::string folder = MakeTestFolder("lv_encoding_graph_dv");
  settings.saveFileSettings.enabled = true;
  settings.saveFileSettings.files = {Wide(folder + "/dv.flv"), Wide(folder + "/dv-small.flv")};
  ASSERT_EQ(Build().hr, S_OK);
  ASSERT_EQ(core->Prepare(), S_OK);
  ASSERT_EQ(Run(), S_OK);
  EXPECT_TRUE(Within([&] {
    return HasDisplayLine(u"Video Encoding Started ") && HasDisplayLine(u"Audio Encoding Started ");
  }));
  EXPECT_EQ(StopGraph(), S_OK);
}

// The tape device's picture is not DV to the probe: its source stays, and the chain converts it.
// For both media the tape device has no audio the encoder can take.
TEST_F(EncodingGraphDvTest, TheTapeDeviceKeepsItsSourceAndHasNoAudio) {
  settings.videoinfo.videodevice = kTapeDevice;
  settings.audiodevice = u"Test Tone";
  ASSERT_EQ(Build().hr, S_OK);
  const ComPtr<IBaseFilter> tape = Find(u"SOURCE");
  ASSERT_EQ(core->Prepare(), S_OK);
  EXPECT_EQ(Find(u"SOURCE").get(), tape.get());
  EXPECT_EQ(Differences(Topology(),
                        {"SOURCE.Capture>Video Tee.Input", "FPS Controller Resize.Output>YV12 0001.Input",
                         "YV12 0001.Output>Resize.Input", "VP62_PY8 Compressor.Output2>Mux1.FLV4",
                         "AUDIO SOURCE.Capture>Audio Filler.In", "Audio Encoder Tee.Output2>Mux1.MP3"},
                        {"dvSplit", "SPLITTER", "DV Video Decoder"}),
            "");

  settings.audiodevice = kTapeDevice;
  ASSERT_EQ(Build().hr, S_OK);
  sink.Clear();
  EXPECT_EQ(core->Prepare(), -121);
  ASSERT_EQ(EventsNamed(u"Error").size(), 1u);
  EXPECT_EQ(EventsNamed(u"Error")[0].text1, u"Audio format not supported.");
}

// A DV device that is listed but cannot be had ends the build with the code of the medium that
// needed it, with the failed call in the file log.
TEST_F(EncodingGraphDvTest, ADvDeviceThatCannotBeHadEndsTheBuild) {
  struct Case {
    bool videoEnabled;
    int result;
    std::u16string title;
    std::u16string line;
  };
  const Case cases[] = {
      {true, -114, u"Problem with video capture device.",
       u"Failed with error 80004005:FilterInstance(CLSID_VideoInputDeviceCategory, videodevice, &pFilterSource.p())"},
      {false, -115, u"Problem with audio capture device.",
       u"Failed with error 80004005:FilterInstance(CLSID_VideoInputDeviceCategory, audiodevice, &pFilterSource.p())"},
  };
  VDCore::EncodingGraphEntries entries;
  entries.filterInstance = NoDevice;
  engine().SetEncodingGraphEntries(entries);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    settings.videoEnabled = c.videoEnabled;
    ASSERT_EQ(Build().hr, S_OK);
    sink.Clear();
    EXPECT_EQ(core->Prepare(), c.result);
    const std::vector<RecordedEvent> errors = EventsNamed(u"Error");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text1, c.title);
    bool logged = false;
    for (const RecordedEvent& event : EventsNamed(u"FileLog")) logged |= event.text1.ends_with(c.line);
    EXPECT_TRUE(logged);
    EXPECT_EQ(Find(u"SPLITTER"), nullptr);
  }
}

// Without video the camcorder joins the new graph for its sound alone.
TEST_F(EncodingGraphDvTest, ACamcorderForSoundAloneIsAddedAsTheAudioSource) {
  settings.videoEnabled = false;
  ASSERT_EQ(Build().hr, S_OK);
  ASSERT_EQ(core->Prepare(), S_OK);
  const Snapshot topology = Topology();
  EXPECT_EQ(Differences(topology,
                        {"AUDIO SOURCE.1>SPLITTER.Input", "SPLITTER.AudOut00>Audio Filler.In",
                         "Audio Filler.Output>Audio Resampler.In", "Audio Encoder Tee.Output1>Mux.MP3"},
                        {"SOURCE", "DV Video Decoder", "Video Tee", "Mux1"}),
            "")
      << Print(topology);
}

}  // namespace
}  // namespace lvtest
