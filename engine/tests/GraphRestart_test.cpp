// The restart of a running session after a multiplexer overflow, with two archive files on the
// engine's own output channels and packets pushed into the channels as the multiplexers would:
// the old recordings move to numbered names, new files take the names, both read in ffprobe.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "engine/tests/SessionFixture.h"
#include "flvmuxlib/Filter.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "platform/win32/WideString.h"

namespace {

namespace fs = std::filesystem;
using namespace lvtest;

struct Restart : Session {
  void SetUp() override {
    Session::SetUp();
    folder = fs::path(lvtest::MakeTestFolder("enginerestart"));
    // The engine's output manager, as the build reaches it.
    publish::IFileConfig* files = nullptr;
    ASSERT_EQ(engine().QueryInterface(uuidof<publish::IFileConfig>(), reinterpret_cast<void**>(&files)), S_OK);
    output = static_cast<publish::COutputManager*>(files);
    config.audioEnabled = true;
    config.audioCodec = 1;
    config.saveFileSettings.enabled = true;
    config.saveFileSettings.files = {Path("one.flv"), Path("two.flv")};
    engine().SetSettings(config);
    for (int i = 0; i < 2; ++i) {
      ComPtr<IBaseFilter> mux;
      ASSERT_EQ(RyxFlvMux::Filter::CreateInstance(nullptr, nullptr, IID_IBaseFilter, mux.ppv()), S_OK);
      ASSERT_EQ(source->graph->AddFilter(mux, i == 0 ? u"Mux" : u"Mux1"), S_OK);
      int32_t channel = 0;
      ASSERT_TRUE(output->CreateChannel(handlers.emplace_back(), channel));
      channels.push_back(channel);
      ASSERT_EQ(engine().CreateNewFile(config.saveFileSettings.files[i], channel, 0, 0, 320, 240), S_OK);
    }
  }
  void TearDown() override {
    Session::TearDown();
    fs::remove_all(folder);
  }
  std::u16string Path(const char* name) { return Utf8ToUtf16((folder / name).string()); }
  // Silent PCM through both channels; the first packet opens a channel's file.
  void SendPackets(uint32_t from) {
    std::vector<uint8_t> body(401, 0);
    body[0] = 0x3F;
    for (auto& handler : handlers)
      for (uint32_t time : {from, from + 10}) {
        RyxFlvSDK::tPacket packet{RyxFlvSDK::tPacket::kAudio, 1, body.data(), int32_t(body.size()), time};
        (*handler)(packet);
      }
  }
  std::string Probe(const char* name) {
    std::string probe;
    lvtest::RunCommand("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + (folder / name).string(),
                       &probe);
    return probe;
  }

  fs::path folder;
  publish::COutputManager* output = nullptr;
  std::vector<std::unique_ptr<RyxFlvMux::PacketHandler>> handlers;
  std::vector<int32_t> channels;
};

TEST_F(Restart, AnOverflowStartsFreshFilesAndRunsAgain) {
  config.videoinfo.autoAdjust.enabled = true;
  config.videoinfo.autoAdjust.maxBuffer = 2;
  // The window reads the statistics on its own thread all the while.
  std::atomic<bool> reading{true};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    VDCore::ICoreSettings* settings = &engine();
    EncodingStatistics statistics;
    while (reading) {
      settings->GetStatistics(&statistics);
      ++reads;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  StartEncoding();
  SendPackets(0);
  ASSERT_EQ(source->Raise(EC_MUX_QUEUE_FULL, 0, 0), S_OK);
  ASSERT_TRUE(WaitFor([&] { return Lines(u"FileLog", u"AutoAdjust feature is enabled") == 2; }));
  EXPECT_EQ(Lines(u"DisplayLog", u"Unexpected error encountered in encoding process."), 1);
  for (const char* name : {"one", "two"}) {
    const std::u16string old = Path((std::string(name) + ".flv").c_str());
    const std::u16string moved = Path((std::string(name) + ".0.flv").c_str());
    EXPECT_EQ(Lines(u"DisplayLog", u"Renaming existing file from " + old + u" to " + moved), 1) << name;
  }
  EXPECT_TRUE(Monitoring());
  EXPECT_EQ(GraphState(), State_Running);
  SendPackets(20);
  EXPECT_EQ(core->Stop(), S_OK);
  for (const char* name : {"one.0.flv", "two.0.flv", "one.flv", "two.flv"}) EXPECT_EQ(Probe(name), "pcm_s16le\n") << name;
  EXPECT_FALSE(fs::exists(folder / "one.1.flv"));
  EXPECT_TRUE(ErrorTitles().empty());
  // Started and stopped again, the worker with it.
  ASSERT_EQ(core->Start(), S_OK);
  ASSERT_TRUE(WaitForEvent(u"Graph.Run.Success", 2));
  ASSERT_TRUE(WaitFor([&] { return Lines(u"FileLog", u"AutoAdjust feature is enabled") == 3; }));
  EXPECT_EQ(core->Stop(), S_OK);
  EXPECT_EQ(Lines(u"FileLog", u"AutoAdjust feature is disabled"), 3);
  reading = false;
  reader.join();
  EXPECT_GT(reads, 0);
}

TEST_F(Restart, AFileThatCannotBeMadeAgainEndsTheSession) {
  StartEncoding();
  SendPackets(0);
  // The second output's channel is gone: its file cannot be made again.
  ASSERT_TRUE(output->DestroyChannel(channels[1]));
  ASSERT_EQ(source->Raise(EC_MUX_QUEUE_FULL, 0, 0), S_OK);
  ASSERT_TRUE(WaitForEvent(u"Graph.Run.Failed"));
  EXPECT_EQ(ErrorTitles(), std::vector<std::u16string>{u"Problem creating output file."});
  EXPECT_EQ(Lines(u"FileLog", u"Failed with error 80004005:CreateNewFile(strFileName,chID, "
                              u"m_Config.saveFileSettings.maxFileSize, m_Config.saveFileSettings.maxTime, width, "
                              u"height)"),
            1);
  ExpectEndedByTheLoop("failed restart");
  EXPECT_EQ(Probe("one.0.flv"), "pcm_s16le\n");
}

}  // namespace
