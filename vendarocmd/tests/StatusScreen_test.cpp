// The state line, the settings summary's variants and the usage report at the stop, with the
// scripted engine.
#include <cstdlib>
#include <functional>

#include "platform/vendor/Trackora.h"
#include "profile/ProfileCodes.h"
#include "vendarocmd/tests/SessionFixture.h"

namespace {

using sessiontest::ConsoleSession;

// Two different loopback addresses, so that the states of the two servers can be told apart. They
// are narrow strings for the engine's state calls and are converted for the settings.
constexpr char kPrimary[] = "rtmp://127.0.0.1/live";
constexpr char kBackup[] = "rtmp://127.0.0.2/live";

// The line is put together from file and server states. Servers in the same state share one
// phrase, "Streaming to Primary and Backup", while servers in different states get a phrase each,
// joined by "and". With nothing to report the line is a bare line end.
TEST(StatusScreenTest, TheStateLine) {
  const struct {
    const char* what;
    // As the rows name them, file state 1 is recording and 2 is not, stream state 0 is publishing,
    // and server state 1 is connected and 2 reconnecting. Being connected alone adds nothing to
    // the line.
    std::function<void(FakeVendaroCore&, ConsoleSettings&)> setUp;
    std::u16string line;
  } cases[] = {
      {"nothing to report", [](FakeVendaroCore&, ConsoleSettings&) {}, u"\n"},
      {"recording", [](FakeVendaroCore& e, ConsoleSettings& s) { e.SetFileState(s.outputFiles[0], 1); },
       u"Encoding to file...\n"},
      {"a file that does not record", [](FakeVendaroCore& e, ConsoleSettings& s) { e.SetFileState(s.outputFiles[0], 2); },
       u"\n"},
      {"publishing to both",
       [](FakeVendaroCore& e, ConsoleSettings&) {
         e.SetStreamState(kPrimary, "live", 0);
         e.SetStreamState(kBackup, "live", 0);
       },
       u"Streaming to Primary and Backup...\n"},
      {"recording and publishing to both",
       [](FakeVendaroCore& e, ConsoleSettings& s) {
         e.SetFileState(s.outputFiles[0], 1);
         e.SetStreamState(kPrimary, "live", 0);
         e.SetStreamState(kBackup, "live", 0);
       },
       u"Encoding to file and Streaming to Primary and Backup...\n"},
      {"the backup reconnecting",
       [](FakeVendaroCore& e, ConsoleSettings&) {
         e.SetStreamState(kPrimary, "live", 0);
         e.SetServerState(kBackup, 2);
       },
       u"Streaming to Primary and Attempting to reconnect to Backup...\n"},
      {"both reconnecting",
       [](FakeVendaroCore& e, ConsoleSettings&) {
         e.SetServerState(kPrimary, 2);
         e.SetServerState(kBackup, 2);
       },
       u"Attempting to reconnect to Primary and Backup...\n"},
      {"only the backup publishing", [](FakeVendaroCore& e, ConsoleSettings&) { e.SetStreamState(kBackup, "live", 0); },
       u"Streaming to Backup...\n"},
      {"no backup",
       [](FakeVendaroCore& e, ConsoleSettings& s) {
         // The backup is removed from the settings after the session started with it. Its stream
         // is still scripted as publishing, yet the line leaves it out, so the settings decide
         // which servers are named.
         s.backupUrl.clear();
         e.SetServerState(kPrimary, 2);
         e.SetStreamState(kBackup, "live", 0);
       },
       u"Attempting to reconnect to Primary...\n"},
      {"connected but not publishing", [](FakeVendaroCore& e, ConsoleSettings&) { e.SetServerState(kPrimary, 1); },
       u"\n"},
  };
  for (const auto& c : cases) {
    ConsoleSession run;
    ConsoleSettings& s = run.command->Settings();
    s.primaryUrl = Utf8ToUtf16(kPrimary);
    s.backupUrl = Utf8ToUtf16(kBackup);
    // The name has to match the "live" that the rows script, as stream states are kept by server
    // and stream name.
    s.streamName = u"live";
    ASSERT_EQ(run.command->StartCommandThread(), S_OK) << c.what;
    // Unlike the start checks, the function runs after the start: it reads outputFiles[0] and sets
    // the states that a running engine would report.
    c.setUp(run.engine, s);
    EXPECT_EQ(run.command->BuildStateLine(), c.line) << c.what;
  }
}

// The summary is printed from the settings alone, without a start, so it shows them as entered:
// the output file is still sample.flv, with no folder before it. Timecode counts as enabled only
// with a device source; with system timecode alone the line says Disabled.
TEST(StatusScreenTest, TheSettingsSummaryVariants) {
  const struct {
    const char* what;
    std::function<void(ConsoleSettings&)> setUp;
    const char* part;
  } cases[] = {
      {"one stream", [](ConsoleSettings&) {},
       "\tOutput Size : 320x240; \r\n\tBit rate    : 200 Kbps; \r\n\tFrame Rate  : 15.00 fps\r\n\tCrop        : "
       "Disabled\r\n\tTimecode    : Disabled\r\n\tDeinterlace : Disabled\r\n"},
      {"one stream's names", [](ConsoleSettings&) {},
       "\tStream Name : livestream\r\n\r\nSave to File :-\r\n\tOutput file : sample.flv\r\n"},
      {"a list of names for more streams than it holds",
       [](ConsoleSettings& s) {
         // Three streams with two names would be refused at the start, but the summary has to cope
         // with them: it prints a line for each stream and leaves the third name blank.
         s.outputStreams = {{200, 320, 240}, {100, 160, 120}, {50, 80, 60}};
         s.streamName = u"a;b";
       },
       "\tStream Names: a\r\n\t            : b\r\n\t            : \r\n"},
      {"timecode with burn-in",
       [](ConsoleSettings& s) { s.timecodeEnabled = s.deviceTimecode = s.burnInTimecode = true; },
       "\tTimecode    : Enabled  Burn Timecode Enabled\r\n"},
      {"timecode from the system only", [](ConsoleSettings& s) { s.timecodeEnabled = true; },
       "\tTimecode    : Disabled\r\n"},
      {"H.264", [](ConsoleSettings& s) { s.videoFormat = kVideoFormatH264; }, "\tFormat      : H.264\r\n"},
      {"HE-AAC in parametric stereo",
       [](ConsoleSettings& s) {
         s.audioFormat = kAudioFormatHeAac;
         // The value 3 stands for parametric stereo and 2, in the next case, for plain stereo.
         s.channels = 3;
       },
       "\tFormat      : HE-AAC Parametric Stereo\r\n"},
      {"AAC in stereo",
       [](ConsoleSettings& s) {
         s.audioFormat = kAudioFormatAac;
         s.channels = 2;
       },
       "\tFormat      : AAC Stereo\r\n"},
      {"no video",
       [](ConsoleSettings& s) {
         s.videoEnabled = false;
         // Without video there is a single stream, so only the first of the two names is printed,
         // and under the singular heading.
         s.streamName = u"first;second";
       },
       "Stream to Orbanth :-\r\n\tOBQ URL     : rtmp://localhost/live\r\n\tBackup URL  : \r\n\tStream Name: first\r\n"
       "\r\nSave to File :-\r\n\tOutput file : sample.flv\r\n"},
  };
  for (const auto& c : cases) {
    ConsoleSession run;
    c.setUp(run.command->Settings());
    run.command->PrintSettings();
    const std::string output = run.Output();
    EXPECT_NE(output.find(c.part), std::string::npos) << c.what << "\n" << output;
    // With video on, the heading has to stand at the start of a line: the first "\nVideo" plus one
    // is the position of its V. If both searches failed, npos + 1 would wrap to 0 and differ from
    // npos, so a missing heading fails too. With video off it must not appear at all.
    EXPECT_EQ(output.find("Video Settings"), run.command->Settings().videoEnabled ? output.find("\nVideo") + 1
                                                                                   : std::string::npos)
        << c.what;
  }
}

// Trackora's calls of a session that ends on an engine event after one refresh.
std::string UsageCalls(int optIn) {
  ConsoleSession run;
  const std::filesystem::path calls = run.folder.Path() / "calls.txt";
  // The calls go to a file in the session's own folder. The variable is set before the start, so
  // that the launch event is caught as well.
  setenv("TRACKORA_CALL_FILE", calls.c_str(), 1);
  UTSetOptIn(optIn);
  EncodingStatistics statistics;
  statistics.streamCount = 1;
  // Times are in milliseconds: 3725000 is 3725 seconds, reported as 1:02:05, and the audio's
  // 3726000 is 1:02:06. The other figures differ from each other, so a swapped pair would show in
  // the report.
  statistics.average[0] = {3725000, 202, 14.7, 2, 14.27, 4, 3726000, 51};
  run.engine.SetStatistics(statistics);
  publish::StatisticsTable servers;
  servers["rtmp://localhost/live"].serverState = 1;
  // The rate of 31250 is in bytes per second and is reported in kilobits: 31250 * 8 / 1000 = 250.
  // The 1.5 is the buffer and the 4 the dropped frames.
  servers["rtmp://localhost/live"].streams["livestream"] = {0, 1.5, 0, 0, 31250, 4};
  run.engine.SetConnectionStates(servers);
  // EXPECT, since gtest's ASSERT macros can't be used in a function that returns a value.
  EXPECT_EQ(run.command->StartCommandThread(), S_OK);
  // The refresh is posted before the event, because the event ends the session.
  run.command->PostCommand(CVendaroCmd::kPoll);
  run.engine.Raise({u"DShowEvent", u"Graph.Stopped.NoOutput"}, true);
  run.WaitForEnd();
  unsetenv("TRACKORA_CALL_FILE");
  // The file is read after the session's end, when the closing call is in it, and before run goes
  // out of scope together with its folder.
  return lvtest::ReadWholeFile(calls);
}

TEST(StatusScreenTest, TheUsageReportAtTheStop) {
  const std::string calls = UsageCalls(1);
  // Each line is matched up to its line end, so a value of 2 can't be satisfied by 202. No state
  // was scripted for a backup server, and its figures are still reported, as 0, 0.00 and 0.
  for (const char* line : {"UTLogEvent\t1\tON_LAUNCH\tLAUNCH_TYPE\tCMD_MODE\t0\t0\n",
                           "UTNewDataGroup\t1\tStart_Encoding\tEncoding_Settings\tVideo_Settings\t",
                           "\tSTREAM_1_AVG_ENC_VIDEO_TIME\t1:02:05\n", "\tSTREAM_1_AVG_ENC_VIDEO_BITRATE\t202\n",
                           "\tSTREAM_1_AVG_ENC_VIDEO_INPUT_FPS\t14.700000\n", "\tSTREAM_1_AVG_ENC_VIDEO_INPUT_DROPS\t2\n",
                           "\tSTREAM_1_AVG_ENC_VIDEO_OUTPUT_FPS\t14.270000\n",
                           "\tSTREAM_1_AVG_ENC_VIDEO_OUTPUT_DROPS\t4\n", "\tSTREAM_AVG_ENC_AUDIO_TIME\t1:02:06\n",
                           "\tSTREAM_AVG_ENC_AUDIO_BITRATE\t51\n", "\tPRIMARY_SERVER_BANDWIDTH\t250\n",
                           "\tPRIMARY_SERVER_BUFFER\t1.500000\n", "\tPRIMARY_SERVER_FRAMEDROPS\t4\n",
                           "\tBACKUP_SERVER_BANDWIDTH\t0\n", "\tBACKUP_SERVER_BUFFER\t0.00\n",
                           "\tBACKUP_SERVER_FRAMEDROPS\t0\n", "UTCloseSession\t1\n"})
    EXPECT_NE(calls.find(line), std::string::npos) << line << "\n" << calls;
  EXPECT_NE(calls.find("UTInitialize\tLVQE\t1\t"), std::string::npos);
  // The figures come after the engine stopped, the session's end after them.
  EXPECT_LT(calls.find("PRIMARY_SERVER_BANDWIDTH"), calls.find("UTCloseSession\t1"));
}

TEST(StatusScreenTest, WithoutTheOptInNothingIsReported) {
  const std::string calls = UsageCalls(0);
  // The library is initialized even without consent. Finding that call also proves that the file
  // was written, without which the two searches below would pass on an empty text.
  EXPECT_NE(calls.find("UTInitialize\tLVQE\t1\t"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("UTNewDataGroup"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("UTLogEvent"), std::string::npos) << calls;
}

}  // namespace
