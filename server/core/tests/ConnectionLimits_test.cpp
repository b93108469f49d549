// The idle, age and slow-head rules of the server's connections, one table for every kind: an
// RTMP server connection, an HTTP connection and an IRD server connection, each on its own server
// over loopback sockets, each driven by a peer that goes silent after its head, keeps busy, or
// trickles its head a byte at a time.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWRuntime.h"

#include "HTTPConn.h"
#include "HTTPConnMgr.h"
#include "HTTPFilter.h"
#include "HTTPServer.h"
#include "IRDConnMgr.h"
#include "IRDHandshake.h"
#include "IRDMCtrl.h"
#include "IRDResponder.h"
#include "IRDServer.h"
#include "support/IRDTestPeer.h"
#include "support/Loopback.h"
#include "NetConnMgr.h"
#include "RTMPServer.h"
#include "RawHttpClient.h"
#include "RawRtmpClient.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Seconds; 0 means no limit. A limit that a row does not test is far out of reach.
struct Limits {
    uint32_t idle;
    uint32_t age;
    uint32_t head;
};
constexpr uint32_t kFar = 100000;

// How the peer behaves once its socket is open.
enum class Behaviour { kSilentAfterHead, kBusyAfterHead, kTrickleHead };

// What the server does with the peer: closes it, leaves it open, or applies the kind's idle rule
// (a close, or a ping on an IRD server connection).
enum class Expect { kClosed, kOpen, kIdleRule };

// One end of a connection the test drives; Tick runs every 100 ms.
class Peer {
public:
    virtual ~Peer() = default;
    virtual void Tick() = 0;
    // True once the server has closed the connection; what it sends meanwhile is read and dropped.
    virtual bool Closed() { return DrainUntilClosed(Fd()); }
    // The server has pinged the peer (its idle rule, where it is a ping).
    virtual bool Pinged() { return false; }
    virtual int Fd() = 0;

    static bool DrainUntilClosed(int fd)
    {
        for (;;) {
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, 0) != 1) return false;
            char block[65536];
            ssize_t n = recv(fd, block, sizeof block, 0);
            if (n <= 0) return true;
        }
    }
};

// Sends the bytes one at a time, a byte a tick.
class Trickle {
public:
    explicit Trickle(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    void Next(int fd)
    {
        if (m_at < m_bytes.size()) send(fd, &m_bytes[m_at++], 1, MSG_NOSIGNAL);
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};

class Kind {
public:
    virtual ~Kind() = default;
    virtual const char* Name() const = 0;
    virtual void Start(const Limits& limits) = 0;
    virtual std::unique_ptr<Peer> Open(Behaviour behaviour) = 0;
    virtual void Stop() = 0;
    // The idle rule closes the connection (else it pings the peer).
    virtual bool IdleCloses() const { return true; }

protected:
    uint16_t m_port = 0;
};

// RTMP: the head is the handshake; busy is audio on message stream 0, which the server takes and
// drops.
class RtmpServer : public RTMP::RTMPServer {
public:
    ~RtmpServer() override { Stop(); }
    int OnEvent(uint32_t, uint32_t, uint32_t) override { return 0; }
};

class RtmpPeer : public Peer {
public:
    RtmpPeer(uint16_t port, Behaviour behaviour) : m_behaviour(behaviour), m_head(Head())
    {
        EXPECT_TRUE(m_client.Connect(port));
        if (behaviour != Behaviour::kTrickleHead) {
            EXPECT_TRUE(m_client.Handshake());
        }
    }
    void Tick() override
    {
        if (m_behaviour == Behaviour::kBusyAfterHead) m_client.SendMessage(4, 8, 0, m_audio);
        if (m_behaviour == Behaviour::kTrickleHead) m_head.Next(m_client.Fd());
    }
    int Fd() override { return m_client.Fd(); }

private:
    static std::vector<uint8_t> Head()
    {
        std::vector<uint8_t> c0c1(1 + 1536, 0);
        c0c1[0] = 3;
        return c0c1;
    }
    RawRtmp::Client m_client;
    Behaviour m_behaviour;
    Trickle m_head;
    const std::vector<uint8_t> m_audio = std::vector<uint8_t>(10, 1);
};

class RtmpKind : public Kind {
public:
    const char* Name() const override { return "RTMP"; }
    void Start(const Limits& limits) override
    {
        ASSERT_EQ(m_server.Init(2, 100, 0, false), 0);
        RTMP::NetConnMgr* manager = m_server.GetConnMgr();
        manager->SetCheckPeriod(100);
        m_server.SetActiveCheckInterval(kFar);
        m_server.SetRtmpTimeout(limits.idle);
        m_server.SetRealRtmpTimeout(limits.age);
        manager->SetHeadLimit(limits.head);
        m_port = RawRtmp::FreePort();
        ASSERT_EQ(m_server.Start(nullptr, m_port), 0);
    }
    std::unique_ptr<Peer> Open(Behaviour behaviour) override { return std::make_unique<RtmpPeer>(m_port, behaviour); }
    void Stop() override { m_server.Stop(); }

private:
    RtmpServer m_server;
};

// HTTP: "/hold" takes the request and never answers; "/stream" sends without end, so that the
// connection is busy while the peer only reads.
class HoldOrStreamFilter : public HTTP::HTTPFilter {
public:
    HoldOrStreamFilter() : HTTPFilter("/") {}
    bool Matches(const char*) override { return true; }
    int Handle(HTTP::HTTPMsg& request, NW::NWTask*, HTTP::HTTPConn* connection) override
    {
        if (request.GetPath() == "/stream") SendSome(connection);
        return 0;
    }
    void OnBody(NW::NWBuffer& received, HTTP::HTTPConn*) override { received.Reset(1); }
    void OnEvent(uint32_t, void*, uint32_t, HTTP::HTTPConn*) override {}
    void OnSent(HTTP::HTTPConn* connection) override { SendSome(connection); }
    void OnClosing(HTTP::HTTPConn*) override {}
    void OnClose(HTTP::HTTPConn*) override {}

private:
    static void SendSome(HTTP::HTTPConn* connection)
    {
        NW::NWBuffer bytes;
        std::string text(4096, 's');
        bytes.Write(text.data(), static_cast<uint32_t>(text.size()));
        connection->Send(bytes);
    }
};

class HttpPeer : public Peer {
public:
    HttpPeer(uint16_t port, Behaviour behaviour) : m_behaviour(behaviour), m_head(Head())
    {
        EXPECT_TRUE(m_client.Connect(port));
        if (behaviour == Behaviour::kSilentAfterHead) m_client.Send("GET /hold HTTP/1.0\r\n\r\n");
        if (behaviour == Behaviour::kBusyAfterHead) m_client.Send("GET /stream HTTP/1.0\r\n\r\n");
    }
    void Tick() override
    {
        if (m_behaviour == Behaviour::kTrickleHead) m_head.Next(m_client.Fd());
    }
    int Fd() override { return m_client.Fd(); }

private:
    static std::vector<uint8_t> Head()
    {
        std::string head = "GET /hold HTTP/1.0\r\nX-Padding: " + std::string(1000, 'p');
        return {head.begin(), head.end()};
    }
    HTTPTest::RawHttpClient m_client;
    Behaviour m_behaviour;
    Trickle m_head;
};

struct HttpRuntime : NW::NWRuntime {
    ~HttpRuntime() { Stop(); }
};

class HttpKind : public Kind {
public:
    const char* Name() const override { return "HTTP"; }
    void Start(const Limits& limits) override
    {
        ASSERT_EQ(m_runtime.Start(NW::NWRuntime::kAll, 1, 2), 0);
        ASSERT_EQ(m_server.Init(m_runtime.GetTaskMgrB(), m_runtime.GetTaskMgrA(), m_runtime.GetTimerMgr(),
                                m_runtime.GetIOManager(), m_runtime.GetRateScheduler(), false),
                  0);
        ASSERT_EQ(m_server.AddFilter(&m_filter), 0);
        m_server.SetCheckPeriod(100);
        m_server.SetIdleLimit(limits.idle);
        m_server.SetAgeLimit(limits.age);
        m_server.SetHeadLimit(limits.head);
        m_port = RawRtmp::FreePort();
        ASSERT_EQ(m_server.Start(nullptr, m_port), 0);
    }
    std::unique_ptr<Peer> Open(Behaviour behaviour) override { return std::make_unique<HttpPeer>(m_port, behaviour); }
    void Stop() override { m_server.Stop(); }

private:
    HttpRuntime m_runtime;
    HTTP::HTTPServer m_server;
    HoldOrStreamFilter m_filter;
};

// IRD: the head is the handshake; busy is a ping a tick, which the server answers.
class IrdPeer : public Peer {
public:
    IrdPeer(uint16_t port, Behaviour behaviour) : m_behaviour(behaviour), m_head(Head())
    {
        if (behaviour == Behaviour::kTrickleHead) {
            m_fd = IRDTest::DialLoopback(port);
            EXPECT_GE(m_fd, 0);
        } else {
            EXPECT_TRUE(m_peer.Connect(port));
        }
    }
    ~IrdPeer() override
    {
        if (m_fd >= 0) close(m_fd);
    }
    void Tick() override
    {
        if (m_behaviour == Behaviour::kTrickleHead) m_head.Next(m_fd);
        if (m_behaviour == Behaviour::kBusyAfterHead) {
            IRD::IRDMCtrlUserCtrl ping(IRD::IRDMCtrlUserCtrl::kPing, 1);
            m_peer.Send(ping);
        }
    }
    bool Closed() override
    {
        if (m_behaviour == Behaviour::kTrickleHead) return DrainUntilClosed(m_fd);
        return m_peer.WaitClosed(20);
    }
    bool Pinged() override
    {
        IRDTest::Message message;
        return m_behaviour != Behaviour::kTrickleHead && m_peer.Wait(4, message, 20) && message.payload.size() > 1 &&
               message.payload[1] == IRD::IRDMCtrlUserCtrl::kPing;
    }
    int Fd() override { return m_fd; }

private:
    static std::vector<uint8_t> Head()
    {
        IRD::Handshake handshake;
        NW::NWBuffer buffer;
        EXPECT_EQ(handshake.MakeC0C1(buffer), 0);
        std::vector<uint8_t> bytes(buffer.GetReadable());
        buffer.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
        return bytes;
    }
    Behaviour m_behaviour;
    Trickle m_head;
    IRDTest::IRDTestPeer m_peer;
    int m_fd = -1;
};

class IrdKind : public Kind {
public:
    const char* Name() const override { return "IRD"; }
    bool IdleCloses() const override { return false; }
    void Start(const Limits& limits) override
    {
        ASSERT_EQ(m_server.Init(2, false, nullptr), 0);
        IRD::IRDConnMgr* manager = m_server.GetConnMgr();
        manager->SetCheckPeriod(100);
        m_server.SetIdleLimit(limits.idle);
        m_server.SetAgeLimit(limits.age);
        manager->SetHeadLimit(limits.head);
        m_port = RawRtmp::FreePort();
        ASSERT_EQ(m_server.Start(m_port), 0);
    }
    std::unique_ptr<Peer> Open(Behaviour behaviour) override { return std::make_unique<IrdPeer>(m_port, behaviour); }
    void Stop() override { m_server.Stop(); }

private:
    IRD::IRDServer m_server;
};

struct Case {
    const char* name;
    Limits limits;
    Behaviour behaviour;
    Expect expect;
    // Times are whole seconds: a limit of n seconds comes due after n - 1 seconds at the soonest.
    std::chrono::milliseconds notBefore;
};

const Case kCases[] = {
    {"IdleAfterHead", {1, kFar, kFar}, Behaviour::kSilentAfterHead, Expect::kIdleRule, 0ms},
    {"BusyPastItsAge", {kFar, 2, kFar}, Behaviour::kBusyAfterHead, Expect::kClosed, 1000ms},
    {"HeadTrickledPastTheHeadLimit", {kFar, kFar, 2}, Behaviour::kTrickleHead, Expect::kClosed, 1000ms},
    {"NoLimitsLeaveASilentPeerOpen", {0, 0, 0}, Behaviour::kSilentAfterHead, Expect::kOpen, 0ms},
    {"NoLimitsLeaveATricklingPeerOpen", {0, 0, 0}, Behaviour::kTrickleHead, Expect::kOpen, 0ms},
};

// What a peer left open must still be after this; what is due comes well within kDueWithin even on
// a loaded machine.
constexpr auto kStaysOpenFor = 3000ms;
constexpr auto kDueWithin = 20000ms;

std::unique_ptr<Kind> MakeKind(const std::string& name)
{
    if (name == "RTMP") return std::make_unique<RtmpKind>();
    if (name == "HTTP") return std::make_unique<HttpKind>();
    return std::make_unique<IrdKind>();
}

class ConnectionLimitsTest : public ::testing::TestWithParam<std::tuple<std::string, Case>> {};

TEST_P(ConnectionLimitsTest, EveryKindMeetsTheSameLimits)
{
    const auto& [kindName, row] = GetParam();
    std::unique_ptr<Kind> kind = MakeKind(kindName);
    ASSERT_NO_FATAL_FAILURE(kind->Start(row.limits));
    std::unique_ptr<Peer> peer = kind->Open(row.behaviour);
    Expect expect = row.expect;
    bool byPing = expect == Expect::kIdleRule && !kind->IdleCloses();
    if (expect == Expect::kIdleRule) expect = byPing ? Expect::kOpen : Expect::kClosed;

    auto start = Clock::now();
    auto limit = expect == Expect::kOpen && !byPing ? kStaysOpenFor : kDueWithin;
    bool closed = false;
    bool pinged = false;
    while (Clock::now() - start < limit && !closed && !(byPing && pinged)) {
        peer->Tick();
        std::this_thread::sleep_for(100ms);
        closed = peer->Closed();
        pinged = pinged || peer->Pinged();
    }
    auto took = Clock::now() - start;
    if (byPing) {
        EXPECT_TRUE(pinged) << kind->Name() << " pings an idle peer";
        EXPECT_FALSE(closed);
    } else if (expect == Expect::kClosed) {
        EXPECT_TRUE(closed) << kind->Name() << " closed within " << kDueWithin.count() << " ms";
        EXPECT_GE(took, row.notBefore);
    } else {
        EXPECT_FALSE(closed) << kind->Name() << " left the peer open";
    }
    peer.reset();
    kind->Stop();
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectionLimitsTest,
                         ::testing::Combine(::testing::Values("RTMP", "HTTP", "IRD"), ::testing::ValuesIn(kCases)),
                         [](const auto& info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                         });

} // namespace
