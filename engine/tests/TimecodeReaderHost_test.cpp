// The timecode plug-in host with plug-ins built for the tests (each behaviour its own library)
// and with the real Tidereel plug-in on a DV test device in a running graph.
#include "engine/TimecodeReaderHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "engine/TimecodeHandlerList.h"
#include "engine/tests/EngineServiceTest.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "media/framework/testsupport/DvTestCapture.h"
#include "platform/dshow/tests/DShowTestKit.h"

namespace lvtest {
namespace {

namespace fs = std::filesystem;

constexpr char16_t kNoPlugin[] =
    u"Either selected device is not capable of generating Timecode or DLL for selected device not found in "
    u"specified directory.";

// A multiplexer's timecode intake stand-in: keeps what it is given.
class TimecodeRecorder final : public RyxFlvMux::TimecodeHandler {
 public:
  // In a running graph samples arrive while the test polls Received, hence the lock. The text is
  // copied into a string, so nothing depends on the caller's buffer afterwards.
  long operator()(int64_t start, const char* text) override {
    std::lock_guard guard(m_lock);
    m_received.emplace_back(start, text);
    return 0;
  }
  RyxFlvMux::TimecodeHandler* Clone() const override { return nullptr; }
  std::vector<std::pair<int64_t, std::string>> Received() {
    std::lock_guard guard(m_lock);
    return m_received;
  }

 private:
  std::mutex m_lock;
  std::vector<std::pair<int64_t, std::string>> m_received;
};

CaptureSettings Wanted(bool wanted, bool burn = false, BYTE row = 0, BYTE column = 0) {
  CaptureSettings config;
  config.videoinfo.timecodeinfo.enabled = wanted;
  config.videoinfo.timecodeinfo.deviceTimecode = true;
  config.videoinfo.timecodeinfo.burnIn = burn;
  config.videoinfo.timecodeinfo.vitcLine = 21;
  config.videoinfo.timecodeinfo.burnInRow = row;
  config.videoinfo.timecodeinfo.burnInColumn = column;
  return config;
}

// A plug-in library of the tests, opened beside the host so that its records stay readable.
class TestPlugin {
 public:
  // Loading the same file again yields the same library with one more reference, so this object
  // sees the state the host changes, even after the host lets go. The path has to be the installed
  // copy, since another file would be a separate library.
  explicit TestPlugin(const fs::path& path) : m_library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    EXPECT_NE(m_library, nullptr) << dlerror();
  }
  ~TestPlugin() {
    if (m_library) dlclose(m_library);
  }
  std::string Calls() { return Call<const char* (*)()>("TestPluginCalls")(); }
  int Readers() { return Call<int (*)()>("TestPluginReaders")(); }
  void Fire(REFERENCE_TIME start, const char* text) {
    Call<void (*)(REFERENCE_TIME, const char*)>("TestPluginFire")(start, text);
  }

 private:
  template <class F>
  F Call(const char* name) {
    return reinterpret_cast<F>(dlsym(m_library, name));
  }
  void* m_library;
};

class TimecodeHostTest : public EngineServiceTest {
 public:
  TimecodeHostTest() : folder(MakeTestFolder("enginetimecode")) {}
  ~TimecodeHostTest() override { fs::remove_all(folder); }

  // Puts the test plug-in of that behaviour into the folder under the name given.
  fs::path Install(const std::string& behaviour, const std::string& name) {
    const fs::path target = fs::path(folder) / name;
    fs::copy_file(fs::path(LV_TEST_PLUGIN_DIR) / (behaviour + ".so"), target);
    return target;
  }
  HRESULT Attach(const CaptureSettings& config, const std::string& from) {
    return host.AttachTimecodeReader(from, config, nullptr, capture, &reader.p());
  }

  std::string folder;
  bool supported = true, burnIn = true;  // the search sets both
  // The host takes both flags at construction and Attach doesn't pass them, so they have to be
  // declared before it, and a test may reset them between searches.
  VDCore::TimecodeReaderHost host{Engine(), supported, burnIn};
  ComPtr<IBaseFilter> capture = DvTestCapture::Create({});
  ComPtr<IBaseFilter> reader;
};

TEST_F(TimecodeHostTest, NoFolderOrNoLibrary) {
  for (const std::string& from : {folder + "/missing", folder}) {
    sink.Clear();
    supported = burnIn = false;
    EXPECT_EQ(Attach(Wanted(true), from), E_FAIL) << from;
    EXPECT_EQ(Lines(u"DisplayLog"), std::vector<std::u16string>{kNoPlugin}) << from;
    EXPECT_FALSE(supported);
    EXPECT_FALSE(burnIn);
    EXPECT_EQ(reader.get(), nullptr);
  }
}

TEST_F(TimecodeHostTest, LibrariesThatCannotServeAreSkippedForALaterOne) {
  Install("noexport", "a.so");
  Install("declines", "b.so");
  // The names set the order this test relies on: c.so has to be tried before d.so, or the refusing
  // plug-in would record no call.
  const fs::path refusing = Install("refuses", "c.so");
  const fs::path accepting = Install("accepts", "d.so");
  TestPlugin refuses(refusing), accepts(accepting);
  ASSERT_EQ(Attach(Wanted(true, true, 2, 1), folder), S_OK);
  EXPECT_EQ(reader.get(), capture.get());
  EXPECT_TRUE(supported);
  EXPECT_TRUE(burnIn);
  // The refusing plug-in is given up after SetDevice: it gets no values and no attach, and no
  // reader of it remains.
  EXPECT_EQ(refuses.Calls(), "SetDevice;");
  EXPECT_EQ(refuses.Readers(), 0);
  // The VITC line, burn-in on, top and center (4 + 16), then the attach and the callback.
  EXPECT_EQ(accepts.Calls(), "SetDevice;SetValue 0 21;SetValue 1 1;SetValue 2 20;AttachToGraph;SetCallback;");
  EXPECT_EQ(accepts.Readers(), 1);
  EXPECT_TRUE(Lines(u"DisplayLog").empty());
}

TEST_F(TimecodeHostTest, NotWantedProbesWithoutAttaching) {
  const TestPlugin accepts(Install("accepts", "a.so"));
  // The search still runs when timecode isn't wanted and raises both flags from false, yet the
  // call ends in E_FAIL. That result alone therefore doesn't mean that no plug-in was found.
  supported = burnIn = false;
  EXPECT_EQ(Attach(Wanted(false, true), folder), E_FAIL);
  EXPECT_TRUE(supported);
  EXPECT_TRUE(burnIn);
  EXPECT_EQ(reader.get(), nullptr);
  EXPECT_TRUE(Lines(u"DisplayLog").empty());
}

TEST_F(TimecodeHostTest, WithoutBurnInNeitherSwitchNorPosition) {
  TestPlugin plugin(Install("accepts_noburnin", "a.so"));
  burnIn = false;
  ASSERT_EQ(Attach(Wanted(true, true, 2, 1), folder), S_OK);
  EXPECT_FALSE(burnIn);
  // Burn-in is asked for at row 2, column 1, yet values 1 and 2 are not set, because this plug-in
  // doesn't offer it. The VITC line in value 0 is set regardless.
  EXPECT_EQ(plugin.Calls(), "SetDevice;SetValue 0 21;AttachToGraph;SetCallback;");
}

// Rows 0 to 2 give 1, 2 and 4, columns 0 to 2 give 8, 16 and 32, and the two are added: row 2,
// column 1 is 4 + 16 = 20. An index past 2 adds nothing, so row 3, column 0 is 8 and 7, 7 is 0.
TEST(TimecodePosition, RowAndColumnBits) {
  const struct {
    int row, column;
    LONG bits;
  } cases[] = {{0, 0, 9}, {1, 1, 18}, {2, 1, 20}, {2, 2, 36}, {3, 0, 8}, {0, 5, 1}, {7, 7, 0}};
  for (const auto& c : cases) EXPECT_EQ(VDCore::TimecodePositionBits(c.row, c.column), c.bits) << c.row << c.column;
}

TEST_F(TimecodeHostTest, ASearchThatFreesAKeptLibraryReleasesItsReaderFirst) {
  TestPlugin plugin(Install("accepts", "a.so"));
  ASSERT_EQ(Attach(Wanted(true), folder), S_OK);
  EXPECT_EQ(plugin.Readers(), 1);
  reader.Reset();
  ASSERT_EQ(Attach(Wanted(true), folder), S_OK);
  // A count of 2 would mean that the first reader was still alive. The TestPlugin handle keeps the
  // counter readable across the host's unloading.
  EXPECT_EQ(plugin.Readers(), 1);  // the first reader went before its library
}

TEST_F(TimecodeHostTest, CallbacksReachTheLatestEnginesHandlersOnly) {
  TestPlugin plugin(Install("accepts", "a.so"));
  ASSERT_EQ(Attach(Wanted(true), folder), S_OK);
  TimecodeRecorder first, second;
  TimecodeHandlerList handlers{&first, &second};
  // The list is published by address and lives on the test's stack, so it has to be withdrawn
  // before the test returns.
  PublishTimecodeHandlers(&handlers);
  plugin.Fire(400000, "01:02:03:04");
  const std::vector<std::pair<int64_t, std::string>> expected{{400000, "01:02:03:04"}};
  EXPECT_EQ(first.Received(), expected);
  EXPECT_EQ(second.Received(), expected);

  // A later engine takes over, and once it is gone nothing is reached.
  VDCore::IVendaroCore* later = nullptr;
  // Creating an engine is enough to take over the callbacks, without a search of its own.
  // Destroying it doesn't hand them back, so the calls at 800000 and 1200000 both reach no
  // handler.
  CreateVendaroCore(&later, &sink);
  plugin.Fire(800000, "01:02:03:05");
  DestroyVendaroCore(later);
  plugin.Fire(1200000, "01:02:03:06");
  EXPECT_EQ(first.Received(), expected);
  WithdrawTimecodeHandlers(&handlers);
}

TEST_F(TimecodeHostTest, NoHandlersNothingHappens) {
  TestPlugin plugin(Install("accepts", "a.so"));
  ASSERT_EQ(Attach(Wanted(true), folder), S_OK);
  TimecodeHandlerList none;
  PublishTimecodeHandlers(&none);
  plugin.Fire(0, "00:00:00:00");
  WithdrawTimecodeHandlers(&none);
  EXPECT_TRUE(none.empty());
}

// Tidereel on a DV test device: every sample's timecode reaches two handlers.
class TidereelHost : public DShowTest {
 public:
  ~TidereelHost() override {
    // The plug-in's filter code lives in its library: the graph goes first.
    ReleaseGraph();
    // The host refers to the core, so it goes first. The graph belongs to the base class and would
    // outlive both without the explicit release.
    host.reset();
    DestroyVendaroCore(core);
  }
  RecordingCoreSink events;
  VDCore::IVendaroCore* core = [this] {
    VDCore::IVendaroCore* engine = nullptr;
    CreateVendaroCore(&engine, &events);
    return engine;
  }();
  bool supported = false, burnIn = false;
  // A pointer rather than a plain member, because the destructor has to end the host before it
  // destroys the core.
  std::unique_ptr<VDCore::TimecodeReaderHost> host =
      std::make_unique<VDCore::TimecodeReaderHost>(*static_cast<VDCore::VendaroCore*>(core), supported, burnIn);
};

TEST_F(TidereelHost, EverySamplesTimecodeReachesTheHandlers) {
  DvTestSettings settings;
  // The device alternates between the two codes, packed as two decimal digits a byte: even samples
  // read 01:02:03:04 and odd ones 12:34:56:07.
  settings.timecodes = {0x01020304, 0x12345607};
  settings.limit = 8;
  // In units of 100 ns, so 40 ms a sample; the eighth starts at 7 * 400000 = 2800000.
  settings.duration = 400000;
  DvTestCapture* device = nullptr;
  ComPtr<IBaseFilter> capture = DvTestCapture::Create(settings, &device);
  Add(capture, u"SOURCE");
  ComPtr<IBaseFilter> reader;
  ASSERT_EQ(host->AttachTimecodeReader(LV_TIMECODE_DIR, Wanted(true), graph, capture, &reader.p()), S_OK);
  EXPECT_TRUE(supported);
  ComPtr<IBaseFilter> renderer = AddSystem(CLSID_NullRenderer, u"Renderer");
  ASSERT_EQ(graph->ConnectDirect(Pin(reader, u"Output"), Pin(renderer, u"In"), nullptr), S_OK);

  TimecodeRecorder first, second;
  TimecodeHandlerList handlers{&first, &second};
  // Published before Run so that the first sample already finds its handlers.
  PublishTimecodeHandlers(&handlers);
  ASSERT_EQ(control->Run(), S_OK);
  // Waits until eight samples are in; the exact count is checked only after Stop, so a ninth would
  // show as well.
  EXPECT_TRUE(Within([&] { return second.Received().size() >= 8; }));
  control->Stop();
  WithdrawTimecodeHandlers(&handlers);
  for (TimecodeRecorder* recorder : {&first, &second}) {
    const auto received = recorder->Received();
    ASSERT_EQ(received.size(), 8u);
    for (size_t i = 0; i < received.size(); ++i) {
      EXPECT_EQ(received[i].first, REFERENCE_TIME(i) * settings.duration) << i;
      EXPECT_EQ(received[i].second, i % 2 == 0 ? "01:02:03:04" : "12:34:56:07") << i;
    }
  }
}

}  // namespace
}  // namespace lvtest
