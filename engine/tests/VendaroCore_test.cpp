/*
 * Exercises the engine's outer surface without a graph: creation, command replies, interfaces,
 * events and the timecode registration. Commands go to the engine's own thread, and the reply
 * depends on its state: before initialisation, idle, or shut down. What happens inside the engine
 * comes out as events, which the recording sink keeps in order for the tests to compare. The sink
 * is passed in at creation and has to outlive the engine.
 */
#include "engine/VendaroCore.h"

#include <gtest/gtest.h>

#include "engine/TimecodeHandlerList.h"
#include "engine/tests/RecordingCoreSink.h"

namespace {

using lvtest::RecordingCoreSink;

// Creates the engine but does not initialise it, so each test picks the state it starts from.
// TearDown destroys it even if the test has already shut it down.
struct EngineFixture : ::testing::Test {
  void SetUp() override {
    CreateVendaroCore(&core, &sink);
    ASSERT_NE(core, nullptr);
  }
  void TearDown() override { DestroyVendaroCore(core); }
  VDCore::VendaroCore& Engine() { return *static_cast<VDCore::VendaroCore*>(core); }

  RecordingCoreSink sink;
  VDCore::IVendaroCore* core = nullptr;
};

// The output starts as a marker address, so the factory must write null itself when it refuses.
// Destroying null does nothing.
TEST(VendaroCoreFactory, NullSinkCreatesNothing) {
  VDCore::IVendaroCore* core = reinterpret_cast<VDCore::IVendaroCore*>(1);
  CreateVendaroCore(&core, nullptr);
  EXPECT_EQ(core, nullptr);
  DestroyVendaroCore(nullptr);
}

using EngineCommands = EngineFixture;

struct CommandCase {
  const char* label;
  bool initialized;
  DWORD code;
  HRESULT reply;
};

// The rows share one engine and depend on their order: the fourth initialises it, and the later
// ones meet the idle state. The same code 6 therefore answers E_UNEXPECTED before and E_NOTIMPL
// after.
TEST_F(EngineCommands, RepliesByState) {
  const CommandCase cases[] = {
      {"start before initialise", false, 5, E_UNEXPECTED},
      {"stop before initialise", false, 4, E_UNEXPECTED},
      {"auto-adjust before initialise", false, 6, E_UNEXPECTED},
      {"initialise", false, 1, S_OK},
      {"second initialise", true, 1, E_NOTIMPL},
      {"auto-adjust while idle", true, 6, E_NOTIMPL},
      {"unknown code while idle", true, 11, E_NOTIMPL},
      {"stop while idle", true, 4, S_OK},
  };
  for (const CommandCase& c : cases) {
    EXPECT_EQ(core->SendCommand(c.code, nullptr), c.reply) << c.label;
  }
}

TEST_F(EngineCommands, BeforeInitializeEveryCallIsUnexpectedAndShutdownEndsTheThread) {
  EXPECT_EQ(core->Start(), E_UNEXPECTED);
  EXPECT_EQ(core->Stop(), E_UNEXPECTED);
  EXPECT_TRUE(sink.Events().empty());
  // Shutdown answers like the other calls before initialisation but still ends the thread, so the
  // engine cannot be initialised afterwards.
  EXPECT_EQ(core->Shutdown(), E_UNEXPECTED);
  EXPECT_FALSE(Engine().Started());
  EXPECT_EQ(core->Initialize(), E_UNEXPECTED);
}

// With the thread gone nobody is left to serve a command, so the call must fail by itself instead
// of waiting for a reply.
TEST_F(EngineCommands, AfterShutdownCommandsFailAtOnce) {
  ASSERT_EQ(core->Initialize(), S_OK);
  EXPECT_EQ(core->Shutdown(), S_OK);
  EXPECT_FALSE(Engine().Started());
  EXPECT_EQ(core->SendCommand(4, nullptr), E_UNEXPECTED);
  EXPECT_EQ(core->Start(), E_UNEXPECTED);
}

// Stop() needs a graph and reports the failure as an event, whereas the bare stop command, code 4,
// answers S_OK to an idle engine.
TEST_F(EngineCommands, StopWithoutAGraphFails) {
  ASSERT_EQ(core->Initialize(), S_OK);
  EXPECT_EQ(core->Stop(), E_FAIL);
  ASSERT_EQ(sink.Events().size(), 1u);
  EXPECT_EQ(sink.Events()[0].category, u"DShowEvent");
  EXPECT_EQ(sink.Events()[0].name, u"Graph.Stop.Failed");
}

TEST_F(EngineCommands, StartWithoutAGraphAnswersAndReportsTheFailedRun) {
  ASSERT_EQ(core->Initialize(), S_OK);
  EXPECT_EQ(core->Start(), S_OK);
  // The next command is served only after the run ended.
  EXPECT_EQ(core->SendCommand(4, nullptr), S_OK);
  EXPECT_EQ(sink.Names(), std::vector<std::u16string>{u"Graph.Run.Failed"});
}

// 400 commands from two senders compete for one engine thread. Each must come back with its own
// reply, and neither sender may hang.
TEST_F(EngineCommands, CommandsFromTwoThreadsAreServedOneAtATime) {
  ASSERT_EQ(core->Initialize(), S_OK);
  auto send = [this] {
    for (int i = 0; i < 200; ++i) EXPECT_EQ(core->SendCommand(11, nullptr), E_NOTIMPL);
  };
  std::thread other(send);
  send();
  other.join();
}

using EngineInterfaces = EngineFixture;

TEST_F(EngineInterfaces, QueryInterfaceTable) {
  void* out = reinterpret_cast<void*>(1);
  // IUnknown itself is not offered. A refused query still clears the output pointer, and a null
  // output is told apart by E_POINTER.
  EXPECT_EQ(core->QueryInterface(IID_IUnknown, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(core->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  VDCore::ICoreSettings* settings = nullptr;
  ASSERT_EQ(core->QueryInterface(&settings), S_OK);
  ASSERT_NE(settings, nullptr);
  // One object, one count: the query added one.
  EXPECT_EQ(settings->AddRef(), 3u);
  EXPECT_EQ(core->AddRef(), 4u);

  publish::IConnectionConfig* connections = nullptr;
  publish::IFileConfig* files = nullptr;
  EXPECT_EQ(settings->QueryInterface(&connections), S_OK);
  EXPECT_NE(connections, nullptr);
  EXPECT_EQ(core->QueryInterface(&files), S_OK);
  ASSERT_NE(files, nullptr);
  EXPECT_EQ(files->GetFileState(u"sample"), 2);
}

// The count stops at zero instead of wrapping round, and reaching zero does not delete the engine.
// Its life ends with DestroyVendaroCore, not with the last Release.
TEST_F(EngineInterfaces, ReleaseBelowZeroGivesZeroAndTheEngineStaysUsable) {
  EXPECT_EQ(core->Release(), 0u);
  EXPECT_EQ(core->Release(), 0u);
  EXPECT_EQ(core->Initialize(), S_OK);
}

using EngineEvents = EngineFixture;

// One call gives two events with the same text, the file line before the display line. Tests that
// pick events by index rely on this order.
TEST_F(EngineEvents, DisplayLogSendsTheFileLineFirst) {
  Engine().DisplayLog(u"a");
  const auto events = sink.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].category, u"Log");
  EXPECT_EQ(events[0].name, u"FileLog");
  EXPECT_EQ(events[1].name, u"DisplayLog");
  for (const auto& event : events) {
    EXPECT_TRUE(event.text1.ends_with(u" : a")) << std::string(event.text1.begin(), event.text1.end());
    EXPECT_EQ(event.text2, u"");
  }
}

// The code is written without a 0x prefix, and the text of the call follows the colon directly.
TEST_F(EngineEvents, FailureLineHasTheCodeInLowerHexBeforeTheCall) {
  Engine().LogFailure(static_cast<HRESULT>(0x8004025F), u"m_pGraphBuilder->Render(pPin)");
  ASSERT_EQ(sink.Events().size(), 1u);
  EXPECT_TRUE(sink.Events()[0].text1.ends_with(u" : Failed with error 8004025f:m_pGraphBuilder->Render(pPin)"));
}

TEST_F(EngineEvents, ReportedErrorsAndTheUnknownCodeLine) {
  // 0, 1 and E_FAIL are passed over silently, so not every failure code leads to an event.
  Engine().ReportError(0);
  Engine().ReportError(1);
  Engine().ReportError(E_FAIL);
  EXPECT_TRUE(sink.Events().empty());

  // A code with its own text sends just the Error event.
  Engine().ReportError(-108);
  ASSERT_EQ(sink.Events().size(), 1u);
  EXPECT_EQ(sink.Events()[0].category, u"DShowEvent");
  EXPECT_EQ(sink.Events()[0].name, u"Error");
  EXPECT_EQ(sink.Events()[0].text1, u"Problem producing FLV formatted output.");
  EXPECT_EQ(sink.Events()[0].text2, u"");
  sink.Clear();

  // A code without a text first logs its value and then sends the general message: three events in
  // all. -100 as 32 unsigned bits is 0xffffff9c.
  Engine().ReportError(-100);
  const auto events = sink.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[1].name, u"DisplayLog");
  EXPECT_TRUE(events[1].text1.ends_with(u" : Error code = 0xffffff9c. Device may be already in use or not working."));
  EXPECT_EQ(events[2].name, u"Error");
  EXPECT_EQ(events[2].text1, u"Unknown Error Occurred.");
}

TEST_F(EngineEvents, OutputManagerLogsAndStatesReachTheSink) {
  // The narrow text is UTF-8 and must become UTF-16 on its way to the sink; the umlaut, quotation
  // marks and tick would show a byte-by-byte copy.
  Engine().OnLog("Verbindung zu «Würzburg» ✓");
  Engine().OnStateChanged();
  const auto events = sink.Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_TRUE(events[1].text1.ends_with(u" : Verbindung zu «Würzburg» ✓"));
  EXPECT_EQ(events[2].category, u"ConnectionEvents");
  EXPECT_EQ(events[2].name, u"StateChange");
}

TEST_F(EngineEvents, AGivenUpPrimaryServerPicksTheDisconnectedWording) {
  CaptureSettings settings;
  core->GetDefaultSettings(settings);
  settings.servers.front().url = u"rtmp://127.0.0.1/lïve";
  core->SetSettings(settings);
  // The address arrives as UTF-8, while the settings hold it as UTF-16. The ï makes sure the two
  // are matched after a real conversion. This call sends no event itself but changes the text for
  // the -139 that follows.
  Engine().OnReconnectEnded("rtmp://127.0.0.1/lïve", true);
  Engine().ReportError(-139);
  ASSERT_EQ(sink.Events().size(), 1u);
  EXPECT_EQ(sink.Events()[0].text1, u"Disconnected from OBQ Server");
}

TEST(EngineTimecode, TheLatestEngineReceivesTimecodeAndAGoneOneIsForgotten) {
  auto published = [] {
    // Starts as a marker address, so a null result proves that the callback ran and was given
    // null.
    TimecodeHandlerList* list = reinterpret_cast<TimecodeHandlerList*>(1);
    UseTimecodeHandlers([&](TimecodeHandlerList* handlers) { list = handlers; });
    return list;
  };
  RecordingCoreSink sink;
  VDCore::IVendaroCore* first = nullptr;
  VDCore::IVendaroCore* second = nullptr;
  CreateVendaroCore(&first, &sink);
  TimecodeHandlerList* firstList = published();
  EXPECT_NE(firstList, nullptr);
  CreateVendaroCore(&second, &sink);
  TimecodeHandlerList* secondList = published();
  EXPECT_NE(secondList, firstList);
  // The first engine is no longer the registered one, so its end must not clear the second one's
  // list.
  DestroyVendaroCore(first);
  EXPECT_EQ(published(), secondList);
  // Nothing falls back to an earlier engine: once the registered one is gone, the callback gets
  // null.
  DestroyVendaroCore(second);
  EXPECT_EQ(published(), nullptr);
}

}  // namespace
