/*
 * Checks how the engine fills in, keeps and uses settings when no graph has been set. The engine
 * is a plain member here, made without the factory and never initialised, so these calls need
 * neither its command thread nor COM set up by the test. GetDefaultSettings writes into the
 * caller's record, and SetSettings hands a record to the engine. The device calls then show what
 * is answered without a graph.
 */
#include <gtest/gtest.h>

#include "engine/VendaroCore.h"
#include "engine/tests/RecordingCoreSink.h"

namespace {

struct EngineSettings : ::testing::Test {
  lvtest::RecordingCoreSink sink;
  VDCore::VendaroCore engine{&sink};
};

TEST_F(EngineSettings, DefaultsOnAFreshRecord) {
  CaptureSettings settings;
  settings.videoinfo.advanced.h264.level = 3.1f;
  // Pins each default that a new installation starts from, so changing one in the engine means
  // changing it here too.
  ASSERT_EQ(engine.GetDefaultSettings(settings), S_OK);
  EXPECT_TRUE(settings.previewEnabled && settings.videoEnabled && settings.audioEnabled && settings.streamingEnabled);
  ASSERT_EQ(settings.videoinfo.outputs.size(), 1u);
  EXPECT_EQ(settings.videoinfo.outputs[0].bitrate, 200u);
  EXPECT_EQ(settings.videoinfo.outputs[0].width, 320);
  EXPECT_EQ(settings.videoinfo.outputs[0].height, 240);
  EXPECT_EQ(settings.videoinfo.videodevice, u"0");
  EXPECT_EQ(settings.videoinfo.frameRate, 15.0);
  EXPECT_EQ(settings.videoinfo.advanced.vp6.keyFrame, 4);
  EXPECT_EQ(settings.videoinfo.advanced.vp6.dataRateWindow, 2);
  EXPECT_EQ(settings.videoinfo.timecodeinfo.frameInterval, 15);
  EXPECT_EQ(settings.videoinfo.timecodeinfo.vitcLine, 16);
  EXPECT_EQ(settings.audiodevice, u"0");
  EXPECT_EQ(settings.inputVolume, 75);
  EXPECT_EQ(settings.sampleRate, 22050);
  EXPECT_EQ(settings.audioBitrate, 48);
  ASSERT_EQ(settings.servers.size(), 1u);
  EXPECT_EQ(settings.servers.front().url, u"rtmp://localhost/live");
  EXPECT_EQ(settings.servers.front().role, u"Primary");
  EXPECT_EQ(settings.servers.front().streamNames, std::vector<std::u16string>{u"livestream"});
  EXPECT_TRUE(settings.saveFileSettings.enabled);
  EXPECT_EQ(settings.saveFileSettings.files, std::vector<std::u16string>{u"sample.flv"});
}

// Calling it on a used record does not reset everything: outputs grow from 1 to 2, while servers
// and files are replaced and metadata is emptied. Callers who want a single output must start from
// a fresh record.
TEST_F(EngineSettings, DefaultsTwiceAppendAnOutputButReplaceTheLists) {
  CaptureSettings settings;
  settings.metadata.push_back({u"title", u"x"});
  engine.GetDefaultSettings(settings);
  engine.GetDefaultSettings(settings);
  EXPECT_EQ(settings.videoinfo.outputs.size(), 2u);
  EXPECT_EQ(settings.servers.size(), 1u);
  EXPECT_EQ(settings.saveFileSettings.files.size(), 1u);
  EXPECT_TRUE(settings.metadata.empty());
}

TEST_F(EngineSettings, TheEngineKeepsItsOwnCopy) {
  CaptureSettings settings;
  engine.GetDefaultSettings(settings);
  settings.audioEnabled = false;
  engine.SetSettings(settings);
  settings.audioEnabled = true;
  settings.servers.front().url = u"rtmp://127.0.0.1/other";
  // With audio off in the engine's copy, the audio source cannot be had whatever the caller
  // changed since.
  int volume = 5;
  EXPECT_EQ(engine.GetAudioVolume(&volume), E_FAIL);
  // A failed read leaves the caller's variable as it was.
  EXPECT_EQ(volume, 5);
}

TEST_F(EngineSettings, WithoutAGraphNoFilterOrBuilder) {
  // A marker address that is never followed; it shows that the failing call does not write its
  // output, not even null.
  IGraphBuilder* builder = reinterpret_cast<IGraphBuilder*>(1);
  EXPECT_EQ(engine.GetGraphBuilder(&builder), E_FAIL);
  EXPECT_EQ(builder, reinterpret_cast<IGraphBuilder*>(1));
  IBaseFilter* filter = nullptr;
  EXPECT_EQ(engine.GetVideoSourceFilter(&filter), E_FAIL);
  EXPECT_EQ(engine.GetAudioSourceFilter(&filter), E_FAIL);
  EXPECT_EQ(engine.FindFilter(u"SOURCE", &filter), E_FAIL);
  EXPECT_EQ(engine.SetAudioVolume(75), E_FAIL);
  // Both start as true, so the call has to clear them itself. Unlike the calls above it answers
  // S_OK without a graph and reports no capability.
  bool capabilities[2] = {true, true};
  EXPECT_EQ(engine.GetTimecodeCapabilities(capabilities), S_OK);
  EXPECT_FALSE(capabilities[0] || capabilities[1]);
}

}  // namespace
