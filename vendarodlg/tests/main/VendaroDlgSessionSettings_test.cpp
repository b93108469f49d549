// The engine's settings record from the panel: the groups under their conditions, and for one
// profile both programs load, the window's record equal to the console's field by field.
#include "platform/ui/CheckBox.h"
#include "profile/ProfileCodes.h"
#include "vendarocmd/VendaroCmd.h"
#include "vendarodlg/tests/main/SessionFixture.h"

namespace {

// The tests show a profile in the dialog, optionally switch controls, and let Built turn the
// panel's state into the record the engine would get. No session is started.
class VendaroDlgSessionSettingsTest : public VendaroDlgSessionTest {
 protected:
  CaptureSettings Built() {
    CaptureSettings settings;
    // A value no case expects: if the build left old contents in place, the last case below would
    // find 99 instead of the MP3 code.
    settings.audioCodec = 99;  // the record is reset first
    EXPECT_EQ(dialog->BuildSessionSettings(settings), 0);
    return settings;
  }
};

TEST_F(VendaroDlgSessionSettingsTest, EachGroupUnderItsCondition) {
  // Each row changes the landed profile, shows it and checks the resulting record. A fatal check
  // inside a row's function leaves that function alone, so the remaining rows still run.
  const struct {
    const char* what;
    std::function<void(EncodingProfile&)> change;
    std::function<void(const CaptureSettings&)> expect;
  } cases[] = {
      {"the backup URL alone gives one Backup entry", [](EncodingProfile& p) {
         // An empty primary URL adds no entry, so the backup becomes the first and sole server and
         // streaming is still on.
         p.rtmpUrl = u"";
         p.rtmpBackupUrl = u"rtmp://backup/live";
       },
       [](const CaptureSettings& c) {
         EXPECT_TRUE(c.streamingEnabled);
         ASSERT_EQ(c.servers.size(), 1u);
         EXPECT_EQ(c.servers.front().role, u"Backup");
         EXPECT_EQ(c.servers.front().url, u"rtmp://backup/live");
       }},
      {"both URLs as the panel holds them, primary first", [](EncodingProfile& p) {
         // Capitals and the closing slash must come through untouched, so the record holds the
         // address as typed.
         p.rtmpUrl = u"RTMP://Primary/live/";
         p.rtmpBackupUrl = u"rtmp://backup/live";
       },
       [](const CaptureSettings& c) {
         ASSERT_EQ(c.servers.size(), 2u);
         EXPECT_EQ(c.servers.front().role, u"Primary");
         EXPECT_EQ(c.servers.front().url, u"RTMP://Primary/live/");
         EXPECT_EQ(c.servers.back().role, u"Backup");
       }},
      {"auto-adjust without streaming is absent", [](EncodingProfile& p) {
         // The choice is on in the profile but needs streaming; without it the group is left off
         // and no server is listed.
         p.autoAdjustEnabled = true;
         p.rtmpEnabled = false;
       },
       [](const CaptureSettings& c) {
         EXPECT_FALSE(c.videoinfo.autoAdjust.enabled);
         EXPECT_FALSE(c.streamingEnabled);
         EXPECT_TRUE(c.servers.empty());
       }},
      {"auto-adjust with streaming", [](EncodingProfile& p) {
         p.autoAdjustEnabled = true;
         p.maxBufferSize = u"3";
         p.degradeQualityEnabled = true;
         p.minVideoBitrate = u"100";
       },
       [](const CaptureSettings& c) {
         EXPECT_TRUE(c.videoinfo.autoAdjust.enabled);
         EXPECT_EQ(c.videoinfo.autoAdjust.maxBuffer, 3);
         EXPECT_EQ(c.videoinfo.autoAdjust.minVideoBitrate, 100);
       }},
      {"1 hour 30 minutes give 5400 seconds", [](EncodingProfile& p) {
         p.limitByDurationEnabled = true;
         // The two texts are added up in seconds: 1 x 3600 + 30 x 60 = 5400. The size limit is
         // independent and stays at 0 with its flag off.
         p.limitHours = u"1";
         p.limitMinutes = u"30";
       },
       [](const CaptureSettings& c) {
         EXPECT_TRUE(c.saveFileSettings.enabled);
         EXPECT_TRUE(c.saveFileSettings.limitTime);
         EXPECT_EQ(c.saveFileSettings.maxTime, 5400u);
         EXPECT_FALSE(c.saveFileSettings.limitSize);
         EXPECT_EQ(c.saveFileSettings.maxFileSize, 0);
       }},
      {"a size limit without a duration limit", [](EncodingProfile& p) {
         p.limitBySizeEnabled = true;
         // The mirror of the case before: the size is set and the time stays 0.
         p.limitSize = u"250";
       },
       [](const CaptureSettings& c) {
         EXPECT_TRUE(c.saveFileSettings.limitSize);
         EXPECT_EQ(c.saveFileSettings.maxFileSize, 250);
         EXPECT_EQ(c.saveFileSettings.maxTime, 0u);
       }},
      {"no file and audio only", [](EncodingProfile& p) {
         // Switching video off empties the list of outputs, while the audio group is filled as
         // usual.
         p.fileEnabled = false;
         p.videoEnabled = false;
       },
       [](const CaptureSettings& c) {
         EXPECT_FALSE(c.saveFileSettings.enabled);
         EXPECT_FALSE(c.videoEnabled);
         EXPECT_TRUE(c.videoinfo.outputs.empty());
         EXPECT_TRUE(c.audioEnabled);
         EXPECT_EQ(c.audiodevice, u"Test Tone");
       }},
      {"H.264 with the level 1b", [](EncodingProfile& p) {
         p.videoFormat = kVideoFormatH264;
         // The profile's code 1 arrives in the record as 2, so the two numberings differ and the
         // value must be translated, not copied. The level, in contrast, passes through as 1.6,
         // the number used for 1b.
         p.h264Advanced.SetProfile(1);
         p.h264Advanced.SetLevel(1.6f);
         p.videoDataRates = {u"64"};
         p.outputSizes = {{u"176", u"144"}};
       },
       [](const CaptureSettings& c) {
         EXPECT_EQ(c.videoinfo.videoCodec, kVideoFormatH264);
         EXPECT_EQ(c.videoinfo.advanced.h264.profile, 2);
         EXPECT_FLOAT_EQ(c.videoinfo.advanced.h264.level, 1.6f);
       }},
      {"without a config.xml no filler, synchronisation or buffer control", {},
       [](const CaptureSettings& c) {
         EXPECT_FALSE(c.muxOptions.gapThresholdSet);
         EXPECT_EQ(c.muxOptions.muxFlags, 0);
         EXPECT_EQ(c.muxOptions.referenceMonth, 0u);
         EXPECT_EQ(c.muxOptions.rtmpBufferCheck, 0);
         EXPECT_EQ(c.muxOptions.maxRtmpBufferSize, 0u);
         EXPECT_TRUE(c.previewEnabled);
         EXPECT_EQ(c.audioCodec, kAudioFormatMp3);
       }},
  };
  for (const auto& c : cases) {
    // Names the failing row in the test output, as the checks themselves sit in shared table code.
    SCOPED_TRACE(c.what);
    // The last row has an empty function here, so Show has to accept one and take the profile
    // unchanged.
    Show(c.change);
    c.expect(Built());
  }
}

TEST_F(VendaroDlgSessionSettingsTest, RowsOneAndThreeGiveTwoStreamsInThatOrder) {
  Show([](EncodingProfile& p) {
    p.videoDataRates = {u"200", u"300", u"400"};
    p.outputSizes = {{u"320", u"240"}, {u"480", u"360"}, {u"640", u"480"}};
  });
  // Index 1 is the second row. The record must close the gap: 200 stays first and 400 moves up to
  // second place, together with its own width of 640.
  static_cast<CheckBox*>(PanelControl(tabsettings::kRowBox[1]))->SetCheck(0);
  const CaptureSettings c = Built();
  ASSERT_EQ(c.videoinfo.outputs.size(), 2u);
  EXPECT_EQ(c.videoinfo.outputs[0].bitrate, 200u);
  EXPECT_EQ(c.videoinfo.outputs[1].bitrate, 400u);
  EXPECT_EQ(c.videoinfo.outputs[1].width, 640);
}

TEST_F(VendaroDlgSessionSettingsTest, DvrAutoRecordAndReconnectCarryIntoTheRecordOnlyWhileStreaming) {
  Show([](EncodingProfile& p) {
    p.reconnectIntervalSet = true;
    // Empty attempts with an interval given still means reconnecting, with -1 for the number of
    // attempts.
    p.reconnectAttempts = u"";
    p.reconnectInterval = u"10";
  });
  // This box belongs to the dialog itself and not to the panel, hence Control and not
  // PanelControl.
  static_cast<CheckBox*>(Control(kOwnerDvrAutoRecordBox))->SetCheck(1);
  CaptureSettings c = Built();
  EXPECT_TRUE(c.reconnectEnabled);
  EXPECT_EQ(c.reconnectAttempts, -1);
  EXPECT_EQ(c.reconnectInterval, 10);
  EXPECT_TRUE(c.dvrEnabled);
  EXPECT_TRUE(c.dvr.startNow);
  EXPECT_FALSE(c.dvr.stopNow);
  EXPECT_EQ(c.dvr.startRec, -1);
  EXPECT_EQ(c.dvr.stopRec, -1);
  EXPECT_FALSE(c.dvr.append);
  // Just the streaming box changes; the recording box and the reconnect values stay as they were.
  // Both groups must then vanish from the record because they depend on streaming.
  static_cast<CheckBox*>(PanelControl(tabsettings::kStreamBox))->SetCheck(0);
  c = Built();
  EXPECT_FALSE(c.reconnectEnabled);
  EXPECT_FALSE(c.dvrEnabled);
}

// A profile with every group on, written by the console and loaded by both programs; its values
// are those the panel keeps (deinterlacing from 576 x 480 on, auto-adjust with one stream, an
// audio bit rate the format offers).
TEST_F(VendaroDlgSessionSettingsTest, TheWindowsRecordIsTheConsolesWhereBothFillAGroupAlike) {
  const std::u16string path = Utf8ToUtf16((folder.Path() / "both.xml").string());
  {
    CVendaroCmd writer(u"prog");
    ConsoleSettings& s = writer.Settings();
    // The defaults come before the values below, which would otherwise be overwritten.
    writer.SetDefaultSettings();
    s.videoEnabled = s.audioEnabled = true;
    s.videoDevice = u"Test Pattern";
    s.audioDevice = u"Test Tone";
    s.width = 640;
    s.height = 480;
    // One stream of bit rate 300 at 320 x 240, in that order.
    s.outputStreams = {{300, 320, 240}};
    s.frameRate = 15;
    s.timecodeEnabled = true;
    s.cropEnabled = true;
    s.cropLeft = 8;
    s.cropTop = 4;
    s.deinterlace = true;
    s.autoAdjustEnabled = true;
    s.maxBuffer = u"2";
    s.dropFrames = true;
    s.minVideoBitrate = u"100";
    s.audioBitrate = 96;
    s.sampleRate = 44100;
    s.channels = 2;
    s.reconnectEnabled = true;
    s.reconnectAttempts = 3;
    s.reconnectInterval = 7;
    s.primaryUrl = u"rtmp://127.0.0.1/live";
    s.backupUrl = u"rtmp://127.0.0.2/live";
    s.fileEnabled = true;
    s.limitBySize = true;
    s.sizeLimit = u"20";
    s.limitByDuration = true;
    s.durationHours = u"2";
    s.durationMinutes = u"15";
    s.metadata = {{u"title", u"both"}, {u"author", u"us"}};
    // Copies the settings into the profile, so it has to follow the last assignment and precede
    // the save.
    writer.SettingsToProfile();
    writer.Profile().SetPath(path);
    ASSERT_EQ(writer.Profile().SaveToFile(), S_OK);
  }
  // A new console object, so its values can come from the file and not from what the writer still
  // held in memory.
  CVendaroCmd console(u"prog");
  console.Profile().SetPath(path);
  std::u16string title;
  std::u16string message;
  ASSERT_TRUE(SUCCEEDED(console.Profile().LoadFromFile(title, message)));
  // The console goes from profile to settings and from settings to the record; both steps are
  // needed, in this order.
  console.ProfileToSettings();
  CaptureSettings expected;
  console.FillCaptureSettings(expected);

  std::u16string warnings;
  // The window takes a longer way: the file fills the profile, the profile the panel, and the
  // panel the controls. Built reads the result, so it comes after all three and after Settle.
  ASSERT_TRUE(SUCCEEDED(dialog->LoadProfile(path, warnings)));
  dialog->ProfileToPanel();
  dialog->ApplyProfileToUi();
  Settle();
  const CaptureSettings c = Built();
  // Guards against an empty success: two records that both lack a group would compare equal, so
  // these groups are first proved to be on.
  ASSERT_TRUE(expected.videoinfo.deinterlace && expected.videoinfo.autoAdjust.enabled &&
              expected.videoinfo.crop.enabled && expected.videoinfo.timecodeinfo.enabled &&
              expected.reconnectEnabled && expected.saveFileSettings.limitTime && expected.servers.size() == 2);

  // The window shows the previews; the console has none to show.
  EXPECT_TRUE(c.previewEnabled);
  EXPECT_FALSE(expected.previewEnabled);
  EXPECT_EQ(c.presetName, expected.presetName);
  const VideoInfo& v = c.videoinfo;
  const VideoInfo& e = expected.videoinfo;
  EXPECT_EQ(c.videoEnabled, expected.videoEnabled);
  EXPECT_EQ(v.videodevice, e.videodevice);
  EXPECT_DOUBLE_EQ(v.frameRate, e.frameRate);
  // Equal sizes are required before the loop, which uses one index for both lists.
  ASSERT_EQ(v.outputs.size(), e.outputs.size());
  for (std::size_t i = 0; i < v.outputs.size(); ++i) {
    EXPECT_EQ(v.outputs[i].bitrate, e.outputs[i].bitrate) << i;
    EXPECT_EQ(v.outputs[i].width, e.outputs[i].width) << i;
    EXPECT_EQ(v.outputs[i].height, e.outputs[i].height) << i;
  }
  EXPECT_EQ(v.videoCodec, e.videoCodec);
  EXPECT_EQ(v.captureWidth, e.captureWidth);
  EXPECT_EQ(v.captureHeight, e.captureHeight);
  EXPECT_EQ(v.crossbarInput, e.crossbarInput);
  // Compares the codec options as raw words, without going through the fields of one codec.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(v.advanced.words[i], e.advanced.words[i]) << i;
  EXPECT_EQ(v.timecodeinfo.enabled, e.timecodeinfo.enabled);
  EXPECT_EQ(v.timecodeinfo.systemTimecode, e.timecodeinfo.systemTimecode);
  EXPECT_EQ(v.timecodeinfo.frameInterval, e.timecodeinfo.frameInterval);
  EXPECT_EQ(v.timecodeinfo.deviceTimecode, e.timecodeinfo.deviceTimecode);
  EXPECT_EQ(v.timecodeinfo.burnIn, e.timecodeinfo.burnIn);
  EXPECT_EQ(v.timecodeinfo.vitcLine, e.timecodeinfo.vitcLine);
  EXPECT_EQ(v.timecodeinfo.burnInRow, e.timecodeinfo.burnInRow);
  EXPECT_EQ(v.timecodeinfo.burnInColumn, e.timecodeinfo.burnInColumn);
  EXPECT_EQ(v.crop.enabled, e.crop.enabled);
  EXPECT_EQ(v.crop.left, e.crop.left);
  EXPECT_EQ(v.crop.top, e.crop.top);
  EXPECT_EQ(v.crop.right, e.crop.right);
  EXPECT_EQ(v.crop.bottom, e.crop.bottom);
  EXPECT_EQ(v.deinterlace, e.deinterlace);
  EXPECT_EQ(v.autoAdjust.enabled, e.autoAdjust.enabled);
  EXPECT_EQ(v.autoAdjust.maxBuffer, e.autoAdjust.maxBuffer);
  EXPECT_EQ(v.autoAdjust.dropFrames, e.autoAdjust.dropFrames);
  EXPECT_EQ(v.autoAdjust.degradeQuality, e.autoAdjust.degradeQuality);
  EXPECT_EQ(v.autoAdjust.minVideoBitrate, e.autoAdjust.minVideoBitrate);
  EXPECT_EQ(v.autoAdjust.preserveQuality, e.autoAdjust.preserveQuality);
  EXPECT_EQ(c.audioEnabled, expected.audioEnabled);
  EXPECT_EQ(c.audiodevice, expected.audiodevice);
  EXPECT_EQ(c.audioCodec, expected.audioCodec);
  EXPECT_EQ(c.inputVolume, expected.inputVolume);
  EXPECT_EQ(c.channels, expected.channels);
  EXPECT_EQ(c.sampleRate, expected.sampleRate);
  EXPECT_EQ(c.audioBitrate, expected.audioBitrate);
  EXPECT_EQ(c.audioCrossbarInput, expected.audioCrossbarInput);
  EXPECT_EQ(c.streamingEnabled, expected.streamingEnabled);
  ASSERT_EQ(c.servers.size(), expected.servers.size());
  // Both iterators advance together and the loop tests the first alone; the fatal size check above
  // keeps the second in range.
  for (auto a = c.servers.cbegin(), b = expected.servers.cbegin(); a != c.servers.cend(); ++a, ++b) {
    EXPECT_EQ(a->url, b->url);
    EXPECT_EQ(a->role, b->role);
    EXPECT_EQ(a->text, b->text);
    EXPECT_EQ(a->streamNames, b->streamNames);
  }
  EXPECT_EQ(c.reconnectEnabled, expected.reconnectEnabled);
  EXPECT_EQ(c.reconnectAttempts, expected.reconnectAttempts);
  EXPECT_EQ(c.reconnectInterval, expected.reconnectInterval);
  EXPECT_EQ(c.dvrEnabled, expected.dvrEnabled);
  // The window takes the panel's map in its order, the console the profile's list in its own.
  const auto pairs = [](const std::vector<MetadataEntry>& entries) {
    std::map<std::u16string, std::u16string> map;
    for (const MetadataEntry& entry : entries) map[entry.key] = entry.value;
    return map;
  };
  EXPECT_EQ(c.metadata.size(), expected.metadata.size());
  EXPECT_EQ(pairs(c.metadata), pairs(expected.metadata));
  const SaveFileSettings& f = c.saveFileSettings;
  const SaveFileSettings& g = expected.saveFileSettings;
  EXPECT_EQ(f.enabled, g.enabled);
  EXPECT_EQ(f.limitSize, g.limitSize);
  EXPECT_EQ(f.maxFileSize, g.maxFileSize);
  EXPECT_EQ(f.limitTime, g.limitTime);
  // With 2 hours and 15 minutes written to the profile, both programs have to reach the same
  // total, 2 x 3600 + 15 x 60 = 8100 seconds by the rule checked in the table above.
  EXPECT_EQ(f.maxTime, g.maxTime);
  EXPECT_EQ(f.files, g.files);
  EXPECT_EQ(c.muxOptions.gapThresholdSet, expected.muxOptions.gapThresholdSet);
  EXPECT_EQ(c.muxOptions.muxFlags, expected.muxOptions.muxFlags);
  EXPECT_EQ(c.muxOptions.rtmpBufferCheck, expected.muxOptions.rtmpBufferCheck);
}

}  // namespace
