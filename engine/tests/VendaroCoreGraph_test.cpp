// Running a source graph of the built-in devices through the engine: the start and the
// monitoring loop, the commands it serves, the graph events it reacts to, the stop, the
// teardown, and what is left alive afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/VendaroCore.h"
#include "engine/tests/RecordingCoreSink.h"
#include "engine/testsupport/MixerCaptureFilter.h"
#include "engine/testsupport/SourceTestGraph.h"
#include "platform/com/Apartment.h"
#include "platform/win32/Synch.h"

namespace {

using Engine = VDCore::VendaroCore;

// Values of the second parameter of EC_DEVICE_LOST: the device was removed, or it is available
// again.
constexpr LONG_PTR kLost = 0, kAttached = 1;
// Access denied: what a device held by another program answers.
constexpr HRESULT kDeviceBusy = static_cast<HRESULT>(0x80070005);

// Generous: the machine may be loaded.
bool WaitFor(const std::function<bool()>& condition) {
  // The steady clock keeps the limit right even if the system time is changed. The condition is
  // tested before the limit, so one that already holds succeeds at once.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Runs an initialised engine on a source graph that the test also holds, so tests can compare what
// the engine reports with what the graph does. The engine works on its own thread; tests therefore
// wait for events or frames rather than assume that a call has taken full effect.
struct EngineGraph : ::testing::Test {
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(source.Build(), S_OK);
    CreateVendaroCore(&core, &sink);
    ASSERT_NE(core, nullptr);
    ASSERT_EQ(core->Initialize(), S_OK);
    engine().SetGraph(source.graph, source.builder, 1);
  }
  void TearDown() override {
    // A test that destroyed the engine itself sets `core` to null, which DestroyVendaroCore
    // accepts.
    DestroyVendaroCore(core);
    CoUninitialize();
  }
  Engine& engine() { return *static_cast<Engine*>(core); }

  int Count(const std::u16string& name) {
    int count = 0;
    for (const auto& event : sink.Events()) count += event.name == name;
    return count;
  }
  bool WaitForEvent(const std::u16string& name, int count = 1) {
    // At least `count` rather than exactly, since more events may arrive between two polls. Tests
    // that need an exact number check Count afterwards.
    return WaitFor([&] { return Count(name) >= count; });
  }
  // The loop answers codes it does not know with E_UNEXPECTED, the idle thread with E_NOTIMPL.
  bool Monitoring() { return core->SendCommand(11, nullptr) == E_UNEXPECTED; }
  std::size_t Frames() { return source.frames->Frames().size(); }
  bool EventsPending() {
    ComPtr<IMediaEventEx> events;
    source.graph->QueryInterface(&events.p());
    OAEVENT handle = 0;
    events->GetEventHandle(&handle);
    // The graph keeps this handle signalled while its event queue holds anything. A wait of zero
    // only polls it and takes no event out.
    return WaitForSingleObject(reinterpret_cast<HANDLE>(handle), 0) == WAIT_OBJECT_0;
  }
  OAFilterState GraphState() {
    ComPtr<IMediaControl> control;
    source.graph->QueryInterface(&control.p());
    // Starts at a value that is no filter state, so a GetState that writes nothing cannot pass for
    // State_Stopped, which is 0.
    OAFilterState state = -1;
    // Allows up to a second for a state change still in progress to finish.
    control->GetState(1000, &state);
    return state;
  }
  void StartAndWaitForFrames() {
    ASSERT_EQ(core->Start(), S_OK);
    ASSERT_TRUE(WaitForEvent(u"Graph.Run.Success"));
    // Counted afresh because the frame list may hold frames from an earlier run; only three new
    // ones prove that this run delivers.
    const std::size_t before = Frames();
    ASSERT_TRUE(WaitFor([&] { return Frames() >= before + 3; }));
  }

  lvtest::SourceTestGraph source;
  lvtest::RecordingCoreSink sink;
  VDCore::IVendaroCore* core = nullptr;
};

// Frame times must strictly rise, and the complete event list must be one run and one stop, so a
// repeated or stray log event fails the test too.
TEST_F(EngineGraph, RunsTheGraphUntilStopped) {
  StartAndWaitForFrames();
  const auto frames = source.frames->Frames();
  for (std::size_t i = 1; i < frames.size(); ++i) {
    ASSERT_TRUE(frames[i].timeValid);
    ASSERT_GT(frames[i].start, frames[i - 1].start) << "frame " << i;
  }
  EXPECT_TRUE(Monitoring());
  EXPECT_EQ(core->Stop(), S_OK);
  EXPECT_EQ(GraphState(), State_Stopped);
  EXPECT_EQ(sink.Names(), (std::vector<std::u16string>{u"Graph.Run.Success", u"Graph.Stop.Success"}));
  EXPECT_FALSE(Monitoring());
}

// Each round must add exactly one event of each kind, which shows that a stopped engine and graph
// can be started again without a new SetGraph.
TEST_F(EngineGraph, RepeatedStartsAndStops) {
  for (int round = 1; round <= 3; ++round) {
    StartAndWaitForFrames();
    EXPECT_EQ(Count(u"Graph.Run.Success"), round);
    ASSERT_EQ(core->Stop(), S_OK);
    EXPECT_EQ(Count(u"Graph.Stop.Success"), round);
  }
}

// A command code sent with a null parameter, and the answer expected from the monitoring loop.
struct LoopReply {
  DWORD code;
  HRESULT reply;
};

// Start (5) and initialise (1) are refused during a run just like the unknown code 11. Codes 6 and
// 8 need a parameter and answer E_POINTER to null, while 9 needs none. None of them may end the
// loop.
TEST_F(EngineGraph, CommandsWhileMonitoring) {
  StartAndWaitForFrames();
  const LoopReply cases[] = {
      {5, E_UNEXPECTED}, {1, E_UNEXPECTED}, {11, E_UNEXPECTED}, {6, E_POINTER}, {9, S_OK}, {8, E_POINTER},
  };
  for (const LoopReply& c : cases) EXPECT_EQ(core->SendCommand(c.code, nullptr), c.reply) << "code " << c.code;
  EXPECT_TRUE(Monitoring());
  EXPECT_EQ(core->Stop(), S_OK);
}

// The request must arrive in two places: the engine's own settings and the output manager. The
// distinct offsets 5 and 7 would reveal a swap.
TEST_F(EngineGraph, ADVRStartIsStoredAndHandedToTheOutputs) {
  StartAndWaitForFrames();
  DVRSettings request;
  request.startNow = true;
  request.startRec = 1700000000;
  request.stopRec = 1700003600;
  request.begOffset = 5;
  request.endOffset = 7;
  request.maxLen = 3600;
  request.append = true;
  ASSERT_EQ(core->SendCommand(8, &request), S_OK);

  const CaptureSettings settings = engine().Settings();
  EXPECT_TRUE(settings.dvrEnabled);
  EXPECT_TRUE(settings.dvr.startNow);
  // The request never sets stopNow, so a start must not be taken for a stop as well.
  EXPECT_FALSE(settings.dvr.stopNow);
  EXPECT_EQ(settings.dvr.startRec, 1700000000);
  EXPECT_EQ(settings.dvr.stopRec, 1700003600);
  EXPECT_EQ(settings.dvr.maxLen, 3600);
  EXPECT_TRUE(settings.dvr.append);

  publish::IConnectionConfig* connections = nullptr;
  ASSERT_EQ(core->QueryInterface(&connections), S_OK);
  // The interface pointer is cast down to the manager behind it, because the test has to read back
  // what that object was given.
  const publish::DVRSettings handed = static_cast<publish::COutputManager*>(connections)->GetDVRSettings();
  EXPECT_TRUE(handed.enabled);
  EXPECT_TRUE(handed.startNow);
  EXPECT_FALSE(handed.stopNow);
  EXPECT_EQ(handed.startTime, 1700000000);
  EXPECT_EQ(handed.stopTime, 1700003600);
  EXPECT_EQ(handed.begOffset, 5u);
  EXPECT_EQ(handed.endOffset, 7u);
  EXPECT_EQ(handed.maxLen, 3600);
  EXPECT_TRUE(handed.append);
  EXPECT_EQ(core->Stop(), S_OK);
}

struct PreviewCase {
  int32_t codec;
  // The call text that must close the log line, which tells which encoder the engine looked for.
  const char16_t* failedCall;
};

// The source graph has neither encoder, so the search fails after the command is accepted. The
// sender still gets S_OK; the failure shows only in the log, and monitoring goes on.
TEST_F(EngineGraph, APreviewChoiceIsAnsweredFirstAndAMissingEncoderLogged) {
  const PreviewCase cases[] = {
      {1, u"m_pGraphBuilder->FindFilterByName(L\"VP62_PY8 Compressor\", &pFilterVP6.p())"},
      {2, u"m_pGraphBuilder->FindFilterByName(L\"H264 Compressor\", &pFilterH264.p())"},
  };
  for (const PreviewCase& c : cases) {
    CaptureSettings settings = engine().Settings();
    settings.videoinfo.videoCodec = c.codec;
    core->SetSettings(settings);
    // Cleared before the start, so event 0 is Graph.Run.Success and event 1 the failure line read
    // below.
    sink.Clear();
    StartAndWaitForFrames();
    int32_t index = 2;
    EXPECT_EQ(core->SendCommand(7, &index), S_OK);
    ASSERT_TRUE(WaitForEvent(u"FileLog"));
    const std::u16string line = sink.Events().at(1).text1;
    EXPECT_NE(line.find(u" : Failed with error "), std::u16string::npos);
    EXPECT_TRUE(line.ends_with(c.failedCall)) << "codec " << c.codec;
    EXPECT_TRUE(Monitoring());
    EXPECT_EQ(core->Stop(), S_OK);
  }
}

struct EventCase {
  const char* label;
  std::vector<LONG_PTR> devices;  // EC_DEVICE_LOST's second parameter, in order
  // Whether the loop ends, which is so when the last device value is kAttached.
  bool ends;
};

// Events taken in one round leave only their last device value: 0, 0, 1 ends the loop, while 1, 0,
// 0 lets it go on although a device was attached in between.
TEST_F(EngineGraph, OnlyTheLastPendingDeviceEventCounts) {
  const EventCase cases[] = {
      {"a lost device", {kLost}, false},
      {"lost twice, then attached", {kLost, kLost, kAttached}, true},
      {"attached, then lost twice", {kAttached, kLost, kLost}, false},
  };
  for (const EventCase& c : cases) {
    sink.Clear();
    // Queued before the run, the loop's first round takes them all at once.
    for (LONG_PTR device : c.devices) ASSERT_EQ(source.Raise(EC_DEVICE_LOST, 0, device), S_OK);
    StartAndWaitForFrames();
    // The queue must be empty before the loop is judged, or a case that should go on could pass
    // before its events were read.
    ASSERT_TRUE(WaitFor([&] { return !EventsPending(); })) << c.label;
    // An emptied queue does not yet mean the loop has acted, so the ending cases also wait for its
    // event.
    if (c.ends) {
      ASSERT_TRUE(WaitForEvent(u"Graph.Stopped.Attached")) << c.label;
    }
    EXPECT_EQ(Monitoring(), !c.ends) << c.label;
    EXPECT_EQ(Count(u"Graph.Stopped.Attached"), c.ends ? 1 : 0) << c.label;
    // Needed in the ending cases too, since the graph goes on running after its loop has ended.
    EXPECT_EQ(core->Stop(), S_OK);
  }
}

// Here the two events come in separate rounds: the loss alone changes nothing, and the later
// attachment ends monitoring. Frames keep arriving until Stop, which still succeeds and reports
// with no loop left.
TEST_F(EngineGraph, AnAttachedDeviceEndsTheLoopButNotTheGraph) {
  StartAndWaitForFrames();
  ASSERT_EQ(source.Raise(EC_DEVICE_LOST, 0, kLost), S_OK);
  ASSERT_TRUE(WaitFor([&] { return !EventsPending(); }));
  EXPECT_TRUE(Monitoring());
  ASSERT_EQ(source.Raise(EC_DEVICE_LOST, 0, kAttached), S_OK);
  ASSERT_TRUE(WaitForEvent(u"Graph.Stopped.Attached"));
  EXPECT_FALSE(Monitoring());
  EXPECT_EQ(GraphState(), State_Running);
  const std::size_t before = Frames();
  EXPECT_TRUE(WaitFor([&] { return Frames() > before; }));
  EXPECT_EQ(core->Stop(), S_OK);
  EXPECT_EQ(sink.Names(), (std::vector<std::u16string>{u"Graph.Run.Success", u"Graph.Stopped.Attached",
                                                        u"Graph.Stop.Success"}));
}

TEST_F(EngineGraph, AFilterThatRefusesToRunIsReported) {
  // The last argument is the error this filter answers when it is told to run.
  ComPtr<lvtest::MixerCaptureFilter> broken = lvtest::MixerCaptureFilter::Create(nullptr, {}, kDeviceBusy);
  ASSERT_EQ(source.Add(broken.get(), u"Broken Device"), S_OK);
  // Start succeeds even so, because it answers before the graph runs; the refusal arrives only as
  // events.
  ASSERT_EQ(core->Start(), S_OK);
  ASSERT_TRUE(WaitForEvent(u"Graph.Run.Failed"));
  EXPECT_FALSE(Monitoring());
  const auto events = sink.Events();
  // The order is file line, display line, Error, and last Graph.Run.Failed. Having waited for the
  // last one, the test can read all four.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_TRUE(events[1].text1.ends_with(u" : Error code = 0x80070005. Device may be already in use or not working."));
  EXPECT_EQ(events[2].name, u"Error");
  EXPECT_EQ(events[2].text1, u"Unknown Error Occurred.");
  EXPECT_EQ(GraphState(), State_Stopped);
  source.graph->RemoveFilter(broken.get());
}

// Destroys the engine in the middle of a run and then lets go of the objects from the outside in,
// checking at each step that no reference stays behind.
TEST_F(EngineGraph, ShutdownWhileRunningLeavesNothingAlive) {
  StartAndWaitForFrames();
  DestroyVendaroCore(core);
  core = nullptr;
  // The test's own references are the only ones left.
  for (IUnknown* filter : {static_cast<IUnknown*>(source.video.get()), static_cast<IUnknown*>(source.audio.get()),
                           static_cast<IUnknown*>(source.renderer.get())}) {
    EXPECT_EQ(lvtest::SourceTestGraph::OtherReferences(filter), 0u);
  }
  // The order matters: the builder goes before the graph is counted and the renderer before its
  // frame store, so that what they hold is not taken for a leak.
  source.builder.Reset();
  EXPECT_EQ(lvtest::SourceTestGraph::OtherReferences(source.graph), 0u);
  source.renderer.Reset();
  EXPECT_EQ(lvtest::SourceTestGraph::OtherReferences(source.frames.get()), 0u);
  // The sound object is the last counted one alive, and the test still holds it.
  EXPECT_EQ(source.counted, 1);
  source.sound.Reset();
  EXPECT_EQ(source.counted, 0);
  // Destroying the engine ends the run without a stop event.
  EXPECT_EQ(sink.Names(), std::vector<std::u16string>{u"Graph.Run.Success"});
}

// Two threads send commands, this one and `dvr`, while a third reads statistics and logs. Each
// command must get its own answer: S_OK for 9 and 7, E_UNEXPECTED for the 11 sent by Monitoring.
TEST_F(EngineGraph, CommandsFromTwoThreadsWhileTheGraphRunsAndStatisticsAreRead) {
  StartAndWaitForFrames();
  std::thread dvr([&] {
    int32_t index = 0;
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(core->SendCommand(9, nullptr), S_OK);
      EXPECT_EQ(core->SendCommand(7, &index), S_OK);
    }
  });
  std::thread reader([&] {
    VDCore::ICoreSettings* settings = nullptr;
    ASSERT_EQ(core->QueryInterface(&settings), S_OK);
    EncodingStatistics statistics;
    for (int i = 0; i < 200; ++i) {
      EXPECT_EQ(settings->GetStatistics(&statistics), S_OK);
      // The output manager's threads log through the engine.
      if (i % 20 == 0) engine().OnLog("connected");
    }
  });
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(Monitoring());
  // Both threads are joined before Stop, because their commands count on a loop that is still
  // running.
  dvr.join();
  reader.join();
  EXPECT_EQ(core->Stop(), S_OK);
  // The reader logs at 0, 20, 40 and so on up to 180, which makes 10 lines. The commands add no
  // display line.
  EXPECT_EQ(Count(u"DisplayLog"), 10);
  EXPECT_EQ(Count(u"Graph.Stop.Success"), 1);
}

}  // namespace
