/*
 * Checks that a capture settings record starts out cleared, returns to that state on Reset, and
 * copies by value. Filled builds a record with values that differ from the defaults, and
 * ExpectDefaults states what a cleared record looks like. Using the same two helpers for
 * construction, reset and copying means that a new field should be added to both, or a Reset that
 * misses it goes unnoticed.
 */
#include "media/framework/CaptureSettings.h"

#include <gtest/gtest.h>

namespace {

// Each field that ExpectDefaults checks gets a non-default value here; otherwise the reset test
// couldn't tell a cleared field from one that was never touched.
CaptureSettings Filled() {
  CaptureSettings s;
  s.previewEnabled = true;
  s.videoEnabled = true;
  s.videoinfo.videodevice = u"Test Pattern [1]";
  s.videoinfo.frameRate = 29.97;
  s.videoinfo.outputs = {{200, 320, 240}, {400, 640, 480}};
  s.videoinfo.videoCodec = 2;
  s.videoinfo.advanced.h264 = {1, 3.1f, 4};
  s.videoinfo.timecodeinfo.enabled = true;
  s.videoinfo.timecodeinfo.deviceTimecode = true;
  s.videoinfo.crop = {true, 1, 2, 3, 4};
  s.videoinfo.deinterlace = true;
  s.audioEnabled = true;
  s.audiodevice = u"Test Tone";
  s.sampleRate = 44100;
  s.streamingEnabled = true;
  s.servers = {{u"rtmp://localhost/live", u"Primary", u"", {u"a", u"b"}}, {u"rtmp://other/live", u"Backup", u"", {}}};
  s.dvrEnabled = true;
  s.dvr.startNow = true;
  s.dvr.maxLen = -1;
  s.metadata = {{u"author", u"me"}};
  s.presetName = u"Custom";
  s.saveFileSettings.enabled = true;
  s.saveFileSettings.files = {u"sample.flv"};
  s.muxOptions.gapThresholdSet = true;
  s.muxOptions.gapThreshold = 0.5;
  return s;
}

void ExpectDefaults(const CaptureSettings& s) {
  EXPECT_FALSE(s.previewEnabled);
  EXPECT_FALSE(s.videoEnabled);
  EXPECT_FALSE(s.audioEnabled);
  EXPECT_TRUE(s.videoinfo.videodevice.empty());
  EXPECT_TRUE(s.audiodevice.empty());
  EXPECT_EQ(s.videoinfo.frameRate, 0.0);
  EXPECT_TRUE(s.videoinfo.outputs.empty());
  // Every word of the block has to be zero, so a partly cleared block fails as well.
  for (DWORD word : s.videoinfo.advanced.words) EXPECT_EQ(word, 0u);
  EXPECT_FALSE(s.videoinfo.timecodeinfo.enabled);
  EXPECT_FALSE(s.videoinfo.timecodeinfo.deviceTimecode);
  EXPECT_FALSE(s.videoinfo.crop.enabled);
  EXPECT_EQ(s.videoinfo.crop.right, 0);
  EXPECT_FALSE(s.videoinfo.deinterlace);
  EXPECT_EQ(s.sampleRate, 0);
  EXPECT_FALSE(s.streamingEnabled);
  EXPECT_TRUE(s.servers.empty());
  EXPECT_FALSE(s.dvrEnabled);
  EXPECT_FALSE(s.dvr.startNow);
  EXPECT_EQ(s.dvr.maxLen, 0);
  EXPECT_TRUE(s.metadata.empty());
  EXPECT_TRUE(s.presetName.empty());
  EXPECT_FALSE(s.saveFileSettings.enabled);
  EXPECT_TRUE(s.saveFileSettings.files.empty());
  EXPECT_FALSE(s.muxOptions.gapThresholdSet);
  EXPECT_EQ(s.muxOptions.gapThreshold, 0.0);
}

TEST(CaptureSettingsTest, ANewRecordHasEveryFlagClearAndEveryListEmpty) { ExpectDefaults(CaptureSettings()); }

TEST(CaptureSettingsTest, ResetReturnsAFilledRecordToTheDefaults) {
  CaptureSettings s = Filled();
  s.Reset();
  ExpectDefaults(s);
}

TEST(CaptureSettingsTest, ACopyKeepsItsOwnStringsAndLists) {
  const CaptureSettings original = Filled();
  CaptureSettings copy(original);
  EXPECT_TRUE(copy.videoEnabled);
  EXPECT_EQ(copy.videoinfo.advanced.h264.level, 3.1f);
  EXPECT_TRUE(copy.dvr.startNow);
  EXPECT_EQ(copy.muxOptions.gapThreshold, 0.5);

  copy.videoinfo.videodevice = u"Other";
  // The changes reach different depths: a list inside a list element, the length of a list, and a
  // string inside an element. A copy that shared storage at any of these levels would alter the
  // original, which is checked next.
  copy.servers.front().streamNames.push_back(u"c");
  copy.servers.pop_back();
  copy.metadata.clear();
  copy.saveFileSettings.files[0] = u"other.flv";
  EXPECT_EQ(original.videoinfo.videodevice, u"Test Pattern [1]");
  ASSERT_EQ(original.servers.size(), 2u);
  EXPECT_EQ(original.servers.front().streamNames.size(), 2u);
  EXPECT_EQ(original.metadata.size(), 1u);
  EXPECT_EQ(original.saveFileSettings.files[0], u"sample.flv");

  // Assignment into an existing record is separate from copy construction above, so it's checked
  // by itself, down to the second server and the second output size.
  CaptureSettings assigned;
  assigned = original;
  EXPECT_EQ(assigned.servers.back().role, u"Backup");
  EXPECT_EQ(assigned.videoinfo.outputs[1].width, 640);
}

TEST(CaptureSettingsTest, AssigningARecordToItselfLeavesItUnchanged) {
  CaptureSettings s = Filled();
  CaptureSettings& same = s;
  // Source and target are the same object, so an assignment that cleared its target before copying
  // would lose the strings and lists checked below.
  s = same;
  EXPECT_EQ(s.videoinfo.videodevice, u"Test Pattern [1]");
  EXPECT_EQ(s.servers.size(), 2u);
  EXPECT_TRUE(s.videoinfo.timecodeinfo.deviceTimecode);
}

}  // namespace
