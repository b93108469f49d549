/*
 * Drives a TCProtocol over loopback TCP against a fake RTMP server and checks what reaches the
 * server, what reaches the owner and when the protocol's threads end. Apart from the case with
 * nothing listening, a test first connects and waits for the handshake; those that send from a
 * channel then register it, fill it and call Wake. The work goes on in other threads, so results
 * are polled with WaitUntil or read after a fixed sleep. The fixture's destructor closes the
 * protocol and waits for it to stop before the members go away.
 */
#include "publish/rtmpclient/TCProtocol.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "publish/rtmpclient/tests/ChunkLoop.h"
#include "publish/rtmpclient/tests/FakeRtmpServer.h"
#include "publish/testsupport/PeerProcess.h"
#include "publish/testsupport/WaitUntil.h"

namespace rtmpclient {
namespace {

// Keeps what the protocol reports for the test thread to read. The counters are atomic and can be
// polled directly; the status texts need m_lock, so tests read them through statusList, which
// returns a copy made under the lock.
class RecordingOwner : public TCProtocolOwner {
 public:
  void onStatus(const char* code, const char* level, const char* description, const char* details) override {
    std::lock_guard<std::mutex> lock(m_lock);
    statuses.push_back(std::string(code) + "|" + level + "|" + description + "|" + details);
  }
  void onStreamMessage(uint32_t, uint32_t, uint8_t, const uint8_t*, uint32_t) override { ++streamMessages; }
  void onCommand(const TCMessage&) override { ++commands; }
  void onSharedObject(const TCMessage&) override {}
  void onUserControl(uint16_t, uint32_t) override { ++userControls; }
  void onReceiveEnded() override { ++receiveEnded; }

  std::vector<std::string> statusList() {
    std::lock_guard<std::mutex> lock(m_lock);
    return statuses;
  }

  std::vector<std::string> statuses;
  std::atomic<int> streamMessages{0}, commands{0}, userControls{0}, receiveEnded{0};

 private:
  std::mutex m_lock;
};

class TCProtocolTest : public testing::Test {
 protected:
  // Runs while the members are still alive. The channel is taken out of the writer after the wait
  // for the stop, and only if the test added it.
  ~TCProtocolTest() override {
    protocol.Close(true);
    publishtest::WaitUntil([this] { return protocol.IsStopped(true); });
    if (channelAdded) {
      protocol.writer().RemoveChannel(channel.stream());
      channel.handOver();
    }
  }
  void connectToFake() {
    protocol.Connect("127.0.0.1", server.port, TCProtocol::kTcp);
    ASSERT_TRUE(publishtest::WaitUntil([this] { return server.handshakeDone(); }));
  }
  void addChannel() {
    protocol.writer().AddChannel(channel.stream(), 10, 0);
    channelAdded = true;
  }

  FakeRtmpServer server;
  RecordingOwner owner;
  TestChannel channel;
  bool channelAdded = false;
  // Declared last, so it is built after the owner it refers to and destroyed before the owner,
  // channel and server.
  TCProtocol protocol{owner};
};

TEST_F(TCProtocolTest, HandshakeThenMessagesReachTheServer) {
  connectToFake();
  addChannel();
  channel.push(20, 30, 0, 0);
  protocol.Wake();
  // A full RTMP chunk header takes 12 bytes (1 basic, 11 message), so the 30-byte message needs at
  // least 42 bytes on the wire.
  EXPECT_TRUE(publishtest::WaitUntil([this] { return server.receivedSize() >= 12 + 30u; }));
  EXPECT_FALSE(protocol.IsStopped(false));
}

// Realtime: bytes a second of wall time; run few at a time, the sender keeps its pace with the CPU it gets.
TEST_F(TCProtocolTest, SendsAtThePeerBandwidth) {
  connectToFake();
  addChannel();
  channel.endless(9, 4000);
  protocol.Wake();
  // W = 250000 bytes per second: about 12,500 bytes per 50 ms step, so about 250 KB in a second.
  const size_t before = server.receivedSize();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const size_t sent = server.receivedSize() - before;
  EXPECT_GT(sent, 170000u);
  EXPECT_LT(sent, 330000u);
  // The second sample, a second after the first, measures the paced rate.
  EXPECT_TRUE(publishtest::WaitUntil([this] { return protocol.GetAverageUpstreamRate() > 80000; }, 2000));
}

TEST_F(TCProtocolTest, FirstRateSampleIsNearZero) {
  connectToFake();
  addChannel();
  channel.push(9, 3000, 0);
  protocol.Wake();
  ASSERT_TRUE(publishtest::WaitUntil([this] { return server.receivedSize() >= 3000; }));
  // Measured from clock value 0: a few kilobytes over the whole uptime.
  EXPECT_LT(protocol.GetAverageUpstreamRate(), 100);
}

TEST_F(TCProtocolTest, BufferSizeChangesWithinTheLimits) {
  connectToFake();
  const struct {
    bool socket;
    int32_t size;
    int32_t reported;
    bool refused;
  } cases[] = {{false, 300000, 4096, true}, {false, 4095, 4096, true}, {false, 8192, 8192, false},
               {true, 65536, 8192, false},  {false, 262144, 262144, false}};
  // The rows share one protocol, so their order matters: a refused size leaves the value of the
  // row before, and the socket buffer request of 65536 leaves the send buffer at 8192.
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    protocol.RequestBufferSize(c.socket, c.size);
    protocol.Wake();
    // A refused request changes no value that could be polled, so the outcome gets a fixed time,
    // with stdout still captured.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(protocol.GetSendBufferSize(), c.reported) << c.size;
    EXPECT_EQ(out == "Buffer Size not within the specified limits.\n", c.refused) << c.size << ": " << out;
  }
}

TEST_F(TCProtocolTest, PingRequestIsAnswered) {
  connectToFake();
  // User Control, Ping Request (6) with time 0x01020304.
  server.send({0x02, 0, 0, 0, 0, 0, 6, 4, 0, 0, 0, 0, 0, 6, 1, 2, 3, 4});
  // The same 18 bytes with event type 7 in place of 6 and the time echoed. It is searched for
  // within all received bytes, since other output may come before it.
  const std::vector<uint8_t> pong{0x02, 0, 0, 0, 0, 0, 6, 4, 0, 0, 0, 0, 0, 7, 1, 2, 3, 4};
  EXPECT_TRUE(publishtest::WaitUntil([&] {
    const auto r = server.received();
    return std::search(r.begin(), r.end(), pong.begin(), pong.end()) != r.end();
  }));
  // Stream Begin goes to the owner.
  server.send({0x02, 0, 0, 0, 0, 0, 6, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  EXPECT_TRUE(publishtest::WaitUntil([this] { return owner.userControls == 1; }));
}

// The message to be dropped lies between the two that are counted. The stream id is little-endian
// in the chunk header, so 1, 0, 0, 0 is stream 1.
TEST_F(TCProtocolTest, MessagesAreRoutedByStreamAndType) {
  connectToFake();
  // A command on stream 0, a data message on stream 0 (dropped), video on stream 1.
  server.send({0x03, 0, 0, 0, 0, 0, 1, 20, 0, 0, 0, 0, 5, 0x03, 0, 0, 0, 0, 0, 1, 18, 0, 0, 0, 0, 5,
               0x04, 0, 0, 0, 0, 0, 1, 9, 1, 0, 0, 0, 0x17});
  EXPECT_TRUE(publishtest::WaitUntil([this] { return owner.commands == 1 && owner.streamMessages == 1; }));
}

TEST_F(TCProtocolTest, ServerClosingEndsBothThreadsWithOneReport) {
  connectToFake();
  server.closeConnection();
  EXPECT_TRUE(publishtest::WaitUntil([this] { return protocol.IsStopped(true); }));
  // Read after both threads have stopped, so a second report would show here as 2.
  EXPECT_EQ(owner.receiveEnded, 1);
  EXPECT_TRUE(owner.statusList().empty());
}

TEST_F(TCProtocolTest, CloseEndsBothThreads) {
  connectToFake();
  protocol.Close(true);
  EXPECT_TRUE(publishtest::WaitUntil([this] { return protocol.IsStopped(true); }));
  EXPECT_EQ(owner.receiveEnded, 1);
}

TEST_F(TCProtocolTest, NothingListeningGivesConnectFailed) {
  const int port = publishtest::FreeLoopbackPort();
  protocol.Connect("127.0.0.1", port, TCProtocol::kTcp);
  // Waits for the stop as well as the status, so the check for no onReceiveEnded below is not made
  // too early.
  ASSERT_TRUE(publishtest::WaitUntil([this] { return protocol.IsStopped(true) && !owner.statusList().empty(); }));
  EXPECT_EQ(owner.statusList(), (std::vector<std::string>{"NetConnection.Connect.Failed|error|Connection failed|host:127.0.0.1 port:" +
                                                            std::to_string(port)}));
  EXPECT_EQ(owner.receiveEnded, 0);
}

}  // namespace
}  // namespace rtmpclient
