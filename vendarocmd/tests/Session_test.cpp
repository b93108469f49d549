// The session's start, its engine calls and the engine's events, with the scripted engine.
#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>

#include "profile/ProfileCodes.h"
#include "vendarocmd/tests/SessionFixture.h"

namespace {

using sessiontest::ConsoleSession;
using Event = FakeVendaroCore::Event;

// The literals are copied into strings, so a caller may also pass the c_str() of a temporary, as
// the test of the engine calls' order does with its file paths.
std::vector<std::u16string> Words(std::initializer_list<const char16_t*> words) { return {words.begin(), words.end()}; }

// Streams of their own sizes, each with a file of its own.
void Streams(ConsoleSettings& s, int count) {
  // The %i tag becomes the stream's number, so two streams write rec1.flv and rec2.flv. With a
  // plain name, two streams or more would be refused for sharing a file, and a case about stream
  // names could not start.
  s.outputPath = u"rec%i.flv";
  s.outputStreams.clear();
  // Bit rate and picture size grow with the index, so no two streams are alike: a count of 2 gives
  // 200 at 160x120 and 400 at 320x240.
  for (int i = 0; i < count; ++i) s.outputStreams.push_back({200 * (i + 1), 160 * (i + 1), 120 * (i + 1)});
}

// Each case changes the settings of a fresh session, or scripts its engine, then calls
// StartCommandThread and compares the result, the printed text, the stream names and the engine
// calls. Some rows print a warning and still start: surplus stream names, a timecode feature the
// device lacks and a refused volume. The rows come in near pairs that differ in one setting, which
// shows where a check draws its line.
TEST(SessionTest, TheStartChecks) {
  lvtest::TestFolder paths;
  // The path comes to exactly 240 characters: the folder's own length, one for the separator that
  // the slash operator adds, and as many letters as are left. For a folder of 20 characters that
  // is 20 + 1 + 219.
  const std::string tooLong = (paths.Path() / std::string(240 - paths.Path().string().size() - 1, 'n')).string();
  const struct {
    const char* what;
    // The function gets the engine as well as the settings, because some refusals come from the
    // device, such as timecode or volume, and have to be scripted before the start.
    std::function<void(ConsoleSettings&, FakeVendaroCore&)> setUp;
    bool starts;
    std::string line;  // in the output; for a start that fails, with its engine calls below
    std::vector<std::u16string> streamNames = {};  // of a start that succeeds
    // False only for the row with nothing to do. The other refusals may come after the engine
    // exists, so they are held to the weaker rule that Prepare was not reached.
    bool engineCreated = true;
  } cases[] = {
      {"nothing to do",
       [](ConsoleSettings& s, FakeVendaroCore&) { s.publishingEnabled = s.fileEnabled = false; },
       false, "Error: Unable to start encoding : Please provide OBQ Url/stream name to publish or provide output "
              "file name to encode in XML profile.\n", {}, false},
      {"three names, two streams",
       [](ConsoleSettings& s, FakeVendaroCore&) { s.streamName = u"a;b;c"; Streams(s, 2); }, true,
       "The number of stream names provided are more than the number of streams being published. Considering only "
       "first 2 stream names.\n", Words({u"a", u"b"})},
      {"three names, one stream",
       [](ConsoleSettings& s, FakeVendaroCore&) { s.streamName = u"a;b;c"; }, true,
       "Considering only first 1 stream name.\n", Words({u"a"})},
      {"a final semicolon", [](ConsoleSettings& s, FakeVendaroCore&) { s.streamName = u"a;"; }, true, "",
       Words({u"a"})},
      {"an empty name", [](ConsoleSettings& s, FakeVendaroCore&) { s.streamName = u"a;;b"; Streams(s, 3); }, false,
       "Error: Invalid OBQ Stream name : One of the stream names is empty. Please enter valid stream names separated "
       "by a semicolon, or use parameterized stream name.\n"},
      {"names differing in case", [](ConsoleSettings& s, FakeVendaroCore&) { s.streamName = u"a;A"; Streams(s, 2); },
       true, "", Words({u"a", u"A"})},
      {"names equal but for the query",
       [](ConsoleSettings& s, FakeVendaroCore&) { s.streamName = u"a?x=1;a?x=2"; Streams(s, 2); }, false,
       "Error: Invalid OBQ Stream name : Two or more streams have the same name. Please provide valid and unique "
       "names for different streams, or use parameterized stream name.\n"},
      {"too few names", [](ConsoleSettings& s, FakeVendaroCore&) { s.streamName = u"a;b"; Streams(s, 3); }, false,
       "The number of stream names provided is less than the number of streams being published."},
      {"one name, three streams", [](ConsoleSettings& s, FakeVendaroCore&) { Streams(s, 3); }, false,
       "Error: Invalid OBQ Stream name : On replacing tags in stream name with their values, two or more streams "
       "have the same name. Please use %i tag in stream name to prevent this from happening.\n"},
      {"a numbered name, three streams",
       [](ConsoleSettings& s, FakeVendaroCore&) { s.streamName = u"live%i"; Streams(s, 3); }, true, "",
       Words({u"live1", u"live2", u"live3"})},
      {"an allowed prefix", [](ConsoleSettings& s, FakeVendaroCore&) { s.streamName = u"mp4:clip"; }, true, "",
       Words({u"mp4:clip"})},
      {"an unknown prefix", [](ConsoleSettings& s, FakeVendaroCore&) { s.streamName = u"abc:clip"; }, false,
       "Error: Invalid OBQ Stream name : Special characters in stream name(\\ * \" < > |) are not allowed. Colon(:) "
       "is allowed only with prefixes like \"flv:\", \"mp4:\" or \"raw:\". Please enter valid stream name.\n"},
      {"the backup is the primary",
       [](ConsoleSettings& s, FakeVendaroCore&) { s.backupUrl = u"RTMP://LocalHost/Live/"; }, false,
       "Error: Invalid OBQ URL's : Primary and backup Orbanth URL's are the same.\n"},
      {"no application", [](ConsoleSettings& s, FakeVendaroCore&) { s.primaryUrl = u"rtmp://localhost/"; }, false,
       "Error: Invalid Primary OBQ URL : Please enter Primary URL in rtmp[t]://hostname:[portno]/applicationpath "
       "format. Special characters in URL are not allowed.\n"},
      {"a bad backup", [](ConsoleSettings& s, FakeVendaroCore&) { s.backupUrl = u"http://localhost/live"; }, false,
       "Error: Invalid Backup OBQ URL"},
      {"no stream name", [](ConsoleSettings& s, FakeVendaroCore&) { s.streamName = u""; }, false,
       "Error: Invalid Orbanth settings. : Both Orbanth URL and Stream name must be provided.\n"},
      {"a blank stream name", [](ConsoleSettings& s, FakeVendaroCore&) { s.streamName = u"   "; }, false,
       "Error: Invalid OBQ Stream name : Stream name can not be left blank. Please enter valid stream name.\n"},
      {"a 240-character path",
       [&](ConsoleSettings& s, FakeVendaroCore&) { s.outputPath = Utf8ToUtf16(tooLong); }, true, "",
       Words({u"livestream"})},
      {"a 240-character path with a size limit",
       [&](ConsoleSettings& s, FakeVendaroCore&) {
         // This is the path that the row above starts with, as 240 characters are within the limit
         // of 255. With a size limit the file name also has to leave room for a date and time
         // stamp, as the message says, and then the same path is refused.
         s.outputPath = Utf8ToUtf16(tooLong);
         s.limitBySize = true;
       },
       false, "Error: Invalid output file name. : Filename cannot be empty or invalid, absolute file path cannot "
              "exceed 255 characters(including date_timestamp), and the directory you are trying to store the file "
              "into must exist.\n"},
      {"a path into a missing folder", [](ConsoleSettings& s, FakeVendaroCore&) { s.outputPath = u"no/such.flv"; },
       false, "Error: Invalid output file name. : Filename cannot be empty or invalid, absolute file path cannot "
              "exceed 255 characters, and the directory"},
      {"one file name for two streams", [](ConsoleSettings& s, FakeVendaroCore&) {
         // The order matters: Streams() writes rec%i.flv as the output path, so the plain name has
         // to be set after it. The tag in the stream name keeps the streams apart as s1 and s2,
         // which leaves the shared file name as the reason for the refusal.
         Streams(s, 2);
         s.streamName = u"s%i";
         s.outputPath = u"sample.flv";
       },
       false, "Error: Invalid Output file name : On replacing tags in filename with their values, two or more files "
              "have the same name. Please use %i tag in filename to prevent this from happening.\n"},
      {"no device timecode, system timecode on",
       [](ConsoleSettings& s, FakeVendaroCore& e) {
         // The device offers neither timecode nor burn-in. System timecode is on, so only the
         // device option is dropped and the start goes on; the next row turns system timecode off
         // and loses the whole feature.
         s.timecodeEnabled = s.deviceTimecode = s.systemTimecode = s.burnInTimecode = true;
         e.SetTimecodeCapabilities(false, false);
       },
       true, "Error: Device Timecode not supported : The selected video device or the timecode dll provided for the "
             "device doesn't support timecode generation. Disabling Device timecode generation option.\n",
       Words({u"livestream"})},
      {"no device timecode, system timecode off",
       [](ConsoleSettings& s, FakeVendaroCore& e) {
         s.timecodeEnabled = s.deviceTimecode = true;
         // Without system timecode no source is left once the device has none, so the message goes
         // further and disables timecode altogether.
         s.systemTimecode = false;
         e.SetTimecodeCapabilities(false, false);
       },
       true, "Disabling Timecode feature.\n", Words({u"livestream"})},
      {"timecode without burn-in",
       [](ConsoleSettings& s, FakeVendaroCore& e) {
         // The first capability is the device's timecode and the second its burning into the
         // picture. With true and false only the burn-in option is dropped.
         s.timecodeEnabled = s.deviceTimecode = s.burnInTimecode = true;
         e.SetTimecodeCapabilities(true, false);
       },
       true, "Error: Burn Device Timecode not supported : The selected video device or the timecode dll provided "
             "for the device doesn't support burning of device timecode. Disabling Burn Device timecode option.\n",
       Words({u"livestream"})},
      {"a volume the device refuses", [](ConsoleSettings&, FakeVendaroCore& e) { e.FailCall("SetAudioVolume", -1); },
       true, "Audio Device Error. The selected audio device \"Test Tone\" doesn't allow setting volume intensity.\n",
       Words({u"livestream"})},
  };
  for (const auto& c : cases) {
    // A session of its own for each case, so that neither the settings nor the recorded calls and
    // output of one case reach the next.
    ConsoleSession run;
    c.setUp(run.command->Settings(), run.engine);
    const HRESULT result = run.command->StartCommandThread();
    const std::vector<std::string> calls = run.engine.Calls();
    // The settings are read again after the start because the start fills in streamNames: "live%i"
    // with three streams becomes live1, live2 and live3, and "a;b;c" with two streams is cut to a
    // and b.
    const ConsoleSettings settings = run.command->Settings();
    const std::string output = run.Output();
    EXPECT_EQ(SUCCEEDED(result), c.starts) << c.what << "\n" << output;
    // An empty line is found in any output, so rows with "" say nothing about what was printed.
    EXPECT_NE(output.find(c.line), std::string::npos) << c.what << "\n" << output;
    if (c.starts) {
      EXPECT_EQ(settings.streamNames, c.streamNames) << c.what;
      // With Start as the last call, the session is still running: no Stop or Shutdown has
      // followed.
      EXPECT_EQ(calls.back(), "Start") << c.what;
    } else {
      // A refused start may already have created the engine and built its source graph, but it
      // must not have got as far as preparing the output.
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "Prepare"), 0) << c.what;
    }
    EXPECT_EQ(!calls.empty(), c.engineCreated) << c.what;
  }
}

// The exact list of calls is compared, so an added, missing or moved call fails the test.
// SetSettings appears twice because the devices have to be set up before the graph is built, while
// the names and files are handed over after the checks and before Prepare.
TEST(SessionTest, TheEngineCallsInTheirOrder) {
  ConsoleSession run;
  ConsoleSettings& s = run.command->Settings();
  Streams(s, 2);
  s.streamName = u"live%i";
  s.backupUrl = u"rtmp://127.0.0.1/live";
  ASSERT_EQ(run.command->StartCommandThread(), S_OK);
  EXPECT_EQ(run.engine.Calls(), (std::vector<std::string>{"CreateVendaroCore", "SetSettings", "Initialize",
                                                          "BuildSourceGraph(1)", "SetAudioVolume(75)", "SetSettings",
                                                          "Prepare", "Start"}));
  const std::vector<CaptureSettings> records = run.engine.SettingsCalls();
  // ASSERT rather than EXPECT, since the lines below index both records and would read past the
  // end of a shorter list. The same goes for the two server counts.
  ASSERT_EQ(records.size(), 2u);
  // The first record is the devices' only; the second has the names and files the checks made.
  EXPECT_TRUE(records[0].saveFileSettings.files.empty());
  ASSERT_EQ(records[0].servers.size(), 2u);
  EXPECT_TRUE(records[0].servers.front().streamNames.empty());
  ASSERT_EQ(records[1].servers.size(), 2u);
  // Primary and backup carry the same streams, so both get the same expanded names. Numbering
  // starts at 1, not 0.
  for (const ServerSettings& server : records[1].servers) EXPECT_EQ(server.streamNames, Words({u"live1", u"live2"}));
  EXPECT_EQ(records[1].servers.front().role, u"Primary");
  const std::u16string videos = Utf8ToUtf16(run.Videos().string());
  // The relative rec%i.flv is resolved against the videos folder and numbered like the streams.
  // The temporaries behind c_str() last until the end of the whole expression, after Words has
  // copied them.
  EXPECT_EQ(records[1].saveFileSettings.files, Words({(videos + u"/rec1.flv").c_str(), (videos + u"/rec2.flv").c_str()}));
  // The log file has the profile between two rules.
  const std::string rule(58, '=');
  const std::string logged = run.Logged();
  // The first rule is found together with the blank line before it, which is 4 characters of line
  // ends, 58 of rule and 2 more of line end.
  const std::size_t first = logged.find("\r\n\r\n" + rule + "\r\n");
  ASSERT_NE(first, std::string::npos) << logged;
  EXPECT_NE(logged.find("rtmp://127.0.0.1/live", first), std::string::npos);
  // The search for the closing rule starts 58 + 6 = 64 characters after the first match, which is
  // just behind the opening rule. Starting any earlier could find the opening rule again.
  EXPECT_NE(logged.find(rule + "\r\n", first + rule.size() + 6), std::string::npos);
}

// The result of the failed call has to come back unchanged from StartCommandThread, and no later
// step may be called. SetAudioVolume is not in the table, because its failure is only reported and
// does not end the start.
TEST(SessionTest, AFailedEngineCallEndsTheStartWithItsResult) {
  const struct {
    const char* call;
    HRESULT failure;
    HRESULT result;
    // It differs from the failing call for the two device rows: a video or audio failure happens
    // within BuildSourceGraph(1), which is the call that the engine records, and the device's own
    // code, such as -122, is what comes back.
    const char* lastCall;
  } cases[] = {
      {"CreateVendaroCore", E_FAIL, E_FAIL, "CreateVendaroCore"},
      {"Initialize", E_OUTOFMEMORY, E_OUTOFMEMORY, "Initialize"},
      {"BuildSourceGraph(1)", -5, -5, "BuildSourceGraph(1)"},
      {"BuildSourceGraph.video", -122, -122, "BuildSourceGraph(1)"},
      {"BuildSourceGraph.audio", -121, -121, "BuildSourceGraph(1)"},
      {"Prepare", -7, -7, "Prepare"},
      {"Start", E_FAIL, E_FAIL, "Start"},
  };
  for (const auto& c : cases) {
    ConsoleSession run;
    run.engine.FailCall(c.call, c.failure);
    EXPECT_EQ(run.command->StartCommandThread(), c.result) << c.call;
    EXPECT_EQ(run.engine.Calls().back(), c.lastCall) << c.call;
    // The main thread's abort then shuts the engine down and ends the thread.
    run.command->AbortCommandThread();
    // The thread outlives a failed start, so the abort is needed to end it. Only after that may
    // the Shutdown below be expected as the engine's last call.
    EXPECT_FALSE(run.command->ThreadExists());
    const std::string output = run.Output();
    // When the creation itself fails there is no engine to shut down, so the message is checked
    // instead of the Shutdown call.
    if (std::string(c.call) == "CreateVendaroCore") {
      EXPECT_NE(output.find("The encoding engine could not be created.\n"), std::string::npos) << output;
    } else {
      EXPECT_EQ(run.engine.Calls().back(), "Shutdown") << c.call;
    }
  }
}

// Each row raises one event in a running session and checks whether it ends the session, whether
// the profile is saved and what is written where. Mixed spellings such as LOG/displaylog and
// GRAPH.STOPPED.H264INTERNALERROR show that category and name are compared without regard to case.
// Graph.Stopped.MaxBufferReached is the exception among the rows with an error text of their own:
// its message announces a restart, and the session goes on.
TEST(SessionTest, EngineEventsFromTheEnginesThread) {
  const struct {
    Event event;
    // An event that ends the session has to cause both Stop and Shutdown; one that does not must
    // cause neither.
    bool ends;
    // Of the events that end the session, only Graph.Run.Failed leaves no saved profile; the
    // others in the table write the startup profile on the way out.
    bool saves;
    const char* console;  // a line of the console's output, "" for none
    const char* file;     // a line of the log file, "" for none
  } cases[] = {
      {{u"LOG", u"displaylog", u"Mon Dec 28 2026 10:00:00 : shown as it is"}, false, false,
       "\nMon Dec 28 2026 10:00:00 : shown as it is\n", ""},
      {{u"log", u"FILELOG", u"filed as it is"}, false, false, "", "\r\nfiled as it is\r\n"},
      {{u"Log", u"Other", u"never shown"}, false, false, "", ""},
      {{u"DShowEvent", u"Error", u"Title", u""}, false, false, "Error: Title \n", "Error: Title \r\n"},
      {{u"dshowevent", u"error", u"Title", u"Message"}, false, false, "Error: Title Message\n", ""},
      {{u"DShowEvent", u"Graph.Run.Success"}, false, false, "", ""},
      {{u"DShowEvent", u"Graph.Stop.Success"}, false, false, "", ""},
      {{u"DShowEvent", u"Graph.Stop.Failed"}, false, false, "", ""},
      {{u"DShowEvent", u"Graph.Stopped.MaxBufferReached"}, false, false,
       "Error: Problem capturing audio/video data : Encoding process is stopped due to an error encountered in the "
       "encoding process. Restarting the encoding session.\n", ""},
      {{u"DShowEvent", u"Graph.Stopped.Attached"}, false, false, "", ""},
      {{u"ConnectionEvents", u"StateChange"}, false, false, "", ""},
      {{u"DShowEvent", u"graph.run.failed"}, true, false, "", ""},
      {{u"DShowEvent", u"Graph.Stopped.WrongSampleTimestamp"}, true, true, "", ""},
      {{u"DShowEvent", u"GRAPH.STOPPED.H264INTERNALERROR"}, true, true, "", ""},
      {{u"DShowEvent", u"Graph.Stopped.InsufficientDiskSpace"}, true, true, "", ""},
      {{u"DShowEvent", u"Graph.Stopped.NoOutput"}, true, true, "", ""},
      {{u"DShowEvent", u"Graph.Stopped.DeviceLost"}, true, true,
       "Error: Problem capturing audio/video data : Encoding process is stopped due to audio/video capture device "
       "removal. Please attach the capture device and start encoding again.\n", ""},
  };
  for (const auto& c : cases) {
    ConsoleSession run;
    const std::string what = Utf16ToUtf8(c.event.category + u"/" + c.event.name);
    ASSERT_EQ(run.command->StartCommandThread(), S_OK) << what;
    run.engine.Raise(c.event, true);
    // The marker tells the two outcomes apart: E_UNEXPECTED once the event has ended the session,
    // E_NOTIMPL while it still runs.
    EXPECT_EQ(run.Marker(), c.ends ? E_UNEXPECTED : E_NOTIMPL) << what;
    const std::vector<std::string> calls = run.engine.Calls();
    const bool stopped = std::find(calls.begin(), calls.end(), "Stop") != calls.end();
    const bool shutDown = std::find(calls.begin(), calls.end(), "Shutdown") != calls.end();
    EXPECT_EQ(stopped, c.ends) << what;
    EXPECT_EQ(shutDown, c.ends) << what;
    EXPECT_EQ(std::filesystem::exists(run.StartupProfile()), c.saves) << what;
    // The exit code is 1 in both outcomes, for a session that an event ended as well as for one
    // still running, so it can't be used to tell them apart.
    EXPECT_EQ(run.command->ExitCode(), 1) << what;
    const std::string output = run.Output();
    if (*c.console != '\0') {
      EXPECT_NE(output.find(c.console), std::string::npos) << what << "\n" << output;
    }
    if (*c.file != '\0') {
      EXPECT_NE(run.Logged().find(c.file), std::string::npos) << what;
    }
    // Checked for each row and not just for the unknown log event, as the text can't come from any
    // other.
    EXPECT_EQ(output.find("never shown"), std::string::npos);
    // A file line is not printed.
    EXPECT_EQ(output.find("filed as it is"), std::string::npos);
  }
}

TEST(SessionTest, TheFrameRateEvent) {
  const struct {
    const char16_t* text;
    double frameRate;
  } cases[] = {{u"29.97", 29.97}, {u"25", 25}, {u"fast", 0}, {u"", 0}};
  for (const auto& c : cases) {
    ConsoleSession run;
    ASSERT_EQ(run.command->StartCommandThread(), S_OK);
    // The event writes the settings directly: "29.97" is stored as 29.97, while text that is not a
    // number, or no text, stores 0 and does not keep the earlier rate.
    run.engine.Raise({u"coreevent", u"core.update.framerate", c.text}, true);
    EXPECT_DOUBLE_EQ(run.command->Settings().frameRate, c.frameRate) << Utf16ToUtf8(c.text);
  }
}

TEST(SessionTest, AProfileThatCannotBeSavedIsLogged) {
  ConsoleSession run;
  // A file where the profile's folder would be.
  std::filesystem::create_directories(run.folder.Path() / "config");
  // The temporary stream is closed at the end of the statement, so the file is on disk before the
  // start. A plain file of that name keeps a folder from being created there.
  std::ofstream(run.folder.Path() / "config" / "Quenmark") << "in the way";
  ASSERT_EQ(run.command->StartCommandThread(), S_OK);
  // Graph.Stopped.NoOutput is one of the events that save the profile as they end the session, so
  // it leads to the failing write.
  run.engine.Raise({u"DShowEvent", u"Graph.Stopped.NoOutput"}, true);
  // The message is written while the session ends, so the output may be read only after that.
  run.WaitForEnd();
  const std::string output = run.Output();
  EXPECT_NE(output.find("The profile could not be saved to "), std::string::npos) << output;
}

// A clock that ticks as fast as the timer thread asks, so that ticks come during every removal.
class FastTicks final : public TimerTickSource {
 public:
  // Sleeps for 200 microseconds instead of waiting on the event, so a stop is noticed after the
  // sleep and not at once. The tick is counted before the check, which means that the last one,
  // returned as false, is counted too.
  bool WaitForTick(ryxcommon::OS::Event& stop) override {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    ++ticks;
    return !stop.Check();
  }
  // Atomic because the timer's thread counts while the test's thread reads.
  std::atomic<int> ticks{0};
};

// Looks for deadlocks between the command thread, which waits in Stop or Shutdown, the engine's
// thread, which delivers events meanwhile, and the timer's thread, which keeps ticking as it is
// being removed. A hang depends on timing, so one pass would prove little and the round is
// repeated 100 times.
TEST(SessionTest, EventsDuringStopAndShutdownAndTicksDuringTheTimersRemovalNeverHang) {
  for (int round = 0; round < 100; ++round) {
    // Declared before the session, which holds a pointer to it, so that it is destroyed after the
    // session.
    FastTicks ticks;
    ConsoleSession run(&ticks);
    // The engine's thread raises these while the command thread waits in Stop and in Shutdown.
    run.engine.RaiseDuring("Stop", {u"DShowEvent", u"Graph.Stopped.NoOutput"});
    run.engine.RaiseDuring("Stop", {u"Log", u"DisplayLog", u"while stopping"});
    run.engine.RaiseDuring("Shutdown", {u"DShowEvent", u"Graph.Stopped.DeviceLost"});
    ASSERT_EQ(run.command->StartCommandThread(), S_OK);
    // Waits for three ticks, so that the timer is known to run before the session ends. The wait
    // gives up after 5000 sleeps of a millisecond, about five seconds, rather than blocking
    // forever.
    for (int i = 0; i < 5000 && ticks.ticks < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The rounds alternate between an event that saves the profile on the way out and one that
    // does not, so both ways of ending meet the events raised during Stop and Shutdown.
    run.engine.Raise({u"DShowEvent", round % 2 == 0 ? u"Graph.Stopped.InsufficientDiskSpace" : u"Graph.Run.Failed"});
    run.WaitForEnd();
    const std::vector<std::string> calls = run.engine.Calls();
    // The scripted engine records this entry for an event it could not hand over, so a blocked
    // delivery shows up as a failure here.
    ASSERT_EQ(std::count(calls.begin(), calls.end(), "EventNotDelivered"), 0) << round;
    // The events that came after the end are dropped: one stop, one shutdown.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Stop"), 1) << round;
  }
}

}  // namespace
