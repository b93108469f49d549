// The multiplexer notification sink on three real multiplexers in a running graph, each recording
// through a channel of the real output manager into an archive file.
#include "engine/MuxSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "engine/MuxLookup.h"
#include "engine/StreamMetadata.h"
#include "engine/VendaroCore.h"
#include "engine/tests/RecordingCoreSink.h"
#include "engine/tests/ToneScript.h"
#include "flvmuxlib/tests/MuxTestKit.h"
#include "media/filewriters/tests/support/FlvTestTools.h"

namespace lvtest {
namespace {

using VDCore::MuxSink;

// The engine's side of the sinks: display lines through a real engine, the real metadata pass
// and file metadata over the output manager; every call recorded.
class SinkOwner final : public VDCore::IMuxSinkOwner {
 public:
  // Stores references and a plain graph pointer without taking a reference on it, so all four
  // arguments must outlive this object.
  SinkOwner(VDCore::VendaroCore& engine, IFilterGraph* graph, const CaptureSettings& config,
            publish::COutputManager& output)
      : m_engine(engine), m_graph(graph), m_config(config), m_output(output) {}

  void DisplayLog(const std::u16string& text) override { m_engine.DisplayLog(text); }
  void PassMuxMetadataToChannels() override {
    // Builds the metadata pass anew on each call, from the graph and settings as they are then.
    // The lock is taken only afterwards, for the counter, and is not held during the pass.
    EXPECT_EQ(VDCore::StreamMetadata(m_graph, m_config).PassMuxMetadataToChannels(m_output), S_OK);
    std::lock_guard guard(m_lock);
    ++passes;
  }
  void WriteFileMetadata(int32_t channel) override {
    m_output.WriteFileMetadata(channel);
    std::lock_guard guard(m_lock);
    written.push_back(channel);
  }

  int Passes() {
    std::lock_guard guard(m_lock);
    return passes;
  }
  // Returns a sorted copy, since the order in which several multiplexers report is not fixed.
  // Comparing it with channels therefore relies on channel numbers having been handed out in
  // ascending order.
  std::vector<int32_t> Written() {
    std::lock_guard guard(m_lock);
    std::vector<int32_t> sorted = written;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }

 private:
  VDCore::VendaroCore& m_engine;
  IFilterGraph* const m_graph;
  const CaptureSettings& m_config;
  publish::COutputManager& m_output;
  std::mutex m_lock;
  int passes = 0;
  std::vector<int32_t> written;
};

// Build sets up the multiplexers, RunToTheEnd plays the tone and closes the files, and only then
// do the tests read the lines, the counts and the files. The vectors run in parallel: index i is
// the same output in each of them.
class MuxSinkTest : public DShowTest {
 public:
  MuxSinkTest() : folder(MakeTestFolder("enginemuxsink")) {}
  ~MuxSinkTest() override {
    // The graph stops first, so that no packet is under way while sinks and outputs are being
    // detached.
    control->Stop();
    // Build appends to muxes last, so each index here has its cookie even if an assertion ended
    // Build early.
    for (size_t i = 0; i < muxes.size(); ++i) {
      ComPtr<IConnectionPoint> point;
      OutputInterface<IConnectionPointContainer>(muxes[i])->FindConnectionPoint(
          uuidof<RyxFlvSDK::IFlvMuxNotifySink>(), &point.p());
      point->Unadvise(cookies[i]);
      // The multiplexer was given a bare pointer to a handler owned by the handlers vector, so it
      // is cleared before that vector is destroyed.
      OutputInterface<RyxFlvSDK::IFlvMuxConfig>(muxes[i])->SetOutput(0, nullptr);
    }
    DestroyVendaroCore(core);
    std::filesystem::remove_all(folder);
  }
  VDCore::VendaroCore& Engine() { return *static_cast<VDCore::VendaroCore*>(core); }

  // count multiplexers, each fed a half second of tone and recording to a file of its own.
  void Build(int count) {
    // A single output stands for an audio-only session; two or more need video enabled in the
    // settings.
    config.videoEnabled = count > 1;
    config.videoinfo.outputs.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
      ComPtr<IBaseFilter> mux = Add(CreateMux(), VDCore::GetMuxNameByIndex(i).c_str());
      int32_t channel = 0;
      ASSERT_TRUE(output.CreateChannel(handlers.emplace_back(), channel));
      channels.push_back(channel);
      // Later growth of the vector moves the unique_ptrs but not the handlers they own, so this
      // pointer stays valid.
      OutputInterface<RyxFlvSDK::IFlvMuxConfig>(mux)->SetOutput(channel, handlers.back().get());
      const std::string path = folder + "/out" + std::to_string(i) + ".flv";
      paths.push_back(path);
      FileInfo info{};
      info.audioPresent = true;
      int32_t format = 1, fileId = 0;
      ASSERT_EQ(output.CreateFile(std::u16string(path.begin(), path.end()), format, info, fileId, channel, 0, 0),
                S_OK);
      fileIds.push_back(fileId);

      // Only the first output's sink is created with true, which is why several multiplexers still
      // yield one set of display lines.
      MuxSink* sink = MuxSink::Create(&owner, i == 0);
      ComPtr<IConnectionPoint> point;
      OutputInterface<IConnectionPointContainer>(mux)->FindConnectionPoint(uuidof<RyxFlvSDK::IFlvMuxNotifySink>(),
                                                                           &point.p());
      // Advise fills in the new cookie during the call, so later growth of the vector does no
      // harm; the destructor needs the value for Unadvise.
      ASSERT_EQ(point->Advise(sink, &cookies.emplace_back()), S_OK);
      EXPECT_EQ(sink->Release(), 1u);  // the connection point keeps the sink

      const MediaType type = Pcm(44100, 2);
      ComPtr<TestSource> source = TestSource::Create(nullptr, {type, 0, 400000, -1, 0});
      // No end of stream: the stop ends the session, as in a live capture.
      source->SetScript(ToneScript(44100, 2, 5, 4410), false);
      Add(ComPtr<IBaseFilter>(source.get()), (u"Source" + VDCore::GetMuxNameByIndex(i)).c_str());
      ASSERT_EQ(graph->ConnectDirect(Pin(source.get(), u"Output"), Pin(mux, u"audio"), &type), S_OK);
      sources.push_back(source);
      muxes.push_back(mux);
    }
  }

  void RunToTheEnd() {
    ASSERT_EQ(control->Run(), S_OK);
    EXPECT_TRUE(Within([&] {
      for (auto& source : sources)
        if (source->Delivered() + source->Refused() < 5) return false;
      return true;
    }));
    control->Stop();
    // Closing the files comes after the stop, when the multiplexers have finished writing, and
    // before a test reads them with ffprobe.
    for (int32_t fileId : fileIds) EXPECT_EQ(output.DestroyFileAdapter(fileId), S_OK);
  }

  // The sinks' lines (the output manager adds its own when it closes a file).
  std::vector<std::u16string> DisplayLines() {
    std::vector<std::u16string> lines;
    for (const RecordedEvent& event : events.Events()) {
      if (event.name != u"DisplayLog") continue;
      // The colons within the time have no spaces around them, so the first match is the end of
      // the stamp, and 3 is the length of the separator. Every display line must carry a stamp for
      // this to hold.
      const std::u16string text = event.text1.substr(event.text1.find(u" : ") + 3);
      if (!text.starts_with(u"File ")) lines.push_back(text);
    }
    return lines;
  }

  // Static because it runs while the fixture's members are still being initialised, and it uses
  // nothing but the sink passed to it.
  static VDCore::IVendaroCore* NewEngine(RecordingCoreSink& sink) {
    VDCore::IVendaroCore* engine = nullptr;
    CreateVendaroCore(&engine, &sink);
    return engine;
  }

  std::string folder;
  // Has to precede core, whose initialiser hands this sink to the engine.
  RecordingCoreSink events;
  // Made before the members that use it.
  VDCore::IVendaroCore* core = NewEngine(events);
  CaptureSettings config;
  publish::COutputManager output{&Engine()};
  // Refers to config and output, so it is declared after them and destroyed before them.
  SinkOwner owner{Engine(), graph.get(), config, output};
  std::vector<std::unique_ptr<RyxFlvMux::PacketHandler>> handlers;
  std::vector<int32_t> channels, fileIds;
  std::vector<DWORD> cookies;
  std::vector<std::string> paths;
  std::vector<ComPtr<IBaseFilter>> muxes;
  std::vector<ComPtr<TestSource>> sources;
};

TEST_F(MuxSinkTest, AnAudioOnlySessionGivesItsLinesInOrder) {
  Build(1);
  RunToTheEnd();
  EXPECT_EQ(DisplayLines(), (std::vector<std::u16string>{u"Session Started", u"Audio Encoding Started ",
                                                         u"Audio Encoding Stopped", u"Session Stopped"}));
  // One pass per multiplexer: 1 here, 3 in the test with three outputs.
  EXPECT_EQ(owner.Passes(), 1);
  EXPECT_EQ(owner.Written(), channels);
}

TEST_F(MuxSinkTest, ThreeOutputsGiveOneSetOfLinesAndEveryPassAndFile) {
  Build(3);
  RunToTheEnd();
  EXPECT_EQ(DisplayLines(), (std::vector<std::u16string>{u"Session Started", u"Audio Encoding Started ",
                                                         u"Audio Encoding Stopped", u"Session Stopped"}));
  EXPECT_EQ(owner.Passes(), 3);
  // The sinks of outputs 1 and 2 write no lines, yet their files get their metadata.
  EXPECT_EQ(owner.Written(), channels);
  for (const std::string& path : paths) {
    std::string tags;
    RunCommand("ffprobe -v error -show_entries format_tags=lvqeversion -of csv=p=0 " + path, &tags);
    // ffprobe prints the bare tag value and a newline. Reading it back from every path shows that
    // the metadata reached each file, not merely that the call was made.
    EXPECT_EQ(tags, "3.1.0.8703\n") << path;
  }
}

TEST(MuxSinkObject, InterfacesAndReferences) {
  struct NoOwner final : VDCore::IMuxSinkOwner {
    void DisplayLog(const std::u16string&) override {}
    void PassMuxMetadataToChannels() override {}
    void WriteFileMetadata(int32_t) override {}
  } owner;
  MuxSink* sink = MuxSink::Create(&owner, true);
  ASSERT_NE(sink, nullptr);
  EXPECT_EQ(sink->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  // Starts as a non-null pointer, so the null check below proves that a failed query clears the
  // result.
  void* itf = &owner;
  EXPECT_EQ(sink->QueryInterface(uuidof<RyxFlvSDK::IFlvMuxConfig>(), &itf), E_NOINTERFACE);
  EXPECT_EQ(itf, nullptr);
  ASSERT_EQ(sink->QueryInterface(uuidof<RyxFlvSDK::IFlvMuxNotifySink>(), &itf), S_OK);
  EXPECT_EQ(itf, static_cast<RyxFlvSDK::IFlvMuxNotifySink*>(sink));
  ASSERT_EQ(sink->QueryInterface(IID_IUnknown, &itf), S_OK);
  // Create gives the first reference and the two successful queries one each, so this is the
  // fourth; the four releases below count back to zero.
  EXPECT_EQ(sink->AddRef(), 4u);
  EXPECT_EQ(sink->Release(), 3u);
  EXPECT_EQ(sink->Release(), 2u);
  EXPECT_EQ(sink->Release(), 1u);
  EXPECT_EQ(sink->Release(), 0u);  // deleted: a leak or a second delete shows under the sanitizers
}

}  // namespace
}  // namespace lvtest
