// Auto-adjust in a closed loop: a model encoder publishes through the output manager to nginx
// over a throttling relay slower than the stream. Auto-adjust reads the real send queue's
// statistics and either makes the queue drop frames (the buffered time stays bounded where it
// grew before) or lowers the model's bit rate and frame rate to fit the link, and raises them
// again once the limit is lifted.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <thread>

#include "platform/win32/WideString.h"
#include "publish/autoadjust/CAutoAdjust.h"
#include "publish/autoadjust/tests/FakeEngine.h"
#include "publish/output/COutputManager.h"
#include "publish/output/tests/EngineSink.h"
#include "publish/testsupport/FlvFixture.h"
#include "publish/testsupport/PeerProcess.h"
#include "publish/testsupport/RtmpServerPeer.h"
#include "publish/testsupport/ThrottlingProxy.h"
#include "publish/testsupport/WaitUntil.h"

namespace publish {
namespace {

using RyxFlvSDK::tPacket;

constexpr int32_t kConfiguredKbps = 600;
constexpr int32_t kLinkKbps = 300;
constexpr WORD kMinimumKbps = 50;
constexpr int32_t kFramesPerSecond = 25;
const std::string kStream = "show";

// Video at the engine's current bit rate and frame-rate percentage, in real time: H.264 tag
// bodies of the size the rate gives (the server relays them without decoding), a key frame each
// second, after the decoder configuration of an ffmpeg-made stream.
class ModelEncoder {
 public:
  ModelEncoder(FakeEngine& engine, RyxFlvMux::PacketHandler& handler, std::vector<uint8_t> configuration)
      : m_engine(engine), m_handler(handler), m_configuration(std::move(configuration)) {
    m_thread = std::thread([this] { run(); });
  }
  ~ModelEncoder() {
    m_stop = true;
    m_thread.join();
  }

 private:
  void run() {
    tPacket header{tPacket::kVideo, 1, m_configuration.data(), int32_t(m_configuration.size()), 0};
    m_handler(header);
    const auto begin = std::chrono::steady_clock::now();
    for (uint32_t frame = 0; !m_stop; ++frame) {
      const uint32_t time = frame * 1000 / kFramesPerSecond;
      std::this_thread::sleep_until(begin + std::chrono::milliseconds(time));
      const auto [kbps, percent] = m_engine.current(0);
      const bool key = frame % kFramesPerSecond == 0;
      // At a lower frame rate, frames are left out evenly and the rest carry the whole rate.
      if (!key && (frame + 1) * percent / 100 == frame * percent / 100) continue;
      const size_t size = std::max<size_t>(16, size_t(kbps) * 125 * 100 / (kFramesPerSecond * size_t(std::max(percent, 1))));
      std::vector<uint8_t> body(size, 0);
      body[0] = key ? 0x17 : 0x27;
      body[1] = 1;
      const uint32_t nal = uint32_t(size - 9);
      for (int i = 0; i < 4; ++i) body[5 + i] = uint8_t(nal >> (24 - 8 * i));
      body[9] = key ? 0x65 : 0x41;
      tPacket packet{tPacket::kVideo, 1, body.data(), int32_t(body.size()), time};
      m_handler(packet);
    }
  }

  FakeEngine& m_engine;
  RyxFlvMux::PacketHandler& m_handler;
  std::vector<uint8_t> m_configuration;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

class AutoAdjustLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    m_folder = publishtest::MakeTempFolder("lv_autoadjust_loop_");
    publishtest::FlvFixture fixture;
    ASSERT_TRUE(fixture.make(m_folder, 1, 300));
    for (const publishtest::FlvTag& tag : fixture.tags())
      if (tag.type == 9 && tag.body.size() > 1 && tag.body[1] == 0) m_configuration = tag.body;
    ASSERT_FALSE(m_configuration.empty());
    ASSERT_TRUE(m_server.start());
    m_proxy = std::make_unique<publishtest::ThrottlingProxy>(m_server.port(), kLinkKbps * 125);
    ASSERT_GT(m_proxy->port(), 0);
    m_url = "rtmp://127.0.0.1:" + std::to_string(m_proxy->port()) + "/live";
    m_engine.rates[0] = kConfiguredKbps;
  }
  void TearDown() override {
    m_adjust.Disable();
    m_encoder.reset();
    m_manager.DisconnectAll(2);
    m_manager.DisconnectServers();
    m_proxy.reset();
    m_server.stop();
    publishtest::RemoveFolder(m_folder);
  }

  // Publishes the stream through the relay and starts the model encoder.
  void Publish() {
    int32_t channel = 0;
    ASSERT_TRUE(m_manager.CreateChannel(m_handler, channel));
    m_manager.SetVideoPresent(true);
    m_manager.SetServers({{m_url, "Primary", "", {}}});
    m_manager.SetStreamList({{m_url, "", "", {{kStream, channel, kFramesPerSecond, kConfiguredKbps}}}});
    m_manager.SetReconnectPolicy({0, 1, 10, 1});
    ASSERT_TRUE(m_manager.ConnectServers());
    ASSERT_TRUE(m_manager.ConnectAll());
    ASSERT_EQ(m_manager.GetStreamState(m_url, kStream), 0);
    // The loopback's default socket buffer would hold many seconds of this slow link: keep it
    // small so that the send queue, which auto-adjust watches, is where the backlog shows.
    m_manager.GetNetConnection(m_url)->setBufferSize(8192, 1);
    m_encoder = std::make_unique<ModelEncoder>(m_engine, *m_handler, m_configuration);
  }

  CaptureSettings Settings(bool degrade) const {
    CaptureSettings settings;
    settings.videoinfo.videoCodec = 2;
    settings.videoinfo.outputs.push_back({DWORD(kConfiguredKbps)});
    settings.videoinfo.autoAdjust.maxBuffer = 1;
    settings.videoinfo.autoAdjust.dropFrames = !degrade;
    settings.videoinfo.autoAdjust.degradeQuality = degrade;
    settings.videoinfo.autoAdjust.preserveQuality = degrade;
    settings.videoinfo.autoAdjust.minVideoBitrate = kMinimumKbps;
    settings.servers.push_back({});
    settings.servers.back().url = Utf8ToUtf16(m_url);
    settings.servers.back().streamNames = {u"show"};
    return settings;
  }

  StreamStatistics Statistics() {
    StatisticsTable table;
    m_manager.GetStatistics(table);
    return table[m_url].streams[kStream];
  }
  bool Logged(const std::u16string& line) {
    const std::vector<std::u16string> logs = m_engine.logs();
    return std::find(logs.begin(), logs.end(), line) != logs.end();
  }
  // The largest buffered time seen over the given time.
  double LargestBufferedTime(int milliseconds) {
    double largest = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
      largest = std::max(largest, Statistics().bufferedTime);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return largest;
  }

  std::string m_folder;
  std::vector<uint8_t> m_configuration;
  publishtest::RtmpServerPeer m_server{publishtest::RtmpServerPeer::Kind::kNginx};
  std::unique_ptr<publishtest::ThrottlingProxy> m_proxy;
  std::string m_url;
  EngineSink m_log;
  COutputManager m_manager{&m_log};
  FakeEngine m_engine;
  CAutoAdjust m_adjust{&m_manager, &m_engine, &m_engine};
  std::unique_ptr<RyxFlvMux::PacketHandler> m_handler;
  std::unique_ptr<ModelEncoder> m_encoder;
};

// Realtime: the buffered media time behind a link paced in wall time; run few at a time for the feed's CPU.
TEST_F(AutoAdjustLoopTest, FrameDropKeepsTheBufferedTimeBounded) {
  Publish();
  // Without auto-adjust the backlog only grows.
  ASSERT_TRUE(publishtest::WaitUntil([&] { return Statistics().bufferedTime > 3.0; }, 60000))
      << Statistics().bufferedTime;
  m_adjust.Configure(Settings(false));
  m_adjust.Enable();
  const std::u16string drop = u"display:Auto Adjust: Drop Frame Command sent for stream show being published to server " +
                              Utf8ToUtf16(m_url);
  ASSERT_TRUE(publishtest::WaitUntil([&] { return Logged(drop); }, 30000));
  // The queue throws its video away at a key frame once half a key-frame interval waits.
  ASSERT_TRUE(publishtest::WaitUntil([&] { return Statistics().bufferedTime < 1.5; }, 30000));
  // Without dropping it would pass 3 s again within a second and grow on by half a second a second.
  EXPECT_LT(LargestBufferedTime(8000), 3.0);
  EXPECT_GT(Statistics().droppedFrames, 0);
  EXPECT_EQ(m_engine.history().first, std::vector<int32_t>{}) << "frame drop only: the bit rate stays";

  // The limit lifted: the queue empties and the dropping ends.
  m_proxy->SetRate(0);
  EXPECT_TRUE(publishtest::WaitUntil(
      [&] {
        return Logged(u"display:Auto Adjust: Stop Drop Frame Command sent for stream show being published to server " +
                      Utf8ToUtf16(m_url));
      },
      30000));
}

// Realtime: the rates auto-adjust sets against a link paced in wall time; run few at a time for the feed's CPU.
TEST_F(AutoAdjustLoopTest, DegradeFitsTheLinkAndUpgradesWhenItIsLifted) {
  Publish();
  m_adjust.Configure(Settings(true));
  m_adjust.Enable();
  // Lowered below the link's rate, the frame rate in proportion.
  const auto fitting = [](const std::vector<int32_t>& rates) {
    return std::find_if(rates.begin(), rates.end(), [](int32_t rate) { return rate <= kLinkKbps; }) - rates.begin();
  };
  ASSERT_TRUE(publishtest::WaitUntil(
      [&] {
        const std::vector<int32_t> rates = m_engine.history().first;
        return fitting(rates) < std::ptrdiff_t(rates.size());
      },
      60000))
      << testing::PrintToString(m_engine.history().first);
  const auto [rates, percents] = m_engine.history();
  const size_t first = size_t(fitting(rates));
  // The link's rate as measured less what drains the backlog in four times the buffered time:
  // above the minimum rate, so computed from the link, not the minimum's fall-back.
  EXPECT_GT(rates[first], kMinimumKbps);
  ASSERT_GT(percents.size(), first);
  EXPECT_EQ(percents[first], rates[first] * 100 / kConfiguredKbps);
  // At the lower rate the backlog drains through the same link.
  ASSERT_TRUE(publishtest::WaitUntil([&] { return Statistics().bufferedTime < 0.5; }, 40000))
      << Statistics().bufferedTime;

  // The limit lifted: the rate climbs back in steps of a tenth of the gap.
  const size_t before = m_engine.history().first.size();
  const int32_t lifted = m_engine.current(0).first;
  m_proxy->SetRate(0);
  EXPECT_TRUE(publishtest::WaitUntil(
      [&] {
        const std::vector<int32_t> now = m_engine.history().first;
        int rises = 0;
        for (size_t i = before; i < now.size(); ++i) rises += now[i] > now[i - 1];
        return rises >= 2 && now.back() > lifted;
      },
      60000))
      << testing::PrintToString(m_engine.history().first);
  const auto [rate, percent] = m_engine.current(0);
  EXPECT_EQ(percent, std::min(100, rate * 100 / kConfiguredKbps));
  EXPECT_FALSE(Logged(u"display:AutoAdjust: Switching to frame drop."));
}

}  // namespace
}  // namespace publish
