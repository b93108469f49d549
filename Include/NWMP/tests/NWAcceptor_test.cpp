// The acceptor on a real listening socket with loopback clients.

#include "NWMP/NWAcceptor.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "EchoServer.h"
#include "NWMP/NWErrorCodes.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWLogger.h"
#include "SocketTestSupport.h"
#include "TaskTestSupport.h"

namespace NW::test {
namespace {

using Clock = std::chrono::steady_clock;

class AcceptorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_runtime.Start(NWRuntime::kAll, 1, 2), 0); }
    void TearDown() override
    {
        NWAcceptor::Destroy(&m_acceptor);
        for (int fd : m_clients) close(fd);
    }

    // Starts the acceptor on 127.0.0.1 at a free port.
    void StartAcceptor(uint32_t intervalMs, bool ipv6 = false)
    {
        m_acceptor = new NWAcceptor;
        ASSERT_EQ(m_acceptor->Start(m_runtime.GetTaskMgrA(), m_runtime.GetIOManager(), m_runtime.GetTimerMgr(),
                                    &AcceptorTest::OnAccept, this, ipv6, intervalMs),
                  0);
        uint16_t port;
        {
            RawListener probe;
            port = probe.Port();
        }
        m_port = port;
        ASSERT_EQ(m_acceptor->SetBindAddress(ipv6 ? "::1" : "127.0.0.1", port), 0);
        ASSERT_TRUE(WaitFor([&] { return m_acceptor->GetListenResult() == 0; }));
    }
    void Connect(int count)
    {
        for (int i = 0; i < count; ++i) {
            int fd = ConnectLoopback(false, m_port);
            ASSERT_GE(fd, 0);
            m_clients.push_back(fd);
        }
    }
    size_t Accepted()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_times.size();
    }
    void Pause(uint32_t value) { m_acceptor->PostEvent(NWAcceptor::kEventPause, nullptr, value, 0, nullptr); }

    static int OnAccept(NWSocket* socket, void* userData)
    {
        auto* self = static_cast<AcceptorTest*>(userData);
        NWSockAddr peer;
        EXPECT_EQ(socket->GetPeerAddress(&peer), 0);
        std::lock_guard<std::mutex> hold(self->m_mutex);
        self->m_times.push_back(Clock::now());
        if (self->m_stopAfter != 0 && self->m_times.size() >= self->m_stopAfter) return 0;
        return self->m_answer;
    }

    TestRuntime m_runtime;
    NWAcceptor* m_acceptor = nullptr;
    uint16_t m_port = 0;
    std::vector<int> m_clients;
    std::mutex m_mutex;
    std::vector<Clock::time_point> m_times;
    int m_answer = 1;
    size_t m_stopAfter = 0;  // answer 0 from this accepted connection on
};

TEST_F(AcceptorTest, AnIntervalSpacesTheAccepts)
{
    StartAcceptor(50);
    Connect(5);
    ASSERT_TRUE(WaitFor([&] { return Accepted() == 5; }));
    std::lock_guard<std::mutex> hold(m_mutex);
    for (size_t i = 1; i < m_times.size(); ++i)
        EXPECT_GE(m_times[i] - m_times[i - 1], std::chrono::milliseconds(45)) << i;
}

TEST_F(AcceptorTest, ACallbackAnswerOfZeroStopsAccepting)
{
    m_answer = 0;
    StartAcceptor(0);
    Connect(2);
    ASSERT_TRUE(WaitFor([&] { return Accepted() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(Accepted(), 1u);
}

// Connections that wait in the listen queue together are taken in one burst; the answer of 0
// still stops the very next one.
TEST_F(AcceptorTest, ABurstOfWaitingConnectionsStopsWhereTheCallbackSays)
{
    struct Case {
        int waiting;
        size_t stopAfter;
        size_t accepted;
    };
    for (Case c : {Case{10, 3, 3}, Case{10, 1, 1}, Case{150, 0, 150}}) {
        SCOPED_TRACE(testing::Message() << c.waiting << " waiting, stop after " << c.stopAfter);
        m_stopAfter = c.stopAfter;
        StartAcceptor(0);
        Pause(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Connect(c.waiting);
        Pause(0);
        ASSERT_TRUE(WaitFor([&] { return Accepted() >= c.accepted; }, std::chrono::milliseconds(10000)));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(Accepted(), c.accepted);
        NWAcceptor::Destroy(&m_acceptor);
        for (int fd : m_clients) close(fd);
        m_clients.clear();
        std::lock_guard<std::mutex> hold(m_mutex);
        m_times.clear();
    }
}

TEST_F(AcceptorTest, PausingHoldsConnectionsAndResumingAcceptsThemAgain)
{
    StartAcceptor(0);
    Pause(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Connect(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(Accepted(), 0u);
    Pause(0);
    // The watchdog queues the next accept within a second.
    EXPECT_TRUE(WaitFor([&] { return Accepted() == 1; }, std::chrono::milliseconds(5000)));
    EXPECT_GE(m_acceptor->GetWatchdogTicks(), 1u);
}

// The watchdog (every second) acts only when no accept is in flight: while one waits for a
// connection it does not run at all (after a resume or a failed accept it does: the tests above).
TEST_F(AcceptorTest, TheWatchdogRestsWhileAnAcceptIsInFlight)
{
    StartAcceptor(0);
    Connect(1);
    ASSERT_TRUE(WaitFor([&] { return Accepted() == 1; }));
    DeadlineClock clock(m_runtime.GetTimerMgr(), m_runtime.GetTaskMgrB(), 1000);
    ASSERT_TRUE(clock.Pass(3));
    EXPECT_EQ(m_acceptor->GetWatchdogTicks(), 0u);
    Connect(1);
    EXPECT_TRUE(WaitFor([&] { return Accepted() == 2; }));
}

TEST_F(AcceptorTest, AddressTextsMustBeOfTheChosenFamily)
{
    m_acceptor = new NWAcceptor;
    ASSERT_EQ(m_acceptor->Start(m_runtime.GetTaskMgrA(), m_runtime.GetIOManager(), m_runtime.GetTimerMgr(),
                                &AcceptorTest::OnAccept, this, false, 0),
              0);
    EXPECT_EQ(m_acceptor->SetBindAddress("::1", 1935), NW_EFAIL);
    EXPECT_EQ(m_acceptor->SetBindAddress("localhost", 1935), NW_EFAIL);
    EXPECT_EQ(m_acceptor->GetListenResult(), -1);  // nothing was posted
    {
        RawListener probe;
        m_port = probe.Port();
    }
    // An empty text listens on every address of the family.
    ASSERT_EQ(m_acceptor->SetBindAddress("", m_port), 0);
    ASSERT_TRUE(WaitFor([&] { return m_acceptor->GetListenResult() == 0; }));
    Connect(1);
    EXPECT_TRUE(WaitFor([&] { return Accepted() == 1; }));
}

TEST_F(AcceptorTest, ABindFailureIsReported)
{
    RawListener occupant;
    m_acceptor = new NWAcceptor;
    ASSERT_EQ(m_acceptor->Start(m_runtime.GetTaskMgrA(), m_runtime.GetIOManager(), m_runtime.GetTimerMgr(),
                                &AcceptorTest::OnAccept, this, false, 0),
              0);
    ASSERT_EQ(m_acceptor->SetBindAddress("127.0.0.1", occupant.Port()), 0);
    EXPECT_TRUE(WaitFor([&] { return m_acceptor->GetListenResult() == NW_EADDRINUSE; }));
}

// Takes every descriptor of the process under a lowered limit, which it gives back at the end.
class DescriptorFiller {
public:
    DescriptorFiller()
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit small = m_saved;
        // A small limit for the test, so that filling it stays quick.
        small.rlim_cur = std::min<rlim_t>(m_saved.rlim_cur, rlim_t(CountOpenFds() + 64));
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &small), 0);
        Fill();
        EXPECT_EQ(errno, EMFILE);
    }
    ~DescriptorFiller()
    {
        for (int fd : m_filler) close(fd);
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    void Fill()
    {
        for (;;) {
            int fd = dup(0);
            if (fd < 0) break;
            m_filler.push_back(fd);
        }
    }

private:
    rlimit m_saved{};
    std::vector<int> m_filler;
};

int ConnectFrom(int client, uint16_t port)
{
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    in.sin_port = htons(port);
    return connect(client, reinterpret_cast<sockaddr*>(&in), sizeof in);
}

// Running out of descriptors makes accepts fail for a while; the acceptor must come back.
TEST_F(AcceptorTest, AcceptingGoesOnAfterDescriptorsRanOut)
{
    if (kSanitizerBuild) GTEST_SKIP() << "uses up the process's descriptors";
    StartAcceptor(0);
    Connect(1);
    ASSERT_TRUE(WaitFor([&] { return Accepted() == 1; }));
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    {
        DescriptorFiller filler;
        // The first accepted socket is released on the acceptor's task a moment later; take the
        // descriptor it frees too, or the next accept could succeed on it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        filler.Fill();
        ASSERT_EQ(ConnectFrom(client, m_port), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(Accepted(), 1u);
    }
    EXPECT_TRUE(WaitFor([&] { return Accepted() == 2; }, std::chrono::milliseconds(5000)));
    close(client);
}

// Counts the warnings of failed accepts.
class AcceptWarnings : public NWLogSink {
public:
    AcceptWarnings() : NWLogSink(NW_LOG_WARNING) {}
    void Write(int, const char*, int, const char*, const char* text) override
    {
        if (std::strstr(text, "Accept failed with") != nullptr) ++m_count;
    }
    void WriteBinary(const char*, int, const char*, const uint8_t*, uint32_t, int) override {}
    std::atomic<int> m_count{0};
};

// Every listener of a process fails together when descriptors run out: the warnings of all of
// them together come at most once a second.
TEST_F(AcceptorTest, DescriptorsRunningOutWarnAtMostOnceASecond)
{
    if (kSanitizerBuild) GTEST_SKIP() << "uses up the process's descriptors";
    // The process logger keeps its sinks; it is added while the runtime's threads are idle.
    auto* warnings = new AcceptWarnings;
    NWLogger::Instance().AddSink(warnings);
    StartAcceptor(0);
    NWAcceptor* second = new NWAcceptor;
    ASSERT_EQ(second->Start(m_runtime.GetTaskMgrA(), m_runtime.GetIOManager(), m_runtime.GetTimerMgr(),
                            &AcceptorTest::OnAccept, this, false, 0),
              0);
    uint16_t secondPort;
    {
        RawListener probe;
        secondPort = probe.Port();
    }
    ASSERT_EQ(second->SetBindAddress("127.0.0.1", secondPort), 0);
    ASSERT_TRUE(WaitFor([&] { return second->GetListenResult() == 0; }));
    int clients[2] = {socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    ASSERT_GE(clients[0], 0);
    ASSERT_GE(clients[1], 0);
    Clock::duration failing;
    {
        DescriptorFiller filler;
        auto start = Clock::now();
        ASSERT_EQ(ConnectFrom(clients[0], m_port), 0);
        ASSERT_EQ(ConnectFrom(clients[1], secondPort), 0);
        ASSERT_TRUE(WaitFor([&] { return warnings->m_count > 0; }, std::chrono::milliseconds(5000)));
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        EXPECT_EQ(Accepted(), 0u);
        failing = Clock::now() - start;
    }
    int seconds = int(std::chrono::duration_cast<std::chrono::seconds>(failing).count());
    EXPECT_GE(warnings->m_count, 1);
    EXPECT_LE(warnings->m_count, seconds + 1) << "in " << seconds << " s";
    EXPECT_TRUE(WaitFor([&] { return Accepted() == 2; }, std::chrono::milliseconds(5000)));
    NWAcceptor::Destroy(&second);
    for (int client : clients) close(client);
}

TEST_F(AcceptorTest, ServesIPv6Clients)
{
    StartAcceptor(0, true);
    int fd = ConnectLoopback(true, m_port);
    ASSERT_GE(fd, 0);
    m_clients.push_back(fd);
    EXPECT_TRUE(WaitFor([&] { return Accepted() == 1; }));
}

}  // namespace
}  // namespace NW::test
