// Auto-adjust with made-up statistics and a stand-in engine: the degrade step, the minimum rate
// and frame drop, the upgrade ramp with its step back, truncation of the frame-drop control, the
// maximum buffer's bounds, and Disable.
#include "publish/autoadjust/CAutoAdjust.h"

#include <gtest/gtest.h>

#include <mutex>

#include "publish/autoadjust/tests/FakeEngine.h"
#include "publish/testsupport/RecordingNetStream.h"
#include "publish/testsupport/WaitUntil.h"

namespace publish {
namespace {

// The output routing's statistics, as the test sets them, and one drop switch per stream.
class Statistics final : public IConnectionConfig {
 public:
  // CAutoAdjust calls only GetStatistics and SetFrameDrop on this interface, so the other members
  // give fixed answers. The fixture owns the object, and Release frees nothing.
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 0; }
  void SetReconnectPolicy(ReconnectPolicy) override {}
  void SetServers(const std::vector<ServerEntry>&) override {}
  void ClearServers() override {}
  bool ConnectServer(const std::string&) override { return false; }
  bool DisconnectServer(const std::string&) override { return false; }
  bool ConnectServers() override { return false; }
  bool DisconnectServers() override { return false; }
  void SetDVRSettings(DVRSettings) override {}
  void SetAutoAdjust(bool) override {}
  int32_t GetServerState(const std::string&) override { return 0; }
  int32_t GetStreamState(const std::string&, const std::string&) override { return 1; }
  rtmpclient::INetConnection* GetNetConnection(const std::string&) override { return nullptr; }
  // Auto-adjust must not hold a stream that another thread may close.
  rtmpclient::INetStream* GetNetStream(const std::string&, const std::string&) override { return nullptr; }
  bool SetFrameDrop(const std::string& url, const std::string& name, int32_t mode, int32_t parameter) override {
    // The lock is left to switchOf: std::mutex is not recursive, so taking it here too would
    // deadlock.
    switchOf(url, name).SetFrameDrop(mode, parameter);
    return true;
  }
  publishtest::RecordingNetStream& switchOf(const std::string& url, const std::string& name) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Creates the switch on first use. The reference outlives the lock because a std::map does not
    // move its elements when others are added.
    return switches[url + "/" + name];
  }
  void GetStatistics(StatisticsTable& out) override {
    std::lock_guard<std::mutex> lock(m_lock);
    // Copied under the lock, since a worker thread may read while the test changes the table.
    out = table;
  }

  // A published stream's buffer (seconds), queued bytes and upstream rate (bytes per second).
  void set(const std::string& url, const std::string& name, double buffered, int32_t queued, int32_t upstream) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Evaluate takes a server in state 1 as active and a stream in state 0 as valid. A stream
    // never set here is missing from the table, and its record stays invalid.
    table[url].serverState = 1;
    table[url].streams[name] = {0, buffered, queued, 0, upstream, 0};
  }


 private:
  std::map<std::string, publishtest::RecordingNetStream> switches;
  std::mutex m_lock;
  StatisticsTable table;
};

const std::string kUrl = "rtmp://a/live";

// Settings for one server with the given streams (configured rates), the auto-adjust block as given.
CaptureSettings Settings(std::vector<DWORD> rates, BYTE maxBuffer, bool degrade, WORD minimum = 50) {
  CaptureSettings settings;
  // One of the two codecs for which the five-second rule changes the interval.
  settings.videoinfo.videoCodec = 2;
  for (DWORD rate : rates) settings.videoinfo.outputs.push_back({rate});
  settings.videoinfo.autoAdjust.maxBuffer = maxBuffer;
  settings.videoinfo.autoAdjust.degradeQuality = degrade;
  // The opposite of degrade, so each Configure sets the mode explicitly instead of keeping the
  // last one.
  settings.videoinfo.autoAdjust.dropFrames = !degrade;
  settings.videoinfo.autoAdjust.minVideoBitrate = minimum;
  ServerSettings server;
  server.url = u"rtmp://a/live";
  // Names run s0, s1 and so on in the order of the rates, because the position links a name to its
  // output. The single digit limits this to ten streams.
  for (size_t i = 0; i < rates.size(); ++i) server.streamNames.push_back(u"s" + std::u16string(1, char16_t(u'0' + i)));
  settings.servers.push_back(server);
  return settings;
}

class AutoAdjustTest : public testing::Test {
 protected:
  Statistics statistics;
  FakeEngine engine;
  // Declared last and so destroyed first: its destructor stops the worker while the statistics and
  // the engine still exist.
  CAutoAdjust adjust{&statistics, &engine, &engine};
};

TEST_F(AutoAdjustTest, DegradeStepAimsBelowTheUpstreamRate) {
  adjust.Configure(Settings({500}, 1, true));
  engine.rates[0] = 500;
  // 50000 bytes per second are 400 kbit/s and 56250 bytes are 450 kilobits. Draining over 1.5 * 4
  // = 6 s takes 75, which leaves 325.
  statistics.set(kUrl, "s0", 1.5, 56250, 50000);
  adjust.Evaluate();
  EXPECT_EQ(adjust.state(), &CStateDegradeQuality::Instance());
  EXPECT_EQ(engine.set, std::vector<int32_t>{325}) << "400 kbit/s less 450 kilobits over 6 s";
  // The drain time, not the five seconds of the state change, because the step runs after
  // SetState.
  EXPECT_EQ(adjust.interval(), 6000u);
}

TEST_F(AutoAdjustTest, BelowTheMinimumRateGoesToFrameDrop) {
  adjust.Configure(Settings({500}, 1, true, 50));
  engine.rates[0] = 500;
  // An upstream of 40 kbit/s less 75 for draining gives -35, below the minimum of 50. The rate
  // goes to 50, and as 40 cannot carry even that, dropping starts in the same evaluation.
  statistics.set(kUrl, "s0", 1.5, 56250, 5000);
  adjust.Evaluate();
  EXPECT_EQ(engine.set, std::vector<int32_t>{50});
  EXPECT_EQ(adjust.state(), &CStateFrameDrop::Instance());
  const std::vector<std::u16string> logs = engine.logs();
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_EQ(logs[0],
            u"display:AutoAdjust: Video Bitrate required for current available upstream bandwidth is less than Minimum "
            u"Video Bitrate value.");
  EXPECT_EQ(logs[1], u"display:AutoAdjust: Switching to frame drop.");
  EXPECT_EQ(logs[2], u"display:Auto Adjust: Drop Frame Command sent for stream s0 being published to server "
                     u"rtmp://a/live");
  // Mode 0 starts dropping and mode 1 ends it.
  EXPECT_EQ(statistics.switchOf(kUrl, "s0").dropCommands(), std::vector<int32_t>{0});
}

TEST_F(AutoAdjustTest, UpgradeRampsInTenthsAndStepsBack) {
  CaptureSettings settings = Settings({800}, 1, true);
  settings.videoinfo.autoAdjust.preserveQuality = true;
  adjust.Configure(settings);
  engine.rates[0] = 300;
  // Congested with room upstream: Degrade, rate unchanged.
  statistics.set(kUrl, "s0", 1.0, 0, 1000000);
  // The target of 8000 kbit/s lies above the current 300, and a degrade step never raises the
  // rate, so only the state changes.
  adjust.Evaluate();
  ASSERT_EQ(adjust.state(), &CStateDegradeQuality::Instance());
  EXPECT_TRUE(engine.set.empty());
  statistics.set(kUrl, "s0", 0, 0, 1000000);
  // The first pass leaves the degrade state, and the other two climb within the upgrade state.
  // Each adds a tenth of the gap of 500.
  for (int i = 0; i < 3; ++i) adjust.Evaluate();
  EXPECT_EQ(adjust.state(), &CStateUpgradeQuailty::Instance());
  EXPECT_EQ(engine.set, (std::vector<int32_t>{350, 400, 450}));
  EXPECT_EQ(adjust.interval(), CAutoAdjust::kStepTime);
  // Above the empty mark but far below the maximum, this reaches UpgradeStep only because a ramp
  // is under way. The ramp index goes from 3 back to 2, giving 400 again.
  statistics.set(kUrl, "s0", 0.05, 0, 1000000);
  adjust.Evaluate();
  EXPECT_EQ(engine.set, (std::vector<int32_t>{350, 400, 450, 400})) << "a step back";
  // Whole percents of 800, rounded down: 350 gives 43.75 and 450 gives 56.25.
  EXPECT_EQ(engine.percents, (std::vector<int32_t>{43, 50, 56, 50}));
  // Probing: an empty buffer waits instead of stepping up.
  statistics.set(kUrl, "s0", 0, 0, 1000000);
  // This adds 10 s to the hold time of 60 s, so the rate stays at 400.
  adjust.Evaluate();
  EXPECT_EQ(engine.set.size(), 4u);
}

TEST_F(AutoAdjustTest, FrameDropControlTruncatesTheBufferedTime) {
  adjust.Configure(Settings({500}, 3, false));
  statistics.set(kUrl, "s0", 2.9, 0, 100000);
  adjust.Evaluate();
  EXPECT_EQ(adjust.state(), &CStateStart::Instance()) << "2.9 s is below a maximum of 3";
  // A second server at 3.0 s makes the stream congested; the first stays below when truncated.
  CaptureSettings two = Settings({500}, 3, false);
  ServerSettings second = two.servers.front();
  // The same stream name at the same index on another server, so both records feed one aggregate,
  // whose buffered time is the larger of the two.
  second.url = u"rtmp://b/live";
  two.servers.push_back(second);
  adjust.Configure(two);
  statistics.set("rtmp://b/live", "s0", 3.0, 0, 100000);
  // 3.9 truncates to 3, which reaches the maximum, so both servers are told to drop.
  statistics.set(kUrl, "s0", 3.9, 0, 100000);
  adjust.Evaluate();
  EXPECT_EQ(adjust.state(), &CStateFrameDrop::Instance());
  EXPECT_EQ(statistics.switchOf("rtmp://b/live", "s0").dropCommands(), std::vector<int32_t>{0});
  EXPECT_EQ(statistics.switchOf(kUrl, "s0").dropCommands(), std::vector<int32_t>{0});
  // The other server still holds 3.0 s, so the aggregate stays congested and the state remains
  // frame drop. Only this server's record falls below the maximum and is released.
  statistics.set(kUrl, "s0", 2.9, 0, 100000);
  adjust.Evaluate();
  EXPECT_EQ(statistics.switchOf(kUrl, "s0").dropCommands(), (std::vector<int32_t>{0, 1})) << "2.9 truncates to 2";
  EXPECT_EQ(statistics.switchOf("rtmp://b/live", "s0").dropCommands(), std::vector<int32_t>{0});
}

TEST_F(AutoAdjustTest, MaximumBufferOutsideItsRangeIsOneSecond) {
  // 0 and 9 fall back to a maximum of 1, which a buffer of 1.0 s just reaches; a maximum of 3 is
  // valid and not reached.
  for (const auto& [maxBuffer, congested] : std::vector<std::pair<BYTE, bool>>{{0, true}, {9, true}, {1, true}, {3, false}}) {
    SCOPED_TRACE(int(maxBuffer));
    // A new object for each case, since the state reached in one would carry over to the next.
    CAutoAdjust fresh(&statistics, &engine, &engine);
    fresh.Configure(Settings({500}, maxBuffer, false));
    statistics.set(kUrl, "s0", 1.0, 0, 100000);
    fresh.Evaluate();
    EXPECT_EQ(fresh.state() == &CStateFrameDrop::Instance(), congested);
    // No worker was started, so this returns at once and resets nothing.
    fresh.Disable();
  }
}

TEST_F(AutoAdjustTest, DisableStopsEveryStreamsDroppingAndRestoresTheRate) {
  adjust.Configure(Settings({500, 300}, 1, true));
  engine.rates = {{0, 500}, {1, 300}};
  // At 40 kbit/s upstream, stream 0 takes the shared state through degrade into frame drop. Stream
  // 1 then meets frame drop directly in the same pass, so its bit rate is never lowered.
  statistics.set(kUrl, "s0", 1.5, 56250, 5000);
  statistics.set(kUrl, "s1", 1.5, 56250, 5000);
  adjust.Enable();
  // Disable ends dropping only where a record is marked as dropping, so both commands must have
  // gone out first.
  ASSERT_TRUE(publishtest::WaitUntil([&] {
    return !statistics.switchOf(kUrl, "s0").dropCommands().empty() &&
           !statistics.switchOf(kUrl, "s1").dropCommands().empty();
  }));
  adjust.Disable();
  EXPECT_EQ(statistics.switchOf(kUrl, "s0").dropCommands(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(statistics.switchOf(kUrl, "s1").dropCommands(), (std::vector<int32_t>{0, 1})) << "not only stream 0";
  // Reached through LeaveFrameDrop, which enters the upgrade state and so lets Disable restore the
  // rate from 50.
  EXPECT_EQ(engine.rates[0], 500) << "stream 0 back to its configured rate";
  EXPECT_EQ(adjust.state(), &CStateStart::Instance());
  EXPECT_EQ(adjust.interval(), 1000u);
  const std::vector<std::u16string> logs = engine.logs();
  // The worker writes this line before its first evaluation, and Disable writes the last one after
  // all its commands.
  EXPECT_EQ(logs.front(), u"file:AutoAdjust feature is enabled");
  EXPECT_EQ(logs.back(), u"file:AutoAdjust feature is disabled");
}

}  // namespace
}  // namespace publish
