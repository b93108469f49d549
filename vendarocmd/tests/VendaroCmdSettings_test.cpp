/*
 * Checks the console encoder's settings on their way between the profile, the command line and the
 * engine. ProfileToSettings fills the settings record from the profile, SettingsToProfile writes
 * it back, and FillCaptureSettings turns it into the structure the engine takes. The later tests
 * load a profile file together with command line options. Device names come from small functions
 * defined here, so no result depends on the capture hardware of the machine.
 */
#include <gtest/gtest.h>

#include <functional>

#include "media/framework/testsupport/TestFolder.h"
#include "platform/win32/WideString.h"
#include "profile/ProfileCodes.h"
#include "profile/tests/ProfileFixtures.h"
#include "vendarocmd/VendaroCmd.h"

namespace {

// Only index 0 exists, so a search by rising index ends at 1. The name is written even when the
// result is false, so a caller has to go by the result.
bool FirstCamera(int index, std::u16string& name) {
  name = u"Cam A";
  return index == 0;
}
bool FirstMicrophone(int index, std::u16string& name) {
  name = u"Mic A";
  return index == 0;
}
bool NoDevice(int, std::u16string&) { return false; }

// Both lookups switch together: either one camera and one microphone exist, or no device at all.
CaptureDeviceServices Devices(bool present) {
  CaptureDeviceServices devices;
  devices.videoDeviceName = present ? FirstCamera : NoDevice;
  devices.audioDeviceName = present ? FirstMicrophone : NoDevice;
  return devices;
}

TEST(ConsoleSettingsTest, DefaultsWithAndWithoutCaptureDevices) {
  for (bool present : {true, false}) {
    CVendaroCmd command(u"prog", Devices(present));
    command.SetDefaultSettings();
    const ConsoleSettings& s = command.Settings();
    // Without a device its side is switched off and its name stays empty, while the sizes, formats
    // and rates below are the same in both runs.
    EXPECT_EQ(s.videoEnabled, present);
    EXPECT_EQ(s.audioEnabled, present);
    EXPECT_EQ(s.videoDevice, present ? u"Cam A" : u"");
    EXPECT_EQ(s.audioDevice, present ? u"Mic A" : u"");
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 240);
    EXPECT_EQ(s.frameRate, 15.0);
    EXPECT_EQ(s.videoFormat, kVideoFormatVP6);
    EXPECT_EQ(s.outputStreams, (std::vector<ConsoleStreamSetting>{{200, 320, 240}}));
    // Compared with a newly built VP6AdvancedSettings instead of a number, so the test follows a
    // change of that class's default.
    EXPECT_EQ(s.vp6Advanced.GetKeyframeFrequency(), VP6AdvancedSettings().GetKeyframeFrequency());
    EXPECT_TRUE(!s.timecodeEnabled && s.systemTimecode && !s.deviceTimecode && !s.burnInTimecode);
    EXPECT_EQ(s.vitcLine, 16);
    EXPECT_EQ(s.timecodeFrameRate, 15);
    EXPECT_TRUE(!s.cropEnabled && !s.deinterlace && s.preserveAspect);
    EXPECT_EQ(s.audioFormat, kAudioFormatMp3);
    EXPECT_EQ(s.audioBitrate, 48);
    EXPECT_EQ(s.sampleRate, 22050);
    EXPECT_EQ(s.channels, 1);
    EXPECT_EQ(s.inputVolume, 75);
    EXPECT_FALSE(s.autoAdjustEnabled || s.restartEnabled || s.reconnectEnabled);
    EXPECT_TRUE(s.publishingEnabled);
    EXPECT_EQ(s.primaryUrl, u"rtmp://localhost/live");
    EXPECT_EQ(s.backupUrl, u"");
    EXPECT_EQ(s.streamName, u"livestream");
    EXPECT_TRUE(s.fileEnabled && !s.limitBySize && !s.limitByDuration);
    EXPECT_EQ(s.sizeLimit, u"10");
    EXPECT_EQ(s.durationHours, u"1");
    EXPECT_EQ(s.durationMinutes, u"0");
    EXPECT_EQ(s.outputPath, u"sample.flv");
    EXPECT_EQ(s.inputZoom, 100);
    EXPECT_EQ(s.outputZoom, 100);
    EXPECT_EQ(s.logLevel, 100);
    EXPECT_FALSE(s.logDirectory.empty());
  }
}

TEST(ConsoleSettingsTest, ReconnectVariants) {
  // An empty attempts text gives -1, which stands for no limit, and an empty interval gives 5.
  // Negative texts are raised to 0. With the flag set but both texts empty, reconnecting stays
  // off; with the flag clear, "4" and "7" are still read although it is off.
  const struct {
    bool set;
    const char16_t* attempts;
    const char16_t* interval;
    bool enabled;
    int expectedAttempts;
    int expectedInterval;
  } cases[] = {
      {true, u"", u"", false, -1, 5},  {true, u"", u"10", true, -1, 10}, {true, u"-3", u"-1", true, 0, 0},
      {true, u"4", u"", true, 4, 5},   {false, u"4", u"7", false, 4, 7},
  };
  for (const auto& c : cases) {
    CVendaroCmd command(u"prog", Devices(true));
    // Fills the whole profile first, so that the three reconnect fields set next are the only
    // difference between the cases.
    profiletest::FillEveryField(command.Profile());
    command.Profile().reconnectIntervalSet = c.set;
    command.Profile().reconnectAttempts = c.attempts;
    command.Profile().reconnectInterval = c.interval;
    command.ProfileToSettings();
    const ConsoleSettings& s = command.Settings();
    const std::string name = Utf16ToUtf8(c.attempts) + "/" + Utf16ToUtf8(c.interval);
    EXPECT_EQ(s.reconnectEnabled, c.enabled) << name;
    EXPECT_EQ(s.reconnectAttempts, c.expectedAttempts) << name;
    EXPECT_EQ(s.reconnectInterval, c.expectedInterval) << name;
  }
}

// The profile with the preview settings parked as loading parks them.
void LoadFullProfile(CVendaroCmd& command) {
  EncodingProfile& p = command.Profile();
  profiletest::FillEveryField(p);
  command.ProfileToSettings();
  ConsoleSettings& s = command.Settings();
  // ProfileToSettings is called directly here and not through LoadProfile, so the preview flags
  // and zooms are copied by hand. SettingsToProfile later writes the zooms back from these values.
  s.inputPreview = p.inputPreviewSet;
  s.outputPreview = p.outputPreviewSet;
  s.audioPreview = p.audioPreviewSet;
  s.inputZoom = ProfileInteger(p.inputZoom);
  s.outputZoom = ProfileInteger(p.outputZoom);
}

TEST(ConsoleSettingsTest, AProfileComesBackAsItWasButForItsTextForms) {
  CVendaroCmd command(u"prog", Devices(true));
  LoadFullProfile(command);
  command.SettingsToProfile();
  EncodingProfile expected;
  profiletest::FillEveryField(expected);
  // The zooms pass through integers on the way, so they come back as a number with a percent sign.
  // All other fields in the dump must match the filled profile exactly.
  expected.inputZoom = u"100%";
  expected.outputZoom = u"50%";
  EXPECT_EQ(profiletest::Dump(command.Profile()), profiletest::Dump(expected));
}

TEST(ConsoleSettingsTest, WrittenBackForms) {
  using Change = std::function<void(ConsoleSettings&)>;
  using Read = std::function<std::u16string(const EncodingProfile&)>;
  // Each row changes one setting and reads back the profile text it ends up in. Frame rates get
  // two decimals, so 29.976 becomes "29.98". A log level of 7 comes back as "100", so the profile
  // does not keep the exact level, while 0 stays "0". The stream row needs a filled profile with
  // at least two streams.
  const struct {
    const char* name;
    Change change;
    Read read;
    const char16_t* text;
  } cases[] = {
      {"no attempt limit", [](auto& s) { s.reconnectAttempts = -1; }, [](auto& p) { return p.reconnectAttempts; }, u""},
      {"attempts", [](auto& s) { s.reconnectAttempts = 3; }, [](auto& p) { return p.reconnectAttempts; }, u"3"},
      {"zoom", [](auto& s) { s.inputZoom = 150; }, [](auto& p) { return p.inputZoom; }, u"150%"},
      {"frame rate", [](auto& s) { s.frameRate = 25; }, [](auto& p) { return p.videoFrameRate; }, u"25.00"},
      {"frame rate rounded", [](auto& s) { s.frameRate = 29.976; }, [](auto& p) { return p.videoFrameRate; }, u"29.98"},
      {"log level", [](auto& s) { s.logLevel = 7; }, [](auto& p) { return p.logLevel; }, u"100"},
      {"log off", [](auto& s) { s.logLevel = 0; }, [](auto& p) { return p.logLevel; }, u"0"},
      {"timecode rate", [](auto& s) { s.timecodeFrameRate = 30; }, [](auto& p) { return p.timecodeFrameRate; }, u"30"},
      {"vitc line", [](auto& s) { s.vitcLine = 21; }, [](auto& p) { return p.vitcLine; }, u"21"},
      {"second stream", [](auto& s) { s.outputStreams[1] = {700, 720, 576}; },
       [](auto& p) { return p.videoDataRates[1] + u" " + p.outputSizes[1].width + u"x" + p.outputSizes[1].height; },
       u"700 720x576"},
  };
  for (const auto& c : cases) {
    // A new encoder for each row keeps one row's change out of the next.
    CVendaroCmd command(u"prog", Devices(true));
    LoadFullProfile(command);
    c.change(command.Settings());
    command.SettingsToProfile();
    EXPECT_EQ(c.read(command.Profile()), c.text) << c.name;
  }
  CVendaroCmd command(u"prog", Devices(true));
  LoadFullProfile(command);
  command.Settings().logLevel = 0;
  command.SettingsToProfile();
  // Level 0 also clears the profile's log flag. This is checked apart from the table because its
  // readers return texts, not flags.
  EXPECT_FALSE(command.Profile().logSet);
}

TEST(ConsoleSettingsTest, NumberTextsAndFrameRate) {
  // Decimals are cut off, not rounded, so "2.5" gives 2. A text that is empty or has letters after
  // the digits gives 0, so "12MB" does not count as 12.
  const struct {
    const char16_t* text;
    int value;
  } cases[] = {{u"100", 100}, {u"2.5", 2}, {u"-3", -3}, {u"", 0}, {u"12MB", 0}};
  for (const auto& c : cases) {
    CVendaroCmd command(u"prog", Devices(true));
    command.Settings().sizeLimit = c.text;
    EXPECT_EQ(command.GetFileSizeLimit(), c.value) << Utf16ToUtf8(c.text);
  }
  CVendaroCmd command(u"prog", Devices(true));
  command.Settings().durationHours = u"2";
  command.Settings().durationMinutes = u"45";
  // 2 hours and 45 minutes are 7200 + 2700 = 9900 seconds.
  EXPECT_EQ(command.GetDurationLimitSeconds(), 2 * 3600 + 45 * 60);
  command.UpdateFrameRate(u"29.97");
  EXPECT_DOUBLE_EQ(command.Settings().frameRate, 29.97);
  command.UpdateFrameRate(u"fast");
  // A text that is not a number sets the rate to 0; the earlier 29.97 is not kept.
  EXPECT_EQ(command.Settings().frameRate, 0);
}

TEST(ConsoleSettingsTest, NameTagsOfOneStream) {
  CVendaroCmd command(u"prog", Devices(true));
  command.SetDefaultSettings();
  ConsoleSettings& s = command.Settings();
  s.outputStreams = {{200, 320, 240}, {500, 640, 480}};
  // The stream index counts from 0 but %i counts from 1, so index 1 gives "2". %b adds the audio
  // bitrate to that of the stream: 500 + 48 = 548.
  EXPECT_EQ(command.ExpandNameTags(u"live_%F_%b_%i", 1), u"live_640x480_548_2");
  // A stream the record does not hold keeps its video tags.
  EXPECT_EQ(command.ExpandNameTags(u"live_%v_%a", 2), u"live_%v_48");
  s.videoEnabled = false;
  // Stream 0 exists, but with video off its tag stays as typed and the total is the audio's 48
  // alone. Capital letters work like small ones.
  EXPECT_EQ(command.ExpandNameTags(u"%V_%B", 0), u"%V_48");
}

// Starts from a fully filled profile with two video streams, a login for each server and a DVR
// start request, so that a test only has to change the settings it is about.
class CaptureSettingsTest : public testing::Test {
 protected:
  CaptureSettingsTest() : command(u"prog", Devices(true)) {
    LoadFullProfile(command);
    testing::internal::CaptureStdout();
    EXPECT_EQ(command.ParseCommandLine({u"prog", u"/ap", u"alice:pw", u"/ab", u"bob:pw", u"/dvrstart"}), S_OK);
    testing::internal::GetCapturedStdout();
    // Set directly, one entry per stream, so the tests can check that FillCaptureSettings hands
    // both lists on unchanged.
    command.Settings().streamNames = {u"cam_1", u"cam_2"};
    command.Settings().outputFiles = {u"/v/out_1.flv", u"/v/out_2.flv"};
  }
  CaptureSettings Filled() {
    CaptureSettings settings;
    // A leftover value that must not survive: with audio off the codec has to come out as 0.
    settings.audioCodec = 99;  // reset first
    // Reads the settings as they are at this moment, so a test can change one and call Filled
    // again to see the effect.
    command.FillCaptureSettings(settings);
    return settings;
  }
  CVendaroCmd command;
};

TEST_F(CaptureSettingsTest, VideoTimecodeCropAndAutoAdjust) {
  const CaptureSettings c = Filled();
  const VideoInfo& v = c.videoinfo;
  EXPECT_TRUE(c.videoEnabled);
  EXPECT_FALSE(c.previewEnabled);
  EXPECT_EQ(c.presetName, u"Custom");
  EXPECT_EQ(v.videodevice, command.Settings().videoDevice);
  EXPECT_DOUBLE_EQ(v.frameRate, 29.97);
  // ASSERT ends the test on a wrong count, because the lines below index the second output.
  ASSERT_EQ(v.outputs.size(), 2u);
  EXPECT_EQ(v.outputs[1].bitrate, 500u);
  EXPECT_EQ(v.outputs[1].width, 640);
  EXPECT_EQ(v.outputs[1].height, 480);
  EXPECT_EQ(v.videoCodec, 1);
  EXPECT_EQ(v.captureWidth, 640);
  EXPECT_EQ(v.captureHeight, 480);
  EXPECT_EQ(v.crossbarInput, 1);
  EXPECT_EQ(v.advanced.vp6.keyFrame, 9);
  EXPECT_EQ(v.advanced.vp6.noiseReduction, 1);
  EXPECT_EQ(v.advanced.vp6.dataRateWindow, 4);
  EXPECT_EQ(v.advanced.vp6.cpuUsage, 2);
  EXPECT_TRUE(v.timecodeinfo.enabled && v.timecodeinfo.deviceTimecode && v.timecodeinfo.burnIn);
  EXPECT_EQ(v.timecodeinfo.systemTimecode, 0);
  EXPECT_EQ(v.timecodeinfo.frameInterval, 15);
  EXPECT_EQ(v.timecodeinfo.vitcLine, 14);
  EXPECT_EQ(v.timecodeinfo.burnInRow, 2);
  EXPECT_EQ(v.timecodeinfo.burnInColumn, 1);
  EXPECT_TRUE(v.crop.enabled);
  // Packs the four sides into one number: left 8, top 4, right 6 and bottom 2 give 8 + 40 + 600 +
  // 2000 = 2648. The digits stay apart only while each side is below 10.
  EXPECT_EQ(v.crop.left + v.crop.top * 10 + v.crop.right * 100 + v.crop.bottom * 1000, 8 + 40 + 600 + 2000);
  EXPECT_TRUE(v.deinterlace);
  EXPECT_TRUE(v.autoAdjust.enabled && !v.autoAdjust.dropFrames && v.autoAdjust.degradeQuality &&
              v.autoAdjust.preserveQuality);
  EXPECT_EQ(v.autoAdjust.maxBuffer, 5);
  EXPECT_EQ(v.autoAdjust.minVideoBitrate, 100);

  // Auto adjust itself is still switched on in the settings; turning publishing off is enough to
  // keep it from the engine.
  command.Settings().publishingEnabled = false;
  EXPECT_FALSE(Filled().videoinfo.autoAdjust.enabled);
}

TEST_F(CaptureSettingsTest, H264Profiles) {
  const struct {
    int profile;
    BYTE engineProfile;
  } cases[] = {{0, 1}, {1, 2}, {2, 3}};
  // The engine numbers its profiles from 1 and the settings from 0, so each value goes up by one.
  // Level and keyframe frequency pass through unchanged.
  for (const auto& c : cases) {
    ConsoleSettings& s = command.Settings();
    s.videoFormat = kVideoFormatH264;
    s.h264Advanced.SetProfile(c.profile);
    s.h264Advanced.SetLevel(1.6f);
    s.h264Advanced.SetKeyframeFrequency(4);
    const CaptureSettings settings = Filled();
    EXPECT_EQ(settings.videoinfo.advanced.h264.profile, c.engineProfile) << c.profile;
    EXPECT_FLOAT_EQ(settings.videoinfo.advanced.h264.level, 1.6f);
    EXPECT_EQ(settings.videoinfo.advanced.h264.keyFrame, 4);
  }
}

TEST_F(CaptureSettingsTest, AudioPublishingDvrAndFiles) {
  const CaptureSettings c = Filled();
  EXPECT_TRUE(c.audioEnabled);
  EXPECT_EQ(c.audiodevice, command.Settings().audioDevice);
  EXPECT_EQ(c.audioCodec, 3);
  EXPECT_EQ(c.inputVolume, 75);
  EXPECT_EQ(c.channels, 2);
  EXPECT_EQ(c.sampleRate, 44100);
  EXPECT_EQ(c.audioBitrate, 96);
  EXPECT_EQ(c.audioCrossbarInput, 0);

  EXPECT_TRUE(c.streamingEnabled);
  // Stops before front() and back(), which are undefined on an empty list.
  ASSERT_EQ(c.servers.size(), 2u);
  const ServerSettings& primary = c.servers.front();
  const ServerSettings& backup = c.servers.back();
  EXPECT_EQ(primary.role, u"Primary");
  EXPECT_EQ(primary.url, u"rtmp://primary.example/live");
  // The /ap login belongs to the primary server and the /ab login to the backup; swapping them
  // would show here.
  EXPECT_EQ(primary.text, u"alice:pw");
  EXPECT_EQ(backup.role, u"Backup");
  EXPECT_EQ(backup.url, u"rtmp://backup.example/live");
  EXPECT_EQ(backup.text, u"bob:pw");
  EXPECT_EQ(primary.streamNames, (std::vector<std::u16string>{u"cam_1", u"cam_2"}));
  EXPECT_TRUE(c.reconnectEnabled);
  EXPECT_EQ(c.reconnectAttempts, 5);
  EXPECT_EQ(c.reconnectInterval, 10);
  // /dvrstart asks only for the start: stop and append stay off, and the values below keep their
  // neutral -1 and 0.
  EXPECT_TRUE(c.dvrEnabled && c.dvr.startNow && !c.dvr.stopNow && !c.dvr.append);
  EXPECT_EQ(c.dvr.startRec, -1);
  EXPECT_EQ(c.dvr.stopRec, -1);
  EXPECT_EQ(c.dvr.begOffset + c.dvr.endOffset + c.dvr.maxLen, 0);

  ASSERT_EQ(c.metadata.size(), 3u);
  EXPECT_EQ(c.metadata[1].key, u"copyright");
  EXPECT_TRUE(c.saveFileSettings.enabled && c.saveFileSettings.limitSize && c.saveFileSettings.limitTime);
  EXPECT_EQ(c.saveFileSettings.maxFileSize, 100);
  // The hours and minutes of the profile arrive as one number of seconds, 9900.
  EXPECT_EQ(c.saveFileSettings.maxTime, 2u * 3600 + 45 * 60);
  EXPECT_EQ(c.saveFileSettings.files, command.Settings().outputFiles);
}

TEST_F(CaptureSettingsTest, GroupsThatAreOffStayEmpty) {
  ConsoleSettings& s = command.Settings();
  s.videoEnabled = s.audioEnabled = s.timecodeEnabled = s.cropEnabled = s.deinterlace = false;
  s.publishingEnabled = s.fileEnabled = false;
  const CaptureSettings c = Filled();
  // The DVR request and the reconnect setting were not touched above. They come out false because
  // both depend on publishing, which is off.
  EXPECT_FALSE(c.videoEnabled || c.audioEnabled || c.streamingEnabled || c.dvrEnabled || c.reconnectEnabled);
  EXPECT_FALSE(c.videoinfo.timecodeinfo.enabled || c.videoinfo.crop.enabled || c.videoinfo.deinterlace);
  EXPECT_FALSE(c.saveFileSettings.enabled);
  EXPECT_EQ(c.audioCodec, 0);
  EXPECT_TRUE(c.servers.empty() && c.videoinfo.outputs.empty());

  // Without their options the servers carry no authentication and no DVR request is made.
  CVendaroCmd plain(u"prog", Devices(true));
  LoadFullProfile(plain);
  CaptureSettings settings;
  plain.FillCaptureSettings(settings);
  // The profile alone leaves publishing on, so a first server exists to look at.
  EXPECT_EQ(settings.servers.front().text, u"");
  EXPECT_FALSE(settings.dvrEnabled);
}

// Loading a profile file as a run does, with the command line's options.
class LoadProfileTest : public testing::Test {
 protected:
  // Parses the options without running Initialize, for tests that call LoadProfile themselves. The
  // returned reference ends with the next call, which replaces the encoder.
  CVendaroCmd& Command(std::vector<std::u16string> arguments) {
    command = std::make_unique<CVendaroCmd>(u"prog", Devices(false));
    testing::internal::CaptureStdout();
    EXPECT_EQ(command->ParseCommandLine(arguments), S_OK);
    testing::internal::GetCapturedStdout();
    return *command;
  }
  // Needs command to be set beforehand. The captured text is kept in output so that a failed start
  // can show it.
  HRESULT Initialize(const std::vector<std::u16string>& arguments) {
    testing::internal::CaptureStdout();
    const HRESULT result = command->Initialize(arguments);
    output = testing::internal::GetCapturedStdout();
    return result;
  }
  lvtest::TestFolder folder;
  // The literals are joined at compile time, so PROFILE_DIR has to be a quoted string from the
  // build.
  const std::u16string profile = Utf8ToUtf16(PROFILE_DIR "/full_profile.utf16le.xml");
  // Uses folder, which therefore has to be declared above it: members are initialised in the order
  // of declaration.
  const std::u16string log = Utf8ToUtf16((folder.Path() / "run.log").string());
  std::unique_ptr<CVendaroCmd> command;
  std::string output;
};

TEST_F(LoadProfileTest, TheCommandLinesIntervalAndTheParkedPreview) {
  CVendaroCmd& c = Command({u"prog", u"/t", u"2:03:04", u"/d"});
  std::u16string warnings;
  c.LoadProfile(profile, warnings);
  const EncodingProfile& p = c.Profile();
  EXPECT_TRUE(p.restartIntervalSet);
  // The option reads as days:hours:minutes and replaces the profile's own interval. The values are
  // stored as plain numbers, so "03" becomes "3".
  EXPECT_EQ(p.restartDays + u" " + p.restartHours + u" " + p.restartMinutes, u"2 3 4");
  // Loading clears the preview flags in the profile and keeps the wish in the settings, as the
  // next check shows.
  EXPECT_FALSE(p.inputPreviewSet || p.outputPreviewSet || p.audioPreviewSet);
  EXPECT_TRUE(c.Settings().inputPreview && c.Settings().outputPreview);
  EXPECT_EQ(c.Settings().inputZoom, 100);
  EXPECT_EQ(c.Settings().outputZoom, 50);
  // No device of the profile's exists here: repairing says so, numbered.
  EXPECT_TRUE(warnings.starts_with(u"Profile Warnings : 1. ")) << Utf16ToUtf8(warnings);
  // Finding a second number shows that at least two warnings were collected, each starting on a
  // line of its own.
  EXPECT_NE(warnings.find(u"\r\n2. "), std::u16string::npos);
}

TEST_F(LoadProfileTest, TheRestartInterval) {
  // The profile's interval is 1440 + 120 + 30 = 1590 minutes. An option replaces all of it, so
  // "0:0:7" means 7 minutes and not a change to the profile's minutes, and "0:0:0" turns
  // restarting off.
  const struct {
    std::vector<std::u16string> options;
    bool restart;
    unsigned minutes;
  } cases[] = {
      {{}, true, 1440 + 2 * 60 + 30},  // the profile's 1 day 2 hours 30 minutes
      {{u"/t", u"0:0:7"}, true, 7},
      {{u"/t", u"0:0:0"}, false, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::u16string> arguments{u"prog", u"/p", profile, u"/l", log, u"/d"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    // Built without Command because Initialize is given the complete arguments itself.
    command = std::make_unique<CVendaroCmd>(u"prog", Devices(false));
    ASSERT_EQ(Initialize(arguments), S_OK) << output;
    EXPECT_EQ(command->RestartEnabled(), c.restart) << c.minutes;
    EXPECT_EQ(command->RestartMinutes(), c.minutes);
  }
}

}  // namespace
