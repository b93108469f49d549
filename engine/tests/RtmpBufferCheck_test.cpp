// The RTMP buffer watch against a stand-in state table: the warning lines per level, the
// reconnect at 100 %, and the limits that switch a percentage off.
#include "engine/RtmpBufferCheck.h"

#include <gtest/gtest.h>

#include "engine/TextConversion.h"

namespace {

constexpr char kUrl[] = "rtmp://127.0.0.1/live";

// The server's table entry and what the check asked of the outputs.
struct StandInOutputs final : VDCore::RtmpBufferCheck::Outputs {
  int32_t GetServerState(const std::string& url) override { return table[url].serverState; }
  // The sums come from the engine's own functions over the table, so these tests cover them
  // together with the watch.
  HRESULT GetBufferedSize(const std::string& url, int* kilobytes) override {
    *kilobytes = VDCore::BufferedSize(table, url);
    return S_OK;
  }
  HRESULT GetBufferedDuration(const std::string& url, double* seconds) override {
    *seconds = VDCore::BufferedDuration(table, url);
    return S_OK;
  }
  HRESULT ReconnectNow(const std::string& url) override {
    // Noted before the result is returned, so a failed attempt is seen too.
    reconnected.push_back(url);
    return reconnectResult;
  }
  void MarkForReconnect(const std::string& url) override { marked.push_back(url); }
  void DisplayLog(const std::u16string& text) override { lines.push_back(text); }

  // One publishing stream holding that many bytes and seconds.
  void Fill(int32_t bytes, double seconds) {
    // Writes the same stream each time, so a new fill replaces the amount held and does not add to
    // it. It also sets the server state to 1; a test that wants another state sets it afterwards.
    publish::ConnectionStatistics& entry = table[kUrl];
    entry.serverState = 1;
    entry.streams["live1"] = {.streamState = 0, .bufferedTime = seconds, .queuedBytes = bytes};
  }

  publish::StatisticsTable table;
  HRESULT reconnectResult = S_OK;
  std::vector<std::string> reconnected, marked;
  std::vector<std::u16string> lines;
};

// The text is compared character by character, down to the space at its end. The limits appear as
// configured, so one that is switched off shows as 0.
std::u16string Warning(int percent, int maxKB, int maxSec) {
  const std::string text = "Primary - More than " + std::to_string(percent) +
                           " % of the specified threshold values (Max buffer size " + std::to_string(maxKB) +
                           " KB or Max buffer duration " + std::to_string(maxSec) +
                           " sec) of RTMP buffer reached. Current network conditions are unfavorable to publish data "
                           "at the specified bitrate. RTMP buffer will be flushed and streams will be re-published "
                           "when the threshold value is reached. ";
  return ToWideString(text);
}

// The two spaces after "RTMP buffer" near the end are part of the expected line.
std::u16string Flushing(int maxKB, int maxSec) {
  return ToWideString("Primary - RTMP buffer exceeded the specified threshold values (Max buffer size " +
                      std::to_string(maxKB) + " KB or Max buffer duration " + std::to_string(maxSec) +
                      " sec). Flushing the RTMP buffer  and re-publishing the streams.");
}

std::list<ServerSettings> Servers() {
  ServerSettings server;
  server.url = u"rtmp://127.0.0.1/live";
  server.role = u"Primary";
  return {server};
}

TEST(RtmpBufferCheck, EachLevelIsReportedOnceUntilTheBufferIsFull) {
  // Sizes in bytes against a limit of 1000 KB (1,000,000 bytes).
  struct Step {
    int32_t bytes;
    std::vector<std::u16string> lines;  // written by this round
    bool reconnect;
  };
  // The steps depend on their order, since each level reported earlier silences later ones. 550000
  // bytes are 550 KB, 55 % of the limit, which gives the 50 % line; exactly 1000 KB is already 100
  // % and reconnects, with the flushing line alone.
  const Step steps[] = {
      {550000, {Warning(50, 1000, 30)}, false},
      {550000, {}, false},
      {720000, {Warning(70, 1000, 30)}, false},
      {550000, {}, false},
      {720000, {}, false},  // 70 % again, already reported
      {450000, {}, false},
      {560000, {}, false},  // up from below 50 %: both levels were reported
      {730000, {}, false},
      {910000, {Warning(90, 1000, 30)}, false},
      {1000000, {Flushing(1000, 30)}, true},
      {550000, {Warning(50, 1000, 30)}, false},  // the counters started again
  };
  // One check serves all the steps, because it holds the levels already reported.
  VDCore::RtmpBufferCheck check;
  StandInOutputs outputs;
  int round = 0;
  for (const Step& step : steps) {
    ++round;
    outputs.lines.clear();
    outputs.reconnected.clear();
    // No duration, so the size alone decides the percentage.
    outputs.Fill(step.bytes, 0);
    check.Check(Servers(), 1000, 30, outputs);
    EXPECT_EQ(outputs.lines, step.lines) << "round " << round;
    EXPECT_EQ(outputs.reconnected.size(), step.reconnect ? 1u : 0u) << "round " << round;
  }
  // A reconnect that succeeds leaves the server unmarked.
  EXPECT_TRUE(outputs.marked.empty());
}

TEST(RtmpBufferCheck, LimitsAndStates) {
  struct Case {
    const char* what;
    DWORD maxKB, maxSec;
    int32_t bytes;
    double seconds;
    int serverState;
    std::vector<std::u16string> lines;
  };
  // 9.5 of 10 seconds is 95 % and gives the 90 % line, though 5000 KB would be far over any size
  // limit used here. In the case with both limits, 500 of 1000 KB is 50 % and 7.2 of 10 seconds is
  // 72 %: the larger counts, and only the 70 % line is written, not the 50 % one it passed.
  const Case cases[] = {
      {"the duration alone", 0, 10, 5000000, 9.5, 1, {Warning(90, 0, 10)}},
      {"a size limit of 0 switches the size off", 0, 10, 5000000, 1, 1, {}},
      {"both limits 0", 0, 0, 5000000, 100, 1, {}},
      {"the larger of the two", 1000, 10, 500000, 7.2, 1, {Warning(70, 1000, 10)}},
      {"a server not connected", 1000, 10, 990000, 9.9, 2, {}},
  };
  for (const Case& c : cases) {
    // A new check per case, or a level reported in one would silence the next.
    VDCore::RtmpBufferCheck check;
    StandInOutputs outputs;
    outputs.Fill(c.bytes, c.seconds);
    // Has to follow the fill, which sets the state to 1.
    outputs.table[kUrl].serverState = c.serverState;
    check.Check(Servers(), c.maxKB, c.maxSec, outputs);
    EXPECT_EQ(outputs.lines, c.lines) << c.what;
    EXPECT_TRUE(outputs.reconnected.empty()) << c.what;
  }
}

TEST(RtmpBufferCheck, AServerNotConnectedStartsItsCountersAgain) {
  VDCore::RtmpBufferCheck check;
  StandInOutputs outputs;
  outputs.Fill(750000, 0);
  check.Check(Servers(), 1000, 0, outputs);
  ASSERT_EQ(outputs.lines.size(), 1u);
  // The 750 KB stay in the table, so the state alone causes the reset. The same 75 % then gives
  // the 70 % line a second time.
  outputs.table[kUrl].serverState = 0;
  check.Check(Servers(), 1000, 0, outputs);
  EXPECT_EQ(check.levels().at(kUrl).reached, 0u);
  EXPECT_EQ(check.levels().at(kUrl).reported, 0u);
  outputs.Fill(750000, 0);
  check.Check(Servers(), 1000, 0, outputs);
  EXPECT_EQ(outputs.lines, (std::vector<std::u16string>{Warning(70, 1000, 0), Warning(70, 1000, 0)}));
}

TEST(RtmpBufferCheck, AFailedReconnectMarksTheServer) {
  VDCore::RtmpBufferCheck check;
  StandInOutputs outputs;
  outputs.reconnectResult = E_FAIL;
  // 31 of 30 seconds is past the limit, and the size limit of 0 keeps the size out of it. The
  // server is tried first and marked once that fails.
  outputs.Fill(0, 31);
  check.Check(Servers(), 0, 30, outputs);
  EXPECT_EQ(outputs.reconnected, std::vector<std::string>{kUrl});
  EXPECT_EQ(outputs.marked, std::vector<std::string>{kUrl});
}

TEST(RtmpBufferCheck, OnlyPublishingStreamsOfAConnectedServerCount) {
  publish::StatisticsTable table;
  table["a"].serverState = 1;
  table["a"].streams["one"] = {.streamState = 0, .bufferedTime = 2.5, .queuedBytes = 1999};
  table["a"].streams["two"] = {.streamState = 0, .bufferedTime = 4.0, .queuedBytes = 3001};
  table["a"].streams["gone"] = {.streamState = 1, .bufferedTime = 9.0, .queuedBytes = 100000};
  table["b"] = table["a"];
  table["b"].serverState = 2;
  // The bytes are added before the division: 1999 + 3001 gives 5 KB, where truncating each stream
  // first would give 1 + 3.
  EXPECT_EQ(VDCore::BufferedSize(table, "a"), 5);  // 5000 bytes, truncated KB
  // The duration is the longest of the publishing streams, 4.0, not their sum of 6.5; the 9.0 of
  // the stream in state 1 is left out.
  EXPECT_EQ(VDCore::BufferedDuration(table, "a"), 4.0);
  // Holds the same streams as the first server, so only its state of 2 makes the figures zero.
  EXPECT_EQ(VDCore::BufferedSize(table, "b"), 0);
  EXPECT_EQ(VDCore::BufferedDuration(table, "b"), 0);
  EXPECT_EQ(VDCore::BufferedSize(table, "missing"), 0);
}

}  // namespace
