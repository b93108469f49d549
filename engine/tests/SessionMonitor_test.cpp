// A running encoding session watched by the engine's loop: the graph events that end it, the
// free space of the archive volume (through the query seam), no output left, the auto-adjust
// worker and command 6, and the encoder changes auto-adjust makes.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/tests/SessionFixture.h"
#include "engine/testsupport/FiguresFilter.h"
#include "engine/testsupport/SlowStartFilter.h"
#include "platform/win32/WideString.h"

namespace {

namespace fs = std::filesystem;
using namespace lvtest;

// Every case gets its own session, has one event code raised into its graph, and then expects the
// matching cause, the exact error titles and a session that ended before Stop is called.
TEST_F(Session, GraphEventsThatEndIt) {
  struct Case {
    const char* what;
    LONG code;
    LONG_PTR param2;
    const char16_t* cause;
    std::vector<std::u16string> titles;
    const char16_t* line;
  };
  // A lost device is reported by a display line and no error title; the other two give a title,
  // and their null line means none is checked.
  const Case cases[] = {
      {"a lost device", EC_DEVICE_LOST, 0, u"Graph.Stopped.DeviceLost", {},
       u"Problem capturing audio/video data. Stopping encoding process."},
      {"wrong time stamps", 0x8003, 0, u"Graph.Stopped.WrongSampleTimestamp", {u"Problem with capture device."},
       nullptr},
      {"an H.264 failure", 0x8004, 0, u"Graph.Stopped.H264InternalError", {u"Problem with video capture device."},
       nullptr},
  };
  for (const Case& c : cases) {
    // SetUp has already opened a session, so it is closed first. Close also clears the sink, which
    // the exact title list and the single Graph.Stop.Success rely on.
    Close();
    Open();
    StartEncoding();
    ASSERT_EQ(source->Raise(c.code, 0, c.param2), S_OK);
    ASSERT_TRUE(WaitForEvent(c.cause)) << c.what;
    EXPECT_EQ(ErrorTitles(), c.titles) << c.what;
    if (c.line) {
      EXPECT_EQ(Lines(u"DisplayLog", c.line), 1) << c.what;
    }
    ExpectEndedByTheLoop(c.what);
  }
}

// A graph whose Run answers S_FALSE: the start waits for the running state, and a graph still not
// running after the wait counts as started.
TEST_F(Session, AGraphSlowToRunIsWaitedForAndThenTakenAsStarted) {
  for (const bool finishes : {true, false}) {
    SCOPED_TRACE(finishes ? "running within the wait" : "still starting after it");
    const ComPtr<SlowStartFilter> slow = SlowStartFilter::Create();
    ASSERT_EQ(source->graph->AddFilter(slow.get(), u"Slow Device"), S_OK);
    // StartEncoding is not used here, because it would wait for Graph.Run.Success before the slow
    // start could be observed.
    engine().SetSettings(config);
    engine().SetGraph(source->graph, source->builder, 2);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(core->Start(), S_OK);
    // A query counted while the filter is starting proves that the engine has reached its wait;
    // calling Finish earlier could let the start pass without one.
    ASSERT_TRUE(WaitFor([&] { return slow->QueriesWhileStarting() > 0; }));
    if (finishes) {
      // The engine waits in the state query: nothing is reported until the device is up.
      EXPECT_EQ(Count(u"Graph.Run.Success"), 0);
      slow->Finish();
    }
    ASSERT_TRUE(WaitForEvent(u"Graph.Run.Success"));
    // The clock began before Start, so this is a lower bound on the whole wait, and a loaded
    // machine can only lengthen it.
    if (!finishes) {
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
    }
    EXPECT_EQ(Count(u"Graph.Run.Failed"), 0);
    EXPECT_TRUE(Monitoring());
    EXPECT_EQ(core->Stop(), S_OK);
    Close();
    Open();
  }
}

TEST_F(Session, TheArchiveVolumeRunningShortWithoutStreaming) {
  struct Case {
    uint64_t freeBytes;
    bool ends;
  };
  // The two figures sit on either side of the limit: 63999999 free bytes end the session, 64000000
  // let it go on.
  const Case cases[] = {{63999999, true}, {64000000, false}};
  const fs::path folder = fs::temp_directory_path() / "lv-session-archive";
  for (const Case& c : cases) {
    Close();
    Open();
    g_freeBytes = c.freeBytes;
    // The settings have to follow Open, which overwrites config with those of the new engine;
    // StartEncoding then hands them over.
    config.saveFileSettings.enabled = true;
    config.saveFileSettings.files = {Utf8ToUtf16((folder / "show.flv").string()), u"other/second.flv"};
    // Close and Open leave the list of folders alone, so the second case still sees the first
    // one's entries and has to wait for the count to grow.
    const size_t before = FoldersAsked();
    StartEncoding();
    ASSERT_TRUE(WaitFor([&] { return FoldersAsked() > before; })) << c.freeBytes;
    {
      std::lock_guard guard(g_foldersLock);
      // The two files lie in different folders, and the one asked about is that of the first file,
      // without the file name.
      EXPECT_EQ(g_folders.back(), Utf8ToUtf16(folder.string()));
    }
    if (c.ends) {
      ASSERT_TRUE(WaitForEvent(u"Graph.Stopped.InsufficientDiskSpace")) << c.freeBytes;
      EXPECT_EQ(ErrorTitles(), std::vector<std::u16string>{u"Sufficient space not available on the disk."});
      ExpectEndedByTheLoop("low disk");
    } else {
      EXPECT_TRUE(Monitoring());
      EXPECT_TRUE(ErrorTitles().empty());
      EXPECT_EQ(core->Stop(), S_OK);
    }
  }
}

TEST_F(Session, ALowDiskWhileStreamingGoesOnUntilBothServersGaveUp) {
  // 1000 bytes is far below the 64000000 that end a session without streaming; here it costs one
  // error title and the session goes on.
  g_freeBytes = 1000;
  config.streamingEnabled = true;
  config.saveFileSettings.enabled = true;
  config.saveFileSettings.files = {u"show.flv"};
  StartEncoding();
  ASSERT_TRUE(WaitFor([&] { return ErrorTitles().size() == 1; }));
  EXPECT_EQ(ErrorTitles(), std::vector<std::u16string>{u"Sufficient space not available on the disk"});
  {
    std::lock_guard guard(g_foldersLock);
    // A bare file name has no folder part, so the current folder is asked about.
    EXPECT_EQ(g_folders, std::vector<std::u16string>{u"."});
  }
  EXPECT_TRUE(Monitoring());
  // One server gone is not enough.
  engine().OnReconnectEnded(ToNarrowString(kPrimary), false);
  EXPECT_TRUE(Monitoring());
  engine().OnReconnectEnded(ToNarrowString(kBackup), false);
  ASSERT_TRUE(WaitForEvent(u"Graph.Stopped.NoOutput", 1, 40));
  // The list holds both titles in order: the disk error from the start of the session and the one
  // added when the second server gave up.
  EXPECT_EQ(ErrorTitles(), (std::vector<std::u16string>{u"Sufficient space not available on the disk",
                                                        u"Re-connection attempts expired"}));
  // The volume is asked once per engine: it stays short.
  EXPECT_EQ(FoldersAsked(), 1u);
  ExpectEndedByTheLoop("no output");
}

TEST_F(Session, TheAutoAdjustWorkerFollowsCommandSix) {
  config.videoinfo.autoAdjust.enabled = true;
  config.videoinfo.autoAdjust.maxBuffer = 2;
  StartEncoding();
  const std::u16string enabled = u"AutoAdjust feature is enabled", disabled = u"AutoAdjust feature is disabled";
  ASSERT_TRUE(WaitFor([&] { return Lines(u"FileLog", enabled) == 1; }));
  // Mode 2 turns the feature off, and the other fields are then ignored: the 0 and 77 sent here
  // must not replace the stored 2 and 0.
  VDCore::AutoAdjustCommand off{.maxBuffer = 0, .modeFlags = 2, .minVideoBitrate = 77, .preserve = 1};
  EXPECT_EQ(core->SendCommand(6, &off), S_OK);
  // Read without waiting: the line has to be there by the time SendCommand returns, whereas the
  // enabled line is waited for after each start.
  EXPECT_EQ(Lines(u"FileLog", disabled), 1);
  CaptureSettings now = engine().Settings();
  EXPECT_FALSE(now.videoinfo.autoAdjust.enabled);
  EXPECT_EQ(now.videoinfo.autoAdjust.maxBuffer, 2);  // the rest is kept
  EXPECT_EQ(now.videoinfo.autoAdjust.minVideoBitrate, 0);
  // Mode 3 turns the feature on together with dropFrames and degradeQuality, and this time the
  // buffer, the lowest bit rate and the preserve flag are taken over.
  VDCore::AutoAdjustCommand on{.maxBuffer = 4, .modeFlags = 3, .minVideoBitrate = 150, .preserve = 1};
  EXPECT_EQ(core->SendCommand(6, &on), S_OK);
  ASSERT_TRUE(WaitFor([&] { return Lines(u"FileLog", enabled) == 2; }));
  now = engine().Settings();
  EXPECT_TRUE(now.videoinfo.autoAdjust.enabled);
  EXPECT_EQ(now.videoinfo.autoAdjust.maxBuffer, 4);
  EXPECT_TRUE(now.videoinfo.autoAdjust.dropFrames);
  EXPECT_TRUE(now.videoinfo.autoAdjust.degradeQuality);
  EXPECT_EQ(now.videoinfo.autoAdjust.minVideoBitrate, 150);
  EXPECT_TRUE(now.videoinfo.autoAdjust.preserveQuality);
  EXPECT_EQ(core->SendCommand(6, nullptr), E_POINTER);
  // The stop ends the worker before the graph.
  EXPECT_EQ(core->Stop(), S_OK);
  // One line comes from the command and one from Stop; the enabled count staying at 2 shows that
  // no worker was started again.
  EXPECT_EQ(Lines(u"FileLog", disabled), 2);
  EXPECT_EQ(Lines(u"FileLog", enabled), 2);
}

// The session is never started: SetGraph is enough for the adjust calls to reach the encoder in
// the graph.
TEST_F(Session, AutoAdjustChangesTheH264EncoderOnlyWhenItAccepts) {
  const auto encoder = lvtest::FiguresFilter::Create(0);
  ASSERT_EQ(source->graph->AddFilter(encoder, u"H264 Compressor"), S_OK);
  config.videoinfo.videoCodec = 2;
  engine().SetSettings(config);
  engine().SetGraph(source->graph, source->builder, 2);
  publish::IAutoAdjustConfig* adjust = nullptr;
  ASSERT_EQ(engine().QueryInterface(uuidof<publish::IAutoAdjustConfig>(), reinterpret_cast<void**>(&adjust)), S_OK);
  ASSERT_EQ(adjust, static_cast<publish::IAutoAdjustConfig*>(&engine()));
  // Gives back the reference QueryInterface added. The adjust pointer stays usable because the
  // fixture holds the engine until Close.
  core->Release();

  EXPECT_EQ(adjust->SetVideoBitrate(3, 420), S_OK);
  EXPECT_EQ(encoder->BitRate(), 420);
  EXPECT_EQ(Lines(u"DisplayLog", u"Auto Adjust : Video bitrate set to 420 Kbps"), 1);
  int32_t kbps = 0;
  // The rate was set with 3 as first argument and is read with 0, yet the same 420 comes back.
  EXPECT_EQ(adjust->GetVideoBitrate(0, &kbps), S_OK);
  EXPECT_EQ(kbps, 420);
  struct Case {
    int32_t percent;
    HRESULT result;
    LONG applied;  // 0: not changed
  };
  // 30 is raised to the floor of 50, while 70 and 100 pass unchanged; 101 and -1 are outside the
  // range and fail without touching the encoder.
  const Case cases[] = {{30, S_OK, 50}, {100, S_OK, 100}, {70, S_OK, 70}, {101, E_FAIL, 0}, {-1, E_FAIL, 0}};
  for (const Case& c : cases) {
    sink.Clear();
    // A refused case is compared with this reading: 101 follows 70, so the encoder must still be
    // at 70.
    const LONG before = encoder->FrameRatePercent();
    EXPECT_EQ(adjust->SetFrameRatePercent(0, c.percent), c.result) << c.percent;
    EXPECT_EQ(encoder->FrameRatePercent(), c.applied ? c.applied : before) << c.percent;
    const std::string digits = std::to_string(c.applied);
    const std::u16string line = u"Auto Adjust : Output frame rate set to " + std::u16string(digits.begin(), digits.end()) +
                                u" percent of input frame rate.";
    EXPECT_EQ(Lines(u"DisplayLog", line), c.applied ? 1 : 0) << c.percent;
  }
  // A refused change reads as refused and shows no line.
  sink.Clear();
  // Both values that follow would otherwise be accepted, so the E_INVALIDARG they return is the
  // encoder's own result passed on, and the bit rate stays at 420.
  encoder->SetChangeResult(E_INVALIDARG);
  EXPECT_EQ(adjust->SetVideoBitrate(0, 100), E_INVALIDARG);
  EXPECT_EQ(adjust->SetFrameRatePercent(0, 60), E_INVALIDARG);
  EXPECT_EQ(encoder->BitRate(), 420);
  EXPECT_TRUE(sink.Events().empty());
}

}  // namespace
