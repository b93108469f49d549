/*
 * Runs UsageReporter against a log of UT calls and compares, line by line, which calls it makes,
 * in what order and with which texts. The fixture directs the log and the configuration folder
 * into a test folder through environment variables, set before a test body makes its first UT
 * call. A test opts in, starts a session, sends reports and then reads the log through Calls,
 * which returns just the lines added since its previous read. Group and Join build the expected
 * lines in the log's tab-separated form.
 */
#include "vendarodlg/UsageReporter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "media/framework/testsupport/TestFolder.h"
#include "platform/vendor/Trackora.h"

namespace {

// The framework builds a new fixture for each test, so the read position starts at 0 together with
// a folder object of the test's own.
class UsageReporterTest : public testing::Test {
 protected:
  // The folder member is already constructed when this body runs, and it outlives the destructor's
  // body, so both variables name a live folder for the whole test.
  UsageReporterTest() {
    setenv("XDG_CONFIG_HOME", (folder.Path() / "config").c_str(), 1);
    setenv("TRACKORA_CALL_FILE", CallFile().c_str(), 1);
  }
  ~UsageReporterTest() override {
    unsetenv("TRACKORA_CALL_FILE");
    unsetenv("XDG_CONFIG_HOME");
  }
  std::string CallFile() const { return (folder.Path() / "calls.txt").string(); }

  // The calls since the last read, with the session handle written as H.
  std::vector<std::string> Calls(int handle) {
    // Reopens the log and counts from its first line each time; m_read says how many lines earlier
    // reads have returned. A log that can't be opened gives no lines.
    std::ifstream in(CallFile());
    std::vector<std::string> calls;
    int line = 0;
    for (std::string text; std::getline(in, text); ++line) {
      if (line < m_read) continue;
      // Tabs on both sides keep the match to a whole field: with handle 1, "UTSetOptIn\t1" stays
      // as it is, because no tab follows the 1. Only the first field after the call's name is
      // looked at, so an equal number further on, such as a group id, is kept.
      const std::string prefix = "\t" + std::to_string(handle) + "\t";
      const std::size_t tab = text.find('\t');
      if (handle != 0 && tab != std::string::npos && text.compare(tab, prefix.size(), prefix) == 0)
        text.replace(tab, prefix.size(), "\tH\t");
      // Here the handle ends the line, so the two-tab match above can't find it.
      if (handle != 0 && text == "UTCloseSession\t" + std::to_string(handle)) text = "UTCloseSession\tH";
      calls.push_back(text);
    }
    m_read = line;
    return calls;
  }

  // A reporter with an open session; the calls that opened it are read.
  int Start(UsageReporter& reporter) {
    // The answer has to be given before StartSession, which opens no session after an answer of 0.
    UTSetOptIn(1);
    reporter.StartSession();
    EXPECT_NE(reporter.Handle(), 0);
    Calls(reporter.Handle());
    return reporter.Handle();
  }

  lvtest::TestFolder folder;
  int m_read = 0;
};

// Expected lines of one group: the call that creates it, then one line for each key and value,
// which alternate in pairs. The id appears in the added lines alone; ids count from 1 within a
// session, in the order the groups are created.
std::vector<std::string> Group(const std::string& sub, int id, const std::vector<std::string>& pairs) {
  std::vector<std::string> calls = {"UTNewDataGroup\tH\tStart_Encoding\tEncoding_Settings\t" + sub + "\t0\t0"};
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 2)
    calls.push_back("UTAddToGroup\tH\t" + std::to_string(id) + "\t" + pairs[i] + "\t" + pairs[i + 1]);
  return calls;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Settings that fill all three groups; tests change single fields to leave a group or a value out.
// The device name has a non-ASCII letter, so that the conversion to UTF-8 shows in the log.
CaptureSettings Vp6Settings() {
  CaptureSettings settings;
  settings.videoEnabled = true;
  settings.videoinfo.videodevice = u"Cam\u00e9ra";
  settings.videoinfo.videoCodec = 1;
  settings.videoinfo.advanced.vp6 = {4, 2, 1, 3, 2};
  settings.videoinfo.frameRate = 29.97;
  settings.videoinfo.captureWidth = 640;
  settings.videoinfo.captureHeight = 480;
  settings.videoinfo.outputs = {{500, 320, 240}, {300, 160, 120}};
  settings.videoinfo.crop.enabled = true;
  settings.audioEnabled = true;
  settings.audiodevice = u"Mic";
  settings.audioCodec = 1;
  settings.channels = 2;
  settings.sampleRate = 44100;
  settings.audioBitrate = 64;
  settings.streamingEnabled = true;
  settings.videoinfo.autoAdjust.enabled = true;
  settings.saveFileSettings.enabled = true;
  settings.saveFileSettings.limitTime = true;
  return settings;
}

TEST_F(UsageReporterTest, Vp6SessionSendsTheThreeGroups) {
  UsageReporter reporter;
  UTSetOptIn(1);
  reporter.StartSession();
  // Kept now because CloseSession sets the reporter's handle to 0, while Calls still needs the
  // number to write H.
  const int handle = reporter.Handle();
  ASSERT_NE(handle, 0);
  reporter.LogEvent(u"ON_LAUNCH", u"LAUNCH_TYPE", u"GUI_MODE");
  reporter.ReportEncodingSettings(Vp6Settings());
  reporter.CloseSession();
  EXPECT_EQ(reporter.Handle(), 0);

  // The key frame value goes out one higher than it is stored (4 as 5), frame rates have six
  // decimals, and limitTime appears as OUTPUT_SAVEFILE_FILECHUNKING.
  const std::vector<std::string> expected = Join(
      {{"UTSetOptIn\t1", "UTStartSession\tLVQE\tLVQE\t3.1\t3.1.0.8703\tEn",
        "UTLogEvent\tH\tON_LAUNCH\tLAUNCH_TYPE\tGUI_MODE\t0\t0"},
       Group("Video_Settings", 1,
             {"VIDEO_DEVICE", "Cam\xc3\xa9ra", "VIDEO_FORMAT", "VP6", "VIDEO_FORMAT_VP6_KEYFRAMEFREQUENCY", "5",
              "VIDEO_FORMAT_VP6_QUALITY", "Good Quality - Good Framerate", "VIDEO_FORMAT_VP6_NOISEREDUCTION", "Slight",
              "VIDEO_FORMAT_VP6_DATARATEWINDOW", "Large", "VIDEO_FORMAT_VP6_CPUUSAGE", "Medium", "VIDEO_FRAMERATE",
              "29.970000", "VIDEO_INPUTSIZE", "640 x 480", "STREAM_COUNT", "2", "MBR_SETTING_0", "500_320x240",
              "MBR_SETTING_1", "300_160x120", "VIDEO_CROP", "true", "VIDEO_DEINTERLACE", "false", "VIDEO_TIMECODE",
              "false"}),
       Group("Audio_Settings", 2,
             {"AUDIO_DEVICE", "Mic", "AUDIO_FORMAT", "Mp3", "AUDIO_CHANNELS", "Stereo", "AUDIO_SAMPLERATE", "44100",
              "AUDIO_BITRATE", "64"}),
       Group("Output_Settings", 3,
             {"OUTPUT_STREAMING", "true", "OUTPUT_STREAMING_AUTOADJUST", "true", "OUTPUT_STREAMING_DVR", "false",
              "OUTPUT_SAVEFILE", "true", "OUTPUT_SAVEFILE_FILECHUNKING", "true"}),
       {"UTCloseSession\tH"}});
  EXPECT_EQ(Calls(handle), expected);
}

TEST_F(UsageReporterTest, H264SessionSendsLevelAndProfileWords) {
  // Profiles 1 and 2 have words, while 7 has none and sends an empty value. Levels are written
  // with six decimals, so 3.1f becomes 3.100000.
  const struct {
    BYTE profile;
    float level;
    const char* profileWord;
    const char* levelText;
  } cases[] = {{1, 3.1f, "H264_BASE_PROFILE", "3.100000"}, {2, 4.0f, "H264_MAIN_PROFILE", "4.000000"},
               {7, 1.3f, "", "1.300000"}};
  for (const auto& c : cases) {
    UsageReporter reporter;
    // Start also reads past whatever the previous round left in the log, and the new reporter's
    // group ids begin at 1 again.
    const int handle = Start(reporter);
    CaptureSettings settings;
    settings.videoEnabled = true;
    settings.videoinfo.videodevice = u"Test Pattern";
    settings.videoinfo.videoCodec = 2;
    settings.videoinfo.advanced.h264.profile = c.profile;
    settings.videoinfo.advanced.h264.level = c.level;
    settings.videoinfo.advanced.h264.keyFrame = 1;
    settings.videoinfo.frameRate = 25;
    settings.videoinfo.deinterlace = true;
    settings.videoinfo.timecodeinfo.enabled = true;
    reporter.ReportEncodingSettings(settings);
    // With audio off there is no audio group and the output group moves up to id 2. Streaming and
    // saving that are off send just their own flag, without the detail keys.
    const std::vector<std::string> expected = Join(
        {Group("Video_Settings", 1,
               {"VIDEO_DEVICE", "Test Pattern", "VIDEO_FORMAT", "H.264", "VIDEO_FORMAT_H264_PROFILE", c.profileWord,
                "VIDEO_FORMAT_H264_LEVEL", c.levelText, "VIDEO_FORMAT_H264_KEYFRAMEFREQUENCY", "2", "VIDEO_FRAMERATE",
                "25.000000", "VIDEO_INPUTSIZE", "0 x 0", "STREAM_COUNT", "0", "VIDEO_CROP", "false",
                "VIDEO_DEINTERLACE", "true", "VIDEO_TIMECODE", "true"}),
         Group("Output_Settings", 2, {"OUTPUT_STREAMING", "false", "OUTPUT_SAVEFILE", "false"})});
    EXPECT_EQ(Calls(handle), expected) << c.profileWord;
  }
}

TEST_F(UsageReporterTest, VideoOffSendsNoVideoGroupAndIndexesOutsideTheListsSendEmptyValues) {
  UsageReporter reporter;
  const int handle = Start(reporter);
  CaptureSettings settings = Vp6Settings();
  settings.videoEnabled = false;
  settings.audioCodec = 9;
  settings.channels = 0;
  reporter.ReportEncodingSettings(settings);
  std::vector<std::string> calls = Calls(handle);
  ASSERT_FALSE(calls.empty());
  // With video off, the audio group is the first one created and takes id 1.
  EXPECT_EQ(calls[0], "UTNewDataGroup\tH\tStart_Encoding\tEncoding_Settings\tAudio_Settings\t0\t0");
  // Contains compares whole lines, so the tab at the end proves that the key is sent with an empty
  // value.
  EXPECT_THAT(calls, testing::Contains("UTAddToGroup\tH\t1\tAUDIO_FORMAT\t"));
  EXPECT_THAT(calls, testing::Contains("UTAddToGroup\tH\t1\tAUDIO_CHANNELS\t"));

  settings = Vp6Settings();
  // The last four values lie outside their word lists. The first report used ids 1 and 2 for audio
  // and output, so this video group is number 3.
  settings.videoinfo.advanced.vp6 = {0, 5, 9, 200, 4};
  reporter.ReportEncodingSettings(settings);
  calls = Calls(handle);
  for (const char* key : {"VIDEO_FORMAT_VP6_QUALITY", "VIDEO_FORMAT_VP6_NOISEREDUCTION",
                          "VIDEO_FORMAT_VP6_DATARATEWINDOW", "VIDEO_FORMAT_VP6_CPUUSAGE"})
    EXPECT_THAT(calls, testing::Contains("UTAddToGroup\tH\t3\t" + std::string(key) + "\t")) << key;
}

TEST_F(UsageReporterTest, StatisticsGroupsCarryThePanelTexts) {
  UsageReporter reporter;
  const int handle = Start(reporter);
  // Default texts open no group at all, which is why the next report still gets id 1.
  reporter.ReportEncodingStatistics(StatisticsTexts{});
  EXPECT_THAT(Calls(handle), testing::IsEmpty());

  StatisticsTexts statistics;
  statistics.streamCount = 1;
  statistics.streams[0] = {u"0:01:02", u"498 Kbps", u"29.97", u"0", u"29.97", u"1"};
  statistics.audioTime = u"0:01:02";
  statistics.audioBitrate = u"64 Kbps";
  reporter.ReportEncodingStatistics(statistics);
  reporter.ReportPublishingStatistics({u"562 Kbps", u"0.25 Sec ", u"0", u"0 Kbps", u"0.00 Sec ", u"0"});
  const std::vector<std::string> expected = {
      "UTNewDataGroup\tH\tStop_Encoding\tSession_Statstics\tEncoding_Statstics\t0\t0",
      "UTAddToGroup\tH\t1\tSTREAM_1_AVG_ENC_VIDEO_TIME\t0:01:02",
      "UTAddToGroup\tH\t1\tSTREAM_1_AVG_ENC_VIDEO_BITRATE\t498 Kbps",
      "UTAddToGroup\tH\t1\tSTREAM_1_AVG_ENC_VIDEO_INPUT_FPS\t29.97",
      "UTAddToGroup\tH\t1\tSTREAM_1_AVG_ENC_VIDEO_INPUT_DROPS\t0",
      "UTAddToGroup\tH\t1\tSTREAM_1_AVG_ENC_VIDEO_OUTPUT_FPS\t29.97",
      "UTAddToGroup\tH\t1\tSTREAM_1_AVG_ENC_VIDEO_OUTPUT_DROPS\t1",
      "UTAddToGroup\tH\t1\tSTREAM_AVG_ENC_AUDIO_TIME\t0:01:02",
      "UTAddToGroup\tH\t1\tSTREAM_AVG_ENC_AUDIO_BITRATE\t64 Kbps",
      "UTNewDataGroup\tH\tStop_Encoding\tSession_Statstics\tPublishing_Statstics\t0\t0",
      "UTAddToGroup\tH\t2\tPRIMARY_SERVER_BANDWIDTH\t562 Kbps",
      "UTAddToGroup\tH\t2\tPRIMARY_SERVER_BUFFER\t0.25 Sec ",
      "UTAddToGroup\tH\t2\tPRIMARY_SERVER_FRAMEDROPS\t0",
      "UTAddToGroup\tH\t2\tBACKUP_SERVER_BANDWIDTH\t0 Kbps",
      "UTAddToGroup\tH\t2\tBACKUP_SERVER_BUFFER\t0.00 Sec ",
      "UTAddToGroup\tH\t2\tBACKUP_SERVER_FRAMEDROPS\t0"};
  EXPECT_EQ(Calls(handle), expected);

  // The count is limited to 10 streams: one line creates the group, 10 x 6 describe streams and 2
  // describe audio, 63 in all. The third line from the end is therefore stream 10's last, empty
  // because only streams[0] was filled.
  statistics.streamCount = 12;
  reporter.ReportEncodingStatistics(statistics);
  const std::vector<std::string> many = Calls(handle);
  EXPECT_EQ(many.size(), 1u + 10 * 6 + 2);
  EXPECT_EQ(many[many.size() - 3], "UTAddToGroup\tH\t3\tSTREAM_10_AVG_ENC_VIDEO_OUTPUT_DROPS\t");
}

TEST_F(UsageReporterTest, NoCallWithoutASession) {
  UTSetOptIn(0);
  {
    UsageReporter reporter;
    reporter.StartSession();
    EXPECT_EQ(reporter.Handle(), 0);
    // Reads past the opt-in answer and anything StartSession logged, so the final check sees later
    // calls only.
    Calls(0);
    EXPECT_EQ(reporter.NewGroup(u"a", u"b", u"c"), -1);
    reporter.AddToGroup(1, u"k", u"v");
    reporter.LogEvent(u"During_Encoding", u"DVR", u"DVR_Record");
    reporter.ReportEncodingSettings(Vp6Settings());
    reporter.ReportPublishingStatistics({});
    reporter.CloseSession();
  }
  // Read after the block ends, so that the reporter's destructor is covered too.
  EXPECT_THAT(Calls(0), testing::IsEmpty());
}

TEST_F(UsageReporterTest, OptInAnswerOutlivesTheProcess) {
  EXPECT_EQ(UTGetOptIn(), -1);
  for (int answer : {1, 0}) {
    // The answer is given in a child process, so the parent can learn it only from what was stored
    // outside the child's memory. The second round shows that 0 replaces a stored 1.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      UTSetOptIn(answer);
      // _exit runs no destructors or exit handlers, so the child's copies of the fixture and the
      // test framework clean up and print nothing.
      _exit(0);
    }
    int status = 0;
    // The parent must wait, or it could ask before the child has given its answer.
    waitpid(child, &status, 0);
    EXPECT_EQ(UTGetOptIn(), answer);
  }
}

TEST_F(UsageReporterTest, SecondStartKeepsTheOpenSession) {
  UsageReporter reporter;
  const int handle = Start(reporter);
  reporter.StartSession();
  EXPECT_EQ(reporter.Handle(), handle);
  EXPECT_THAT(Calls(handle), testing::IsEmpty());
}

}  // namespace
