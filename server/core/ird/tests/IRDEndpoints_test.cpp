/*
 * Runs real servers and clients against each other over loopback sockets and watches both through
 * Recorder handlers. Events arrive on connection tasks, are recorded under a lock, and wake the
 * test thread, which waits for a condition on the records. IRDTestPeer stands in for a client
 * where a test needs to choose the exact messages or bytes sent. Clients come from one connector
 * used by all the tests, so TearDown waits for its connections to end before the next test begins.
 * A few pauses of fixed length give an event that should not happen the time to show itself.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NWMP/NWLogFunctions.h"

#include "IRDConn.h"
#include "IRDConnOut.h"
#include "IRDConnOutMgr.h"
#include "IRDConnMgr.h"
#include "IRDConnector.h"
#include "IRDFString.h"
#include "IRDMCmd.h"
#include "IRDMCtrl.h"
#include "IRDServer.h"
#include "IRDStatus.h"
#include "RawRtmpClient.h"
#include "support/IRDTestPeer.h"
#include "support/Loopback.h"
#include "support/LogCapture.h"

using namespace IRD;
using namespace std::chrono_literals;

namespace {

// Records what an endpoint's handler is told; every call comes on a connection's task.
class Recorder : public IRDResponder {
public:
    int OnStatus(uint32_t kind, uint32_t value, uint32_t) override
    {
        Record([&] {
            // Other kinds of status are dropped, so that tests can compare the whole list with the
            // expected counts.
            if (kind == kConnectionCount)
                statuses.push_back(value);
        });
        return 0;
    }
    int OnConnectResult(int code) override
    {
        Record([&] { connectResults.push_back(code); });
        return 0;
    }
    void OnConnected(IRDConnBase* connection) override
    {
        Record([&] { connected.push_back(connection); });
    }
    void OnCommand(IRDMCmd& command, IRDConnBase* connection) override
    {
        Record([&] {
            // Copies the values out, so the record does not depend on the command after this call
            // returns.
            commands.push_back({command.GetName(), command.GetTransactionId(), command.GetArgText("code"), connection});
        });
        // Called with the lock released, so a reply function may send or block without holding up
        // the other recording tasks. The command is already on record by then, so a test can wake
        // before the reply has gone out.
        if (reply)
            reply(command, connection);
    }
    void OnClosed(IRDConnBase* connection) override
    {
        Record([&] { ++closed[connection]; });
    }

    struct Command {
        std::string name;
        uint32_t id;
        std::string code;
        IRDConnBase* connection;
    };

    // Waits until the condition holds under the lock.
    bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10000ms)
    {
        // The condition runs with the lock held, and std::mutex cannot be taken twice by one
        // thread, so the condition must not lock again.
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, limit, condition);
    }
    // Takes no lock itself, so that it can be used inside a WaitFor condition, which already holds
    // it.
    size_t ClosedCount()
    {
        size_t n = 0;
        for (auto& entry : closed)
            n += static_cast<size_t>(entry.second);
        return n;
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<uint32_t> statuses;
    std::vector<int> connectResults;
    std::vector<IRDConnBase*> connected;
    std::vector<Command> commands;
    // Closes per connection address. A count above 1 may be a pooled connection used again, not
    // necessarily one closed twice.
    std::map<IRDConnBase*, int> closed;
    // Read without the lock, so a test sets it before it starts the server.
    std::function<void(IRDMCmd&, IRDConnBase*)> reply;

private:
    template <class F>
    void Record(F change)
    {
        {
            std::lock_guard<std::mutex> hold(lock);
            change();
        }
        // Comes after the lock is released, so a woken thread can take it at once.
        changed.notify_all();
    }
};

std::unique_ptr<IRDMCmd> Command(const std::string& name, uint32_t id)
{
    auto command = std::make_unique<IRDMCmd>();
    command->SetName(name);
    command->SetTransactionId(id);
    return command;
}

std::unique_ptr<IRDMCmd> Reply(const IRDMCmd& request, const char* code)
{
    // The id of the request is what lets the requester's transaction table find the waiting
    // record.
    std::unique_ptr<IRDMCmd> reply = Command("_result", request.GetTransactionId());
    reply->AddArgString("code", code);
    return reply;
}

class IRDEndpointsTest : public ::testing::Test {
protected:
    // Handlers outlive the servers of a test and the client connections, which end once their
    // servers have stopped.
    void TearDown() override
    {
        // The servers are locals of the test body and so are already destroyed here. Up to 500
        // pauses of 10 ms allow the client connections about 5 s to follow.
        IRDConnector* connector = IRDConnector::Get();
        for (int i = 0; i < 500 && connector->GetConnMgr()->GetConnectionCount() > 0; ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(connector->GetConnMgr()->GetConnectionCount(), 0u);
    }

    // A failed ASSERT leaves only this helper, not the calling test, which then runs on into its
    // own waits.
    void StartServer(IRDServer& server, Recorder* handler, uint16_t port)
    {
        ASSERT_EQ(server.Init(2, false, handler), 0);
        ASSERT_EQ(server.Start(port), 0);
    }
    IRDConnOut* Dial(Recorder& handler, uint16_t port)
    {
        IRDConnOut* client = IRDConnector::Create(&handler);
        EXPECT_NE(client, nullptr);
        if (client != nullptr) {
            // 0 means only that connecting has begun. The outcome comes later through
            // OnConnectResult, so this passes even while nothing listens on the port.
            EXPECT_EQ(client->Connect("127.0.0.1", port, false), 0);
        }
        return client;
    }

    // The fixture is built anew for each test, which therefore picks its own port.
    uint16_t m_port = RawRtmp::FreePort();
    Recorder serverSide;
    Recorder clientSide;
    Recorder firstSide;
    Recorder secondSide;
};

} // namespace

TEST_F(IRDEndpointsTest, CommandsTravelWithTransactionIdsAndRepliesReachTheirSender)
{
    IRDServer server;
    // Atomic because the reply function runs on connection tasks; exchange lets exactly one
    // command see true.
    std::atomic<bool> first{true};
    // The first "connect" is answered twice; later ones not at all.
    serverSide.reply = [&](IRDMCmd& command, IRDConnBase* connection) {
        if (command.GetName() == "connect" && first.exchange(false)) {
            connection->Send(*Reply(command, kConnectSuccess));
            connection->Send(*Reply(command, kConnectSuccess));
        }
    };
    StartServer(server, &serverSide, m_port);
    IRDConnOut* client = Dial(clientSide, m_port);
    ASSERT_TRUE(clientSide.WaitFor([&] { return clientSide.connected.size() == 1; }));
    EXPECT_EQ(clientSide.connectResults, std::vector<int>{0});

    // A non-zero id marks a command that expects a reply. The number sent is the one the
    // transaction table hands out, not the one given here.
    client->Send(*Command("connect", 1));
    ASSERT_TRUE(clientSide.WaitFor([&] { return clientSide.commands.size() == 1; }));
    // The second reply to id 1 comes while no request waits: it is ignored.
    std::this_thread::sleep_for(200ms);
    client->Send(*Command("livesync", 0));
    client->Send(*Command("connect", 1));
    // Both are given id 1, but the first is still unanswered, so the table hands out 1 and then 2.
    // The "livesync" with id 0 takes no number.
    client->Send(*Command("connect", 1));
    ASSERT_TRUE(serverSide.WaitFor([&] { return serverSide.commands.size() == 4; }));
    std::vector<std::pair<std::string, uint32_t>> seen;
    for (const auto& c : serverSide.commands)
        seen.push_back({c.name, c.id});
    // The table was empty again after the reply, so the next request starts at 1.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, uint32_t>>{
                        {"connect", 1}, {"livesync", 0}, {"connect", 1}, {"connect", 2}}));
    std::lock_guard<std::mutex> hold(clientSide.lock);
    // Still one command: the duplicate reply found no waiting request and was not passed to the
    // handler.
    ASSERT_EQ(clientSide.commands.size(), 1u);
    EXPECT_EQ(clientSide.commands[0].name, "_result");
    EXPECT_EQ(clientSide.commands[0].code, kConnectSuccess);
    EXPECT_EQ(clientSide.commands[0].connection, client);
}

TEST_F(IRDEndpointsTest, AcknowledgementFollowsEachWindow)
{
    IRDServer server;
    StartServer(server, &serverSide, m_port);
    IRDTest::IRDTestPeer peer;
    ASSERT_TRUE(peer.Connect(m_port));
    IRDMCtrlSetWndSize window(1000);
    ASSERT_TRUE(peer.Send(window));
    // Gives the server time to take the window in before the counted bytes arrive.
    std::this_thread::sleep_for(100ms);
    IRDHeader ignored;
    ignored.type = 20;
    // 1000 payload bytes make 1020 on the wire with their header and continuation bytes.
    for (uint32_t round = 1; round <= 2; ++round) {
        // At 128 bytes a chunk, 1000 bytes need 8 chunks, so 7 continuation bytes and a 13-byte
        // header bring the total to 1020.
        ASSERT_TRUE(peer.SendPayload(ignored, std::vector<uint8_t>(1000, 'p')));
        IRDTest::Message ack;
        ASSERT_TRUE(peer.Wait(3, ack)) << round;
        ASSERT_EQ(ack.payload.size(), 4u);
        uint32_t total = uint32_t(ack.payload[0]) << 24 | uint32_t(ack.payload[1]) << 16 |
                         uint32_t(ack.payload[2]) << 8 | ack.payload[3];
        // The value is a running total, not the bytes since the last acknowledgement: round 2
        // expects 2000 to 2040. It may fall short of the full wire size, as the window can fill
        // before the message ends.
        EXPECT_GE(total, 1000u * round);
        EXPECT_LE(total, 1020u * round);
    }
}

// Realtime: the pong must come before the 1 s idle limit's ping; beside a CPU hog the ping came first.
TEST_F(IRDEndpointsTest, PingIsAnsweredWithTheReceiversOwnTimeAndIdleServerConnectionsArePinged)
{
    IRDServer server;
    StartServer(server, &serverSide, m_port);
    // Has to follow StartServer: without a connection manager the call does nothing.
    server.SetIdleLimit(1);
    server.GetConnMgr()->SetCheckPeriod(200);
    IRDTest::IRDTestPeer peer;
    ASSERT_TRUE(peer.Connect(m_port));
    IRDMCtrlUserCtrl ping(IRDMCtrlUserCtrl::kPing, 12345);
    ASSERT_TRUE(peer.Send(ping));
    IRDTest::Message message;
    // Ping and pong both travel as type 4 and differ only in the event inside, so the message has
    // to be decoded to tell them apart.
    ASSERT_TRUE(peer.Wait(4, message));
    IRDPacket packet;
    packet.m_payload.Write(message.payload.data(), static_cast<uint32_t>(message.payload.size()));
    IRDMCtrlUserCtrl pong;
    ASSERT_TRUE(pong.Decode(packet));
    EXPECT_EQ(pong.m_event, IRDMCtrlUserCtrl::kPong);
    // The pong carries the receiver's clock in seconds and not the 12345 that was sent. The 5 s
    // tolerance covers a second that ticks over and a slow machine.
    uint32_t now = static_cast<uint32_t>(time(nullptr));
    EXPECT_NEAR(double(pong.m_value), double(now), 5.0);
    // A command after the ping still decodes.
    ASSERT_TRUE(peer.Send(*Command("after", 0)));
    ASSERT_TRUE(serverSide.WaitFor([&] { return serverSide.commands.size() == 1; }));
    // Left idle, the connection is pinged by the server.
    ASSERT_TRUE(peer.Wait(4, message, 4000));
    // The event is a two-byte number with the high byte first, so its low byte is at index 1.
    EXPECT_EQ(message.payload[1], IRDMCtrlUserCtrl::kPing);
}

TEST_F(IRDEndpointsTest, IdleClientConnectionIsClosed)
{
    IRDServer server;
    StartServer(server, &serverSide, m_port);
    IRDConnOut* client = Dial(clientSide, m_port);
    ASSERT_TRUE(clientSide.WaitFor([&] { return clientSide.connected.size() == 1; }));
    IRDConnOutMgr* manager = IRDConnector::Get()->GetConnMgr();
    // Set only once the client is connected, so that the short limit does not cut into its
    // handshake.
    manager->SetIdleLimit(1);
    manager->SetCheckPeriod(200);
    EXPECT_TRUE(clientSide.WaitFor([&] { return clientSide.closed.count(client) == 1; }));
    EXPECT_TRUE(serverSide.WaitFor([&] { return serverSide.ClosedCount() == 1; }));
    // The manager serves the clients of later tests too, which would otherwise be closed after one
    // idle second.
    manager->SetIdleLimit(IRDConnMgrBase::kDefaultIdleLimit);
}

TEST_F(IRDEndpointsTest, BroadcastReachesEveryClientOnce)
{
    IRDServer server;
    StartServer(server, &serverSide, m_port);
    std::vector<IRDConnOut*> clients;
    for (int i = 0; i < 20; ++i)
        clients.push_back(Dial(clientSide, m_port));
    ASSERT_TRUE(clientSide.WaitFor([&] { return clientSide.connected.size() == 20; }));
    // The clients' own reports do not show how far the server has got, so its count is awaited
    // separately.
    ASSERT_TRUE(serverSide.WaitFor([&] { return !serverSide.statuses.empty() && serverSide.statuses.back() == 20; }));
    // The server side of a connection is active once its start event ran, before its handshake ends.
    std::this_thread::sleep_for(100ms);
    server.Broadcast(*Command("notice", 0));
    ASSERT_TRUE(clientSide.WaitFor([&] { return clientSide.commands.size() == 20; }));
    // Leaves time for a second copy to arrive, which the per-client counts would then reveal.
    std::this_thread::sleep_for(200ms);
    std::lock_guard<std::mutex> hold(clientSide.lock);
    std::map<IRDConnBase*, int> perClient;
    for (const auto& c : clientSide.commands)
        ++perClient[c.connection];
    EXPECT_EQ(perClient.size(), 20u);
    for (IRDConnOut* client : clients)
        EXPECT_EQ(perClient[client], 1);
}

TEST_F(IRDEndpointsTest, StatusFollowsTheConnectionCountAndStopClosesEveryConnection)
{
    IRDServer server;
    StartServer(server, &serverSide, m_port);
    IRDConnOut* first = Dial(clientSide, m_port);
    // Each step waits for its status before the next one starts; two dials at once could be
    // reported in a different order.
    ASSERT_TRUE(serverSide.WaitFor([&] { return serverSide.statuses.size() == 1; }));
    IRDConnOut* second = Dial(clientSide, m_port);
    ASSERT_TRUE(serverSide.WaitFor([&] { return serverSide.statuses.size() == 2; }));
    ASSERT_TRUE(clientSide.WaitFor([&] { return clientSide.connected.size() == 2; }));
    first->Close();
    ASSERT_TRUE(serverSide.WaitFor([&] { return serverSide.statuses.size() == 3; }));
    second->Close();
    ASSERT_TRUE(serverSide.WaitFor([&] { return serverSide.statuses.size() == 4; }));
    EXPECT_EQ(serverSide.statuses, (std::vector<uint32_t>{1, 2, 1, 0}));
    EXPECT_TRUE(clientSide.WaitFor([&] { return clientSide.ClosedCount() == 2; }));

    // Two live connections: Stop returns once both have closed, each reported once.
    Dial(clientSide, m_port);
    Dial(clientSide, m_port);
    // The record covers the whole test: two earlier connections and two new ones make 4.
    ASSERT_TRUE(clientSide.WaitFor([&] { return clientSide.connected.size() == 4; }));
    // Connections come from a pool, so the count, not the address, tells them apart.
    ASSERT_TRUE(serverSide.WaitFor([&] { return serverSide.ClosedCount() == 2; }));
    server.Stop();
    // Checked straight after Stop with no wait, so it fails if Stop returns before the last close
    // has been reported: two closed by hand and two by Stop.
    EXPECT_EQ(serverSide.ClosedCount(), 4u);
    std::lock_guard<std::mutex> hold(serverSide.lock);
    EXPECT_EQ(serverSide.statuses.back(), 0u);
}

namespace {

// Keeps a port bound but not listening: a connect to it is refused, and no other program on the
// machine can take it and answer the tries meant to fail.
class RefusingPort {
public:
    explicit RefusingPort(uint16_t port) : m_fd(socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Taken on every local address, the way the server itself will bind it later.
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        m_bound = bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RefusingPort() { Release(); }
    bool Bound() const { return m_bound; }
    void Release()
    {
        if (m_fd >= 0)
            close(m_fd);
        // Makes a second call harmless: the destructor must not close a descriptor number that has
        // since been given to something else.
        m_fd = -1;
    }

private:
    int m_fd;
    bool m_bound = false;
};

} // namespace

TEST_F(IRDEndpointsTest, ClientStartedBeforeItsServerRetriesWithGrowingPauses)
{
    RTMPTest::LogCapture log;
    RefusingPort refusing(m_port);
    ASSERT_TRUE(refusing.Bound());
    IRDConnOut* client = Dial(clientSide, m_port);
    // The third failed try sets the 1000 ms pause (about 750 ms in; longer on a busy machine).
    for (int i = 0; i < 1000 && !log.Contains(NW::NW_LOG_WARNING, "trying again in 1000 ms"); ++i)
        std::this_thread::sleep_for(10ms);
    // Tries fall at about 0, 250 and 750 ms, and the next at 1750 ms. So 3 is the usual count
    // here, and 5 leaves room for a late look.
    uint32_t tries = client->GetConnectTries();
    EXPECT_GE(tries, 3u);
    // Pauses of 250, 500 and 1000 ms: a try without a pause would have made hundreds.
    EXPECT_LE(tries, 5u);
    EXPECT_TRUE(log.Contains(NW::NW_LOG_WARNING, "trying again in 250 ms"));
    EXPECT_TRUE(log.Contains(NW::NW_LOG_WARNING, "trying again in 500 ms"));
    EXPECT_TRUE(log.Contains(NW::NW_LOG_WARNING, "trying again in 1000 ms"));
    {
        std::lock_guard<std::mutex> hold(clientSide.lock);
        // Failed tries are not reported to the handler; while the client goes on trying, only the
        // log shows them.
        EXPECT_TRUE(clientSide.connectResults.empty());
    }
    // The port must be free before the server can bind it.
    refusing.Release();
    IRDServer server;
    StartServer(server, &serverSide, m_port);
    // The client may be in the middle of a pause when the server comes up, so the limit has to
    // outlast that pause.
    EXPECT_TRUE(clientSide.WaitFor([&] { return clientSide.connected.size() == 1; }, 8000ms));
    EXPECT_EQ(clientSide.connectResults, std::vector<int>{0});
}

TEST_F(IRDEndpointsTest, HostNameTargetIsRefused)
{
    RTMPTest::LogCapture log;
    IRDConnOut* client = IRDConnector::Create(&clientSide);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->Connect("host.example", 1936, false), 25);
    EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "\"host.example\" is not a dotted IPv4 address"));
    // The text is turned down before any socket work, so no try is counted and no retry begins.
    EXPECT_EQ(client->GetConnectTries(), 0u);
    // A connection that never got as far as a try still has to be closed, and its handler is still
    // told.
    client->Close();
    EXPECT_TRUE(clientSide.WaitFor([&] { return clientSide.closed.size() == 1; }));
}

namespace {

// Its connection pool fails once.
class FlakyServer : public IRDServer {
public:
    // The acceptor must not call in while this part is going.
    ~FlakyServer() override { Stop(); }

    std::atomic<bool> failNext{true};

protected:
    IRDConn* CreateConnection() override
    {
        // Only the first call sees true and gets no connection; later calls go to the real pool.
        if (failNext.exchange(false))
            return nullptr;
        return IRDServer::CreateConnection();
    }
};

} // namespace

TEST_F(IRDEndpointsTest, ServerKeepsAcceptingAfterAFailedConnection)
{
    RTMPTest::LogCapture log;
    FlakyServer server;
    StartServer(server, &serverSide, m_port);
    IRDConnOut* first = Dial(firstSide, m_port);
    // The dropped socket ends the first client's handshake.
    EXPECT_TRUE(firstSide.WaitFor([&] { return firstSide.closed.count(first) == 1; }));
    EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "No connection for an accepted socket"));
    Dial(secondSide, m_port);
    // Works only if OnAccept returned non-zero for the dropped socket, as that keeps the acceptor
    // going.
    EXPECT_TRUE(secondSide.WaitFor([&] { return secondSide.connected.size() == 1; }));
}

namespace {

// Relays one connection and keeps every byte that passes, both ways.
class Relay {
public:
    explicit Relay(uint16_t target) : m_target(target)
    {
        // Fills in m_port before the constructor ends, so Port() is valid as soon as the relay
        // exists.
        m_listener = IRDTest::ListenLoopback(m_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~Relay()
    {
        m_stop = true;
        // The thread polls and accepts on the listener, so it must have ended before the listener
        // is closed.
        m_thread.join();
        close(m_listener);
    }
    uint16_t Port() const { return m_port; }
    std::string Seen()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_seen;
    }

private:
    void Run()
    {
        pollfd ready{m_listener, POLLIN, 0};
        // Wakes every 50 ms to look at m_stop, so the destructor is not stuck when no client ever
        // connects.
        while (!m_stop && poll(&ready, 1, 50) == 0) {}
        if (m_stop)
            return;
        int inside = accept(m_listener, nullptr, nullptr);
        int outside = IRDTest::DialLoopback(m_target);
        pollfd both[2] = {{inside, POLLIN, 0}, {outside, POLLIN, 0}};
        char bytes[4096];
        while (!m_stop) {
            if (poll(both, 2, 50) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                // A hang-up counts as readable too: recv then returns 0 or an error, which ends
                // the relay instead of leaving it to spin.
                if (!(both[i].revents & (POLLIN | POLLHUP)))
                    continue;
                ssize_t n = recv(both[i].fd, bytes, sizeof bytes, 0);
                if (n <= 0) {
                    m_stop = true;
                    break;
                }
                // Index 0 forwards to 1 and 1 to 0. MSG_NOSIGNAL turns a write to a closed peer
                // into an error instead of a signal that ends the test program.
                send(both[1 - i].fd, bytes, static_cast<size_t>(n), MSG_NOSIGNAL);
                std::lock_guard<std::mutex> hold(m_lock);
                m_seen.append(bytes, static_cast<size_t>(n));
            }
        }
        close(inside);
        close(outside);
    }

    uint16_t m_target;
    uint16_t m_port = 0;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::string m_seen;
    std::thread m_thread;
};

} // namespace

TEST_F(IRDEndpointsTest, RelaySeesNoCommandInTheClear)
{
    IRDServer server;
    serverSide.reply = [](IRDMCmd& command, IRDConnBase* connection) {
        connection->Send(*Reply(command, kConnectSuccess));
    };
    StartServer(server, &serverSide, m_port);
    Relay relay(m_port);
    // Dials the relay's port and not the server's, so that all traffic passes through it.
    IRDConnOut* client = Dial(clientSide, relay.Port());
    ASSERT_TRUE(clientSide.WaitFor([&] { return clientSide.connected.size() == 1; }));
    std::unique_ptr<IRDMCmd> command = Command("livesync", 1);
    command->AddArgString("streamname", "camera-one");
    client->Send(*command);
    ASSERT_TRUE(clientSide.WaitFor([&] { return clientSide.commands.size() == 1; }));
    EXPECT_EQ(clientSide.commands[0].code, kConnectSuccess);
    std::string seen = relay.Seen();
    // More than 4608 bytes shows that the relay did carry the exchange; an empty capture would
    // pass the searches below without proving anything.
    EXPECT_GT(seen.size(), 3u * 1536);
    // The texts cover both directions: the first three come from the request, the last two from
    // the reply.
    for (const char* text : {"livesync", "streamname", "camera-one", "_result", "IRDConnection"}) {
        EXPECT_EQ(seen.find(text), std::string::npos) << text;
    }
}

TEST_F(IRDEndpointsTest, MalformedInputClosesTheServerConnection)
{
    IRDServer server;
    StartServer(server, &serverSide, m_port);
    std::vector<uint8_t> deep;
    deep.insert(deep.end(), {0x06, 0x01, 'x'});
    // The payload comes to 3 + 80 × 3 + 1 = 244 bytes, so it is refused for its depth and not for
    // its size.
    for (int i = 0; i < 80; ++i)
        deep.insert(deep.end(), {0x0A, 0x01, 'o'});
    deep.push_back(0x01);
    struct Case {
        const char* what;
        uint8_t type;
        std::vector<uint8_t> payload;
        const char* line;
    };
    // 0x00010001 is 65537, one above the largest chunk size taken. A null line means that only the
    // closing is checked, not a log text.
    const Case cases[] = {
        {"chunk size 65537", 1, {0x00, 0x01, 0x00, 0x01}, "Chunk size 65537 announced"},
        {"text past the message", IRDMCmd::kType, {0x06, 0x01, 'x', 0x06, 0x40, 'a'}, "runs past"},
        {"tables nested too deep", IRDMCmd::kType, deep, "nests too deep"},
        {"set-address without its port", 8, {0x00, 0x01, 'h'}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RTMPTest::LogCapture log;
        // Each case ends its connection, so the next one needs a fresh peer.
        IRDTest::IRDTestPeer peer;
        ASSERT_TRUE(peer.Connect(m_port));
        IRDHeader header;
        header.type = c.type;
        ASSERT_TRUE(peer.SendPayload(header, c.payload));
        EXPECT_TRUE(peer.WaitClosed());
        if (c.line != nullptr) {
            EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, c.line));
        }
    }
    // A continuation byte before any header closes too.
    IRDTest::IRDTestPeer peer;
    ASSERT_TRUE(peer.Connect(m_port));
    ASSERT_TRUE(peer.SendRaw({0x03, 'x'}));
    EXPECT_TRUE(peer.WaitClosed());
    // Four table cases and the stray continuation byte make 5 closes. No command may have reached
    // the handler, although two of the cases were sent as commands.
    EXPECT_TRUE(serverSide.WaitFor([&] { return serverSide.ClosedCount() == 5; }));
    EXPECT_TRUE(serverSide.commands.empty());
}

TEST_F(IRDEndpointsTest, ClientsComingAndGoingWhileTheServerBroadcasts)
{
    IRDServer server;
    serverSide.reply = [](IRDMCmd& command, IRDConnBase* connection) {
        connection->Send(*Reply(command, kConnectSuccess));
    };
    StartServer(server, &serverSide, m_port);
    std::atomic<bool> stop{false};
    // Broadcasts about every 2 ms from a thread of its own, so connections are being added and
    // removed while the manager goes through them.
    std::thread broadcaster([&] {
        while (!stop) {
            server.Broadcast(*Command("notice", 0));
            std::this_thread::sleep_for(2ms);
        }
    });
    for (int round = 0; round < 4; ++round) {
        std::vector<IRDConnOut*> clients;
        for (int i = 0; i < 6; ++i)
            clients.push_back(Dial(clientSide, m_port));
        // The counts add up over the rounds: 6, 12, 18 and 24.
        ASSERT_TRUE(clientSide.WaitFor([&] { return clientSide.connected.size() == 6u * (round + 1); }));
        for (IRDConnOut* client : clients)
            client->Send(*Command("connect", 1));
        // Closing follows the send at once, so a reply may meet a closing connection. That is why
        // the number of replies is not checked.
        for (IRDConnOut* client : clients)
            client->Close();
        ASSERT_TRUE(clientSide.WaitFor([&] { return clientSide.ClosedCount() == 6u * (round + 1); }));
    }
    stop = true;
    // Must end before Stop, which deletes the connection manager that Broadcast uses.
    broadcaster.join();
    server.Stop();
    std::lock_guard<std::mutex> hold(serverSide.lock);
    // 4 rounds of 6 clients make 24, so each server connection was reported closed once in spite
    // of the broadcasts.
    EXPECT_EQ(serverSide.ClosedCount(), 24u);
    EXPECT_EQ(IRDConnector::Get()->GetConnMgr()->GetActiveCount(), 0u);
}
