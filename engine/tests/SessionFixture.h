#pragma once
// A running encoding session for the engine's tests: a new engine over a graph of the built-in
// devices that the test hands over as an encoding graph, the free-space seam answering any
// figure, and waits and readings of the events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/TextConversion.h"
#include "engine/VendaroCore.h"
#include "engine/tests/RecordingCoreSink.h"
#include "engine/testsupport/SourceTestGraph.h"
#include "platform/com/Apartment.h"

namespace lvtest {

using Engine = VDCore::VendaroCore;

inline constexpr LONG EC_MUX_QUEUE_FULL = 0x8001;
inline constexpr char16_t kPrimary[] = u"rtmp://127.0.0.1:1/live";
inline constexpr char16_t kBackup[] = u"rtmp://127.0.0.1:2/live";

inline bool WaitFor(const std::function<bool()>& condition, int seconds = 30) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The free-space seam: the figure the volume reports, and the folders asked about.
inline std::atomic<uint64_t> g_freeBytes{1ull << 40};
inline std::mutex g_foldersLock;
inline std::vector<std::u16string> g_folders;
inline BOOL AnswerFreeSpace(LPCWSTR folder, uint64_t* freeBytes) {
  std::lock_guard guard(g_foldersLock);
  g_folders.push_back(folder);
  *freeBytes = g_freeBytes;
  return TRUE;
}
inline size_t FoldersAsked() {
  std::lock_guard guard(g_foldersLock);
  return g_folders.size();
}

struct Session : ::testing::Test {
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
      std::lock_guard guard(g_foldersLock);
      g_folders.clear();
    }
    g_freeBytes = 1ull << 40;
    Open();
  }
  void TearDown() override {
    Close();
    CoUninitialize();
  }
  // A new engine over a new graph of the devices, initialised and idle.
  void Open() {
    source = std::make_unique<lvtest::SourceTestGraph>();
    ASSERT_EQ(source->Build(), S_OK);
    CreateVendaroCore(&core, &sink);
    ASSERT_NE(core, nullptr);
    ASSERT_EQ(core->Initialize(), S_OK);
    engine().SetFreeSpaceQuery(AnswerFreeSpace);
    config = engine().Settings();
    config.videoEnabled = true;
    config.videoinfo.videoCodec = 1;
    config.videoinfo.outputs = {OutputStream{300, 320, 240}, OutputStream{200, 160, 120}};
    config.streamingEnabled = false;
    config.servers.clear();
    for (const auto& [url, role] : {std::pair{kPrimary, u"Primary"}, std::pair{kBackup, u"Backup"}}) {
      ServerSettings& server = config.servers.emplace_back();
      server.url = url;
      server.role = role;
    }
  }
  void Close() {
    if (core) DestroyVendaroCore(core);
    core = nullptr;
    source.reset();
    sink.Clear();
  }
  Engine& engine() { return *static_cast<Engine*>(core); }
  void StartEncoding() {
    engine().SetSettings(config);
    engine().SetGraph(source->graph, source->builder, 2);
    ASSERT_EQ(core->Start(), S_OK);
    ASSERT_TRUE(WaitForEvent(u"Graph.Run.Success"));
  }
  int Count(const std::u16string& name) {
    int count = 0;
    for (const auto& event : sink.Events()) count += event.name == name;
    return count;
  }
  bool WaitForEvent(const std::u16string& name, int count = 1, int seconds = 30) {
    return WaitFor([&] { return Count(name) >= count; }, seconds);
  }
  // Log lines of that name ending in the text.
  int Lines(const std::u16string& name, const std::u16string& text) {
    int count = 0;
    for (const auto& event : sink.Events()) count += event.name == name && event.text1.ends_with(u" : " + text);
    return count;
  }
  std::vector<std::u16string> ErrorTitles() {
    std::vector<std::u16string> titles;
    for (const auto& event : sink.Events())
      if (event.name == u"Error") titles.push_back(event.text1);
    return titles;
  }
  bool Monitoring() { return core->SendCommand(11, nullptr) == E_UNEXPECTED; }
  OAFilterState GraphState() {
    ComPtr<IMediaControl> control;
    source->graph->QueryInterface(&control.p());
    OAFilterState state = -1;
    control->GetState(1000, &state);
    return state;
  }
  // The loop ended the session by itself: the graph is stopped and a later Stop is harmless.
  void ExpectEndedByTheLoop(const char* what) {
    EXPECT_FALSE(Monitoring()) << what;
    EXPECT_EQ(GraphState(), State_Stopped) << what;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(core->Stop(), S_OK) << what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << what;
    EXPECT_EQ(Count(u"Graph.Stop.Success"), 1) << what;
  }

  std::unique_ptr<lvtest::SourceTestGraph> source;
  lvtest::RecordingCoreSink sink;
  VDCore::IVendaroCore* core = nullptr;
  CaptureSettings config;
};

}  // namespace lvtest
