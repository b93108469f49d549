// Sockets on the epoll I/O manager against plain POSIX peers on loopback.

#include "NWMP/NWSocket.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "EchoServer.h"
#include "NWMP/NWBuffer.h"
#include "NWMP/NWErrorCodes.h"
#include "NWMP/NWIOManager.h"
#include "NWMP/NWSendList.h"
#include "NWMP/NWSysEvent.h"
#include "NWMP/NWTaskMgr.h"
#include "NWMP/NWThread.h"
#include "SocketTestSupport.h"
#include "TaskTestSupport.h"

namespace NW::test {
namespace {

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_runtime.Start(NWRuntime::kTaskMgrA | NWRuntime::kTaskMgrB | NWRuntime::kTimerMgr |
                                      NWRuntime::kIOManager,
                                  1, 2),
                  0);
        m_catcher = std::make_unique<CompletionCatcher>(m_runtime.GetTaskMgrB());
    }
    void TearDown() override
    {
        NWSocket::Release(&m_socket);
        m_catcher.reset();
    }

    // m_socket connected to the listener; returns the accepted peer's descriptor.
    int ConnectToListener(RawListener& listener)
    {
        m_socket = new NWSocket;
        EXPECT_EQ(m_socket->Open(m_runtime.GetIOManager(), NW_AF_INET, NWSocket::kStream), 0);
        NWSockAddr address = LoopbackAddress(false, listener.Port());
        EXPECT_EQ(m_socket->Connect(&address, Task(), &CompletionCatcher::Catch, m_catcher.get()), 0);
        Completion c;
        EXPECT_TRUE(m_catcher->Next(&c));
        EXPECT_EQ(c.code, NW_EVENT_SOCKET_CONNECT);
        EXPECT_EQ(c.result, 0);
        return listener.Accept();
    }
    NWTask* Task() { return m_catcher->Task(); }
    // Fills the buffer with a pattern; the bytes written.
    static std::vector<uint8_t> FillPattern(NWBuffer& buffer, uint32_t seed, uint32_t bytes)
    {
        std::vector<uint8_t> out(bytes);
        for (uint32_t i = 0; i < bytes; ++i) out[i] = PatternByte(seed, i);
        buffer.Write(out.data(), bytes);
        return out;
    }
    // The peer reads the bytes a send was given, and the send completes with all of them.
    void ExpectReceivedWhole(int peer, const std::vector<uint8_t>& out)
    {
        std::vector<uint8_t> in(out.size());
        ASSERT_TRUE(ReceiveAll(peer, in.data(), uint32_t(in.size())));
        Completion c;
        ASSERT_TRUE(m_catcher->Next(&c));
        EXPECT_EQ(c.result, 0);
        EXPECT_EQ(c.done, out.size());
        EXPECT_EQ(in, out);
    }

    TestRuntime m_runtime;
    std::unique_ptr<CompletionCatcher> m_catcher;
    NWSocket* m_socket = nullptr;
};

TEST_F(SocketTest, ReceivesAreServedInOrderAndWantedOneCompletesOnFirstBytes)
{
    RawListener listener;
    int peer = ConnectToListener(listener);
    ASSERT_GE(peer, 0);
    NWBuffer first, second;
    NWSockIOContext a(NW_EVENT_SOCKET_RECV, &CompletionCatcher::Catch, m_catcher.get());
    NWSockIOContext b(NW_EVENT_SOCKET_RECV, &CompletionCatcher::Catch, m_catcher.get());
    ASSERT_EQ(m_socket->Recv(&first, 1, Task(), &a, 0), 0);
    ASSERT_EQ(m_socket->Recv(&second, 6, Task(), &b, NWSocket::kQueuedResult), 53);
    ASSERT_TRUE(SendAll(peer, reinterpret_cast<const uint8_t*>("abc"), 3));
    Completion c;
    ASSERT_TRUE(m_catcher->Next(&c));
    EXPECT_EQ(c.record, &a);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.done, 3u);
    ASSERT_TRUE(SendAll(peer, reinterpret_cast<const uint8_t*>("defghi"), 6));
    ASSERT_TRUE(m_catcher->Next(&c));
    EXPECT_EQ(c.record, &b);
    EXPECT_EQ(c.done, 6u);
    char text[7] = {};
    second.Read(text, 6);
    EXPECT_STREQ(text, "defghi");
    EXPECT_EQ(c.target, m_socket);  // the completed record names the socket
    close(peer);
}

TEST_F(SocketTest, PeerCloseCompletesPendingReceivesWithEndOfStreamKeepingTheirBytes)
{
    RawListener listener;
    int peer = ConnectToListener(listener);
    NWBuffer buffer, other;
    NWSockIOContext a(NW_EVENT_SOCKET_RECV, &CompletionCatcher::Catch, m_catcher.get());
    NWSockIOContext b(NW_EVENT_SOCKET_RECV, &CompletionCatcher::Catch, m_catcher.get());
    ASSERT_EQ(m_socket->Recv(&buffer, 100, Task(), &a, 0), 0);
    ASSERT_EQ(m_socket->Recv(&other, 1, Task(), &b, 0), 0);
    ASSERT_TRUE(SendAll(peer, reinterpret_cast<const uint8_t*>("xyz"), 3));
    close(peer);
    Completion c;
    ASSERT_TRUE(m_catcher->Next(&c));
    EXPECT_EQ(c.record, &a);
    EXPECT_EQ(c.result, NW_EOF);
    EXPECT_EQ(c.done, 3u);
    ASSERT_TRUE(m_catcher->Next(&c));
    EXPECT_EQ(c.record, &b);
    EXPECT_EQ(c.result, NW_EOF);
}

TEST_F(SocketTest, CancelCompletesPendingRequestsAndLateBytesAreKeptForTheNextReceive)
{
    RawListener listener;
    int peer = ConnectToListener(listener);
    NWBuffer buffer;
    NWSockIOContext a(NW_EVENT_SOCKET_RECV, &CompletionCatcher::Catch, m_catcher.get());
    ASSERT_EQ(m_socket->Recv(&buffer, 1, Task(), &a, 0), 0);
    m_socket->Cancel(nullptr, 15);
    Completion c;
    ASSERT_TRUE(m_catcher->Next(&c));
    EXPECT_EQ(c.result, NW_ECANCELLED);
    ASSERT_TRUE(SendAll(peer, reinterpret_cast<const uint8_t*>("late"), 4));
    // The cancelled request hears nothing more.
    EXPECT_FALSE(m_catcher->Next(&c, std::chrono::milliseconds(200)));
    ASSERT_EQ(m_socket->Recv(&buffer, 4, Task(), &a, 0), 0);
    ASSERT_TRUE(m_catcher->Next(&c));
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.done, 4u);
    close(peer);
}

TEST_F(SocketTest, ConnectToAClosedPortIsRefused)
{
    uint16_t port;
    {
        RawListener listener;
        port = listener.Port();
    }
    m_socket = new NWSocket;
    ASSERT_EQ(m_socket->Open(m_runtime.GetIOManager(), NW_AF_INET, NWSocket::kStream), 0);
    NWSockAddr address = LoopbackAddress(false, port);
    ASSERT_EQ(m_socket->Connect(&address, Task(), &CompletionCatcher::Catch, m_catcher.get()), 0);
    Completion c;
    ASSERT_TRUE(m_catcher->Next(&c));
    EXPECT_EQ(c.code, NW_EVENT_SOCKET_CONNECT);
    EXPECT_EQ(c.result, NW_ECONNREFUSED);
}

TEST_F(SocketTest, CallsCheckTheirArguments)
{
    m_socket = new NWSocket;
    NWBuffer buffer;
    NWSockIOContext request(NW_EVENT_SOCKET_RECV, &CompletionCatcher::Catch, m_catcher.get());
    EXPECT_EQ(m_socket->Recv(&buffer, 1, Task(), &request, 0), NW_ECLOSED);
    EXPECT_EQ(m_socket->Send(&buffer, Task(), nullptr, &request), NW_ECLOSED);
    ASSERT_EQ(m_socket->Open(m_runtime.GetIOManager(), NW_AF_INET, NWSocket::kStream), 0);
    NWSockAddr out;
    EXPECT_EQ(m_socket->GetPeerAddress(&out), NW_ENOTCONN);
    EXPECT_EQ(m_socket->GetLocalAddress(&out), NW_ENOTBOUND);
    NWSockAddr v6 = LoopbackAddress(true, 0);
    EXPECT_EQ(m_socket->Bind(&v6, 0), NW_EFAMILY);
    const uint8_t multicast[4] = {224, 0, 0, 1};
    NWSockAddr group;
    nw_sockaddr_init_ipv4(&group, multicast, 1935);
    EXPECT_EQ(m_socket->Connect(&group, Task(), &CompletionCatcher::Catch, m_catcher.get()), NW_EBADADDR);
    NWSockAddr any = LoopbackAddress(false, 0);
    EXPECT_EQ(m_socket->Bind(&any, 0), 0);
    ASSERT_EQ(m_socket->GetLocalAddress(&out), 0);
    EXPECT_NE(nw_sockaddr_getport(&out), 0);
    EXPECT_EQ(m_catcher->Pending(), 0u);
}

// 1 MiB is 128 chunks of the buffer, far more than one system call takes.
TEST_F(SocketTest, ASendOfManyChunksCompletesOnlyWhenEveryByteHasGone)
{
    RawListener listener;
    int peer = ConnectToListener(listener);
    NWBuffer buffer;
    std::vector<uint8_t> out = FillPattern(buffer, 3, 1 << 20);
    NWSockIOContext send(NW_EVENT_SOCKET_SEND, &CompletionCatcher::Catch, m_catcher.get());
    ASSERT_EQ(m_socket->Send(&buffer, Task(), nullptr, &send), 0);
    ExpectReceivedWhole(peer, out);
    EXPECT_EQ(buffer.GetReadable(), 0u);
    close(peer);
}

// Ranges of one shared buffer between headers of their own, as many connections send one live
// packet: far more pieces than one system call takes, and the shared buffer is only read.
TEST_F(SocketTest, AGatheredSendSendsEveryRangeInOrderAndLeavesItsBuffersAlone)
{
    RawListener listener;
    int peer = ConnectToListener(listener);
    constexpr uint32_t kShared = 1 << 20;
    NWBuffer shared;
    std::vector<uint8_t> body = FillPattern(shared, 5, kShared);
    std::vector<uint8_t> headers(300);
    for (uint32_t i = 0; i < headers.size(); ++i) headers[i] = uint8_t(0xC0 | (i & 0x3F));
    NWSendList list;
    std::vector<uint8_t> out;
    // Ranges of every length up to one that crosses several blocks, none at a block boundary.
    uint32_t at = 0;
    for (uint32_t i = 0; i < headers.size() && at < kShared; ++i) {
        list.Add(&headers[i], 1);
        out.push_back(headers[i]);
        uint32_t length = std::min(kShared - at, 1 + (i * 977) % 20000);
        list.Add(shared, at, length);
        out.insert(out.end(), body.begin() + at, body.begin() + at + length);
        at += length;
    }
    list.Add(shared, 0, 0);
    ASSERT_EQ(list.GetLength(), out.size());
    NWSockIOContext send(NW_EVENT_SOCKET_SEND, &CompletionCatcher::Catch, m_catcher.get());
    ASSERT_EQ(m_socket->Send(&list, Task(), &send), 0);
    ExpectReceivedWhole(peer, out);
    EXPECT_EQ(shared.GetReadPos(), 0u);
    close(peer);
}

TEST_F(SocketTest, ACancelledConnectLeavesTheSocketClosed)
{
    // A listener whose queue is full drops further connection attempts, which stay in progress.
    RawListener listener(0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        in.sin_port = htons(listener.Port());
        connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
        fillers.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_socket = new NWSocket;
    ASSERT_EQ(m_socket->Open(m_runtime.GetIOManager(), NW_AF_INET, NWSocket::kStream), 0);
    NWSockAddr address = LoopbackAddress(false, listener.Port());
    ASSERT_EQ(m_socket->Connect(&address, Task(), &CompletionCatcher::Catch, m_catcher.get()), 0);
    if (!(m_socket->GetFlags() & NWSocket::kConnecting)) GTEST_SKIP() << "the connection did not wait";
    m_socket->Cancel(nullptr, NWSocket::kConnect);
    Completion c;
    ASSERT_TRUE(m_catcher->Next(&c));
    if (c.result == 0) GTEST_SKIP() << "the connection was made before the cancel";
    EXPECT_EQ(c.result, NW_ECANCELLED);
    NWBuffer buffer;
    NWSockIOContext request(NW_EVENT_SOCKET_RECV, &CompletionCatcher::Catch, m_catcher.get());
    EXPECT_EQ(m_socket->Recv(&buffer, 1, Task(), &request, 0), NW_ECLOSED);
    for (int fd : fillers) close(fd);
}

TEST_F(SocketTest, DatagramsGoBetweenSocketsAndAnOversizedOneIsCutToTheBlock)
{
    NWSocket* receiver = new NWSocket;
    ASSERT_EQ(receiver->Open(m_runtime.GetIOManager(), NW_AF_INET, NWSocket::kDatagram), 0);
    NWSockAddr local = LoopbackAddress(false, 0);
    ASSERT_EQ(receiver->Bind(&local, 0), 0);
    ASSERT_EQ(receiver->GetLocalAddress(&local), 0);
    m_socket = new NWSocket;
    ASSERT_EQ(m_socket->Open(m_runtime.GetIOManager(), NW_AF_INET, NWSocket::kDatagram), 0);
    NWSockAddr from = LoopbackAddress(false, 0);
    ASSERT_EQ(m_socket->Bind(&from, 0), 0);
    ASSERT_EQ(m_socket->GetLocalAddress(&from), 0);

    NWBuffer datagram;
    datagram.Write("0123456789", 10);
    NWSockIOContext send(NW_EVENT_SOCKET_SEND, &CompletionCatcher::Catch, m_catcher.get());
    uint8_t block[4];
    NWSockIOContext recv(NW_EVENT_SOCKET_RECV, &CompletionCatcher::Catch, m_catcher.get());
    ASSERT_EQ(receiver->RecvFrom(block, sizeof block, 0, Task(), &recv, 0), 0);
    ASSERT_EQ(m_socket->Send(&datagram, Task(), &local, &send), 0);
    Completion c[2];
    ASSERT_TRUE(m_catcher->Next(&c[0]));
    ASSERT_TRUE(m_catcher->Next(&c[1]));
    const Completion& received = c[0].record == &recv ? c[0] : c[1];
    EXPECT_EQ(received.result, 0);
    EXPECT_EQ(received.done, 4u);
    EXPECT_EQ(std::memcmp(block, "0123", 4), 0);
    EXPECT_TRUE(nw_sockaddr_equal_endpoint(&recv.m_peer, &from));
    // The rest of the datagram is gone: the next one starts fresh.
    datagram.Clear();
    datagram.Write("AB", 2);
    ASSERT_EQ(receiver->RecvFrom(block, sizeof block, 0, Task(), &recv, 0), 0);
    ASSERT_EQ(m_socket->Send(&datagram, Task(), &local, &send), 0);
    ASSERT_TRUE(m_catcher->Next(&c[0]));
    ASSERT_TRUE(m_catcher->Next(&c[1]));
    EXPECT_EQ(recv.m_done, 2u);
    EXPECT_EQ(std::memcmp(block, "AB", 2), 0);
    NWSocket::Release(&receiver);
}

// A completion that finds its task idle runs that task's turn on the I/O worker: it arrives while
// every worker of the task's manager is held.
TEST_F(SocketTest, ACompletionOfAnIdleTaskRunsWhileEveryTaskWorkerIsHeld)
{
    RawListener listener;
    int peer = ConnectToListener(listener);
    ASSERT_GE(peer, 0);
    NWTaskMgr* manager = m_runtime.GetTaskMgrB();
    std::vector<NWTask*> holders;
    std::vector<std::unique_ptr<TaskGate>> gates;
    for (uint32_t i = 0; i < manager->GetThreadCount(); ++i) {
        holders.push_back(new NWTask);
        ASSERT_EQ(holders.back()->Bind(manager, 0), 0);
        gates.push_back(std::make_unique<TaskGate>());
        gates.back()->PostTo(holders.back());
        ASSERT_TRUE(gates.back()->WaitEntered());
    }
    NWBuffer buffer;
    NWSockIOContext a(NW_EVENT_SOCKET_RECV, &CompletionCatcher::Catch, m_catcher.get());
    ASSERT_EQ(m_socket->Recv(&buffer, 1, Task(), &a, 0), 0);
    ASSERT_TRUE(SendAll(peer, reinterpret_cast<const uint8_t*>("abc"), 3));
    Completion c;
    ASSERT_TRUE(m_catcher->Next(&c));
    EXPECT_EQ(c.record, &a);
    EXPECT_EQ(c.done, 3u);
    gates.clear();
    for (NWTask* task : holders) NWTask::Release(&task);
    close(peer);
}

// A completion for a task that a worker is running waits until that turn has ended, then runs
// after the records queued before it: one turn at a time, in order of posting.
TEST_F(SocketTest, ACompletionOfARunningTaskWaitsForItsTurnAndKeepsItsOrder)
{
    RawListener listener;
    int peer = ConnectToListener(listener);
    ASSERT_GE(peer, 0);
    TaskGate gate;
    gate.PostTo(Task());
    ASSERT_TRUE(gate.WaitEntered());
    NWBuffer buffer;
    NWSockIOContext a(NW_EVENT_SOCKET_RECV, &CompletionCatcher::Catch, m_catcher.get());
    std::atomic<bool> queuedRan{false};
    std::atomic<bool> queuedFirst{false};
    NWIOContext* queued = new CallRecord([&] {
        queuedFirst = m_catcher->Pending() == 0;
        queuedRan = true;
    });
    Task()->Post(&queued);
    ASSERT_EQ(m_socket->Recv(&buffer, 1, Task(), &a, 0), 0);
    ASSERT_TRUE(SendAll(peer, reinterpret_cast<const uint8_t*>("abc"), 3));
    // The turn is held until the completion has been queued behind the record posted first.
    ASSERT_TRUE(WaitFor([&] { return Task()->GetQueuedCount() == 2 || m_catcher->Pending() != 0; }));
    EXPECT_EQ(m_catcher->Pending(), 0u);
    EXPECT_FALSE(queuedRan.load());
    gate.Open();
    Completion c;
    ASSERT_TRUE(m_catcher->Next(&c));
    EXPECT_EQ(c.record, &a);
    EXPECT_TRUE(queuedRan.load());
    EXPECT_TRUE(queuedFirst.load());
    close(peer);
}

// A completion's turn run on the I/O worker that posts to another idle task and waits for its
// answer is answered: the task it made ready goes to a worker when the turn starts waiting.
TEST_F(SocketTest, ACompletionTurnWaitingForATaskItMadeReadyIsAnswered)
{
    RawListener listener;
    int peer = ConnectToListener(listener);
    ASSERT_GE(peer, 0);
    struct AskAndWait {
        NWTask* other = nullptr;
        NWSysEvent answered;
        std::atomic<bool> inTime{false};
        std::atomic<bool> finished{false};
        static void Done(NWTask*, NWIOContext* record)
        {
            auto* self = static_cast<AskAndWait*>(record->m_context);
            NWIOContext* ask = new CallRecord([self] { self->answered.Set(); });
            self->other->Post(&ask);
            self->inTime = self->answered.Wait(5000);
            self->finished = true;
        }
    } ask;
    ask.other = new NWTask;
    ASSERT_EQ(ask.other->Bind(m_runtime.GetTaskMgrB(), 0), 0);
    NWBuffer buffer;
    NWSockIOContext a(NW_EVENT_SOCKET_RECV, &AskAndWait::Done, &ask);
    ASSERT_EQ(m_socket->Recv(&buffer, 1, Task(), &a, 0), 0);
    ASSERT_TRUE(SendAll(peer, reinterpret_cast<const uint8_t*>("abc"), 3));
    ASSERT_TRUE(WaitFor([&] { return ask.finished.load(); }));
    EXPECT_TRUE(ask.inTime.load());
    NWTask::Release(&ask.other);
    close(peer);
}

// A completion's turn on the I/O worker that makes a small fan-out of idle tasks ready (a live
// packet for a few players) runs their turns on the same thread, without a worker's wake: sixteen
// are kept, the next goes to a worker of their manager.
TEST_F(SocketTest, ACompletionTurnKeepsSixteenTasksItMakesReadyForItsThread)
{
    RawListener listener;
    int peer = ConnectToListener(listener);
    ASSERT_GE(peer, 0);
    constexpr uint32_t kKept = 16;
    struct FanOut {
        std::vector<NWTask*> players;
        std::thread::id turnThread;
        std::vector<std::thread::id> ranOn = std::vector<std::thread::id>(kKept + 1);
        std::atomic<uint32_t> ran{0};
        static void Done(NWTask*, NWIOContext* record)
        {
            auto* self = static_cast<FanOut*>(record->m_context);
            self->turnThread = std::this_thread::get_id();
            for (uint32_t i = 0; i < self->players.size(); ++i) {
                NWIOContext* packet = new CallRecord([self, i] {
                    self->ranOn[i] = std::this_thread::get_id();
                    ++self->ran;
                });
                self->players[i]->Post(&packet);
            }
        }
    } fanOut;
    for (uint32_t i = 0; i < kKept + 1; ++i) {
        fanOut.players.push_back(new NWTask);
        ASSERT_EQ(fanOut.players.back()->Bind(m_runtime.GetTaskMgrB(), 0), 0);
    }
    // A task that has never run is idle when the bytes come.
    NWTask* reader = new NWTask;
    ASSERT_EQ(reader->Bind(m_runtime.GetTaskMgrB(), 0), 0);
    NWBuffer buffer;
    NWSockIOContext a(NW_EVENT_SOCKET_RECV, &FanOut::Done, &fanOut);
    ASSERT_EQ(m_socket->Recv(&buffer, 1, reader, &a, 0), 0);
    ASSERT_TRUE(SendAll(peer, reinterpret_cast<const uint8_t*>("abc"), 3));
    ASSERT_TRUE(WaitFor([&] { return fanOut.ran.load() == kKept + 1; }));
    NWTask::Release(&reader);
    EXPECT_NE(fanOut.turnThread, std::this_thread::get_id());
    for (uint32_t i = 0; i < kKept; ++i) EXPECT_EQ(fanOut.ranOn[i], fanOut.turnThread) << "player " << i;
    EXPECT_NE(fanOut.ranOn[kKept], fanOut.turnThread);
    for (NWTask* task : fanOut.players) NWTask::Release(&task);
    close(peer);
}

// A task manager destroyed while one of its tasks has a turn on an I/O worker waits for that turn
// to end before it deletes the task.
TEST_F(SocketTest, DestroyingATaskManagerWaitsForATurnOnAnIOWorker)
{
    RawListener listener;
    int peer = ConnectToListener(listener);
    ASSERT_GE(peer, 0);
    struct Hold {
        NWSysEvent entered;
        NWSysEvent open;
        std::atomic<bool> left{false};
        static void Done(NWTask*, NWIOContext* record)
        {
            auto* self = static_cast<Hold*>(record->m_context);
            self->entered.Set();
            self->open.Wait(10000);
            self->left = true;
        }
    } hold;
    NWTaskMgr* own = new NWTaskMgr;
    ASSERT_EQ(own->Start(1, 0, THREAD_PRIORITY_NORMAL), 0);
    NWTask* task = new NWTask;
    ASSERT_EQ(task->Bind(own, 0), 0);
    NWBuffer buffer;
    NWSockIOContext a(NW_EVENT_SOCKET_RECV, &Hold::Done, &hold);
    ASSERT_EQ(m_socket->Recv(&buffer, 1, task, &a, 0), 0);
    ASSERT_TRUE(SendAll(peer, reinterpret_cast<const uint8_t*>("abc"), 3));
    ASSERT_TRUE(hold.entered.Wait(10000));
    const uint32_t waitsBefore = NWTaskMgr::GetTurnWaits();
    std::atomic<bool> leftFirst{false};
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        NWTaskMgr::Destroy(&own);
        leftFirst = hold.left.load();
        destroyed = true;
    });
    // The turn is held until the destroyer waits for it (or has gone through without waiting).
    ASSERT_TRUE(WaitFor([&] { return NWTaskMgr::GetTurnWaits() != waitsBefore || destroyed.load(); }));
    EXPECT_FALSE(destroyed.load());
    hold.open.Set();
    destroyer.join();
    EXPECT_TRUE(leftFirst.load());
    close(peer);
}

// This process's descriptor of the TCP socket bound to the local port, -1 if none.
int DescriptorOfLocalPort(uint16_t port)
{
    int found = -1;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            int fd = std::stoi(entry->d_name);
            sockaddr_in local{};
            socklen_t length = sizeof local;
            if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET &&
                ntohs(local.sin_port) == port)
                found = fd;
        }
        closedir(dir);
    }
    return found;
}

// Whether an epoll set of this process watches the file of the inode ("tfd" lines of fdinfo).
bool EpollWatches(ino_t inode)
{
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, " ino:%lx ", static_cast<unsigned long>(inode));
    bool watched = false;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::string path = std::string("/proc/self/fd/") + entry->d_name;
            char target[64] = {};
            if (readlink(path.c_str(), target, sizeof target - 1) <= 0 || std::string(target) != "anon_inode:[eventpoll]")
                continue;
            std::ifstream info(std::string("/proc/self/fdinfo/") + entry->d_name);
            for (std::string line; std::getline(info, line);)
                if (line.rfind("tfd:", 0) == 0 && (line + " ").find(wanted) != std::string::npos) watched = true;
        }
        closedir(dir);
    }
    return watched;
}

// A closed socket's handle leaves the epoll set at once, even while another reference keeps its
// file open, as a worker's epoll_wait does while it polls the handle. A close alone would leave
// the handle in the set until the last reference went, and when that was an idle worker's poll
// the connection stayed open, unclosed by anyone.
TEST_F(SocketTest, AClosedSocketLeavesTheEpollSetWhileAnotherReferenceHoldsItsFile)
{
    RawListener listener;
    int peer = ConnectToListener(listener);
    ASSERT_GE(peer, 0);
    sockaddr_in own{};
    socklen_t length = sizeof own;
    ASSERT_EQ(getpeername(peer, reinterpret_cast<sockaddr*>(&own), &length), 0);
    int fd = DescriptorOfLocalPort(ntohs(own.sin_port));
    ASSERT_GE(fd, 0);
    int held = dup(fd);
    ASSERT_GE(held, 0);
    struct stat info {};
    ASSERT_EQ(fstat(held, &info), 0);
    ASSERT_TRUE(EpollWatches(info.st_ino));
    NWSocket::Release(&m_socket);
    EXPECT_FALSE(EpollWatches(info.st_ino));
    // With the last reference the connection ends.
    close(held);
    pollfd end{peer, POLLIN, 0};
    ASSERT_EQ(poll(&end, 1, 10000), 1);
    uint8_t byte;
    EXPECT_EQ(recv(peer, &byte, 1, 0), 0);
    close(peer);
}

TEST(SocketManagerTest, DestroyBlocksUntilEverySocketIsReleased)
{
    NWIOManager* manager = new NWIOManager;
    ASSERT_EQ(manager->Start(0), 0);
    EXPECT_EQ(manager->Start(1), NW_EBADARG);
    NWSocket* socket = new NWSocket;
    ASSERT_EQ(socket->Open(manager, NW_AF_INET6, NWSocket::kStream), 0);
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        NWIOManager::Destroy(&manager);
        destroyed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(destroyed.load());
    NWSocket::Release(&socket);
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
    EXPECT_EQ(manager, nullptr);
}

TEST(SocketManagerDeathTest, AStartFailureLogsAFatalLineBeforeTheProcessEnds)
{
    if (kSanitizerBuild) GTEST_SKIP() << "uses up the process's descriptors";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto startWithoutDescriptors = [] {
        rlimit none{0, 0};
        setrlimit(RLIMIT_NOFILE, &none);
        NWIOManager* manager = new NWIOManager;
        manager->Start(0);
    };
    EXPECT_EXIT(startWithoutDescriptors(), ::testing::ExitedWithCode(1), "fatal error!.*Failed to create the epoll set");
}

TEST_F(SocketTest, AThousandConnectCloseCyclesLeaveNoDescriptorOpen)
{
    EchoServer server(false);
    ASSERT_EQ(server.GetStartResult(), 0);
    ASSERT_TRUE(WaitFor([&] { return server.GetAcceptor()->GetListenResult() == 0; }));
    const int before = CountOpenFds();
    for (int i = 0; i < 1000; ++i) {
        NWSocket* client = new NWSocket;
        ASSERT_EQ(client->Open(m_runtime.GetIOManager(), NW_AF_INET, NWSocket::kStream), 0);
        NWSockAddr address = LoopbackAddress(false, server.GetPort());
        ASSERT_EQ(client->Connect(&address, Task(), &CompletionCatcher::Catch, m_catcher.get()), 0);
        Completion c;
        ASSERT_TRUE(m_catcher->Next(&c));
        ASSERT_EQ(c.result, 0) << "cycle " << i;
        NWSocket::Release(&client);
    }
    EXPECT_TRUE(WaitFor([&] { return server.AcceptedConnections() == 1000 && server.LiveConnections() == 0; }));
    // A connection may end before its acceptor has let go of it: its socket closes with that, and
    // the server keeps only its listening socket.
    EXPECT_TRUE(WaitFor([&] {
        return m_runtime.GetIOManager()->GetAttachedCount() == 0 &&
               server.GetRuntime().GetIOManager()->GetAttachedCount() == 1;
    }));
    EXPECT_EQ(CountOpenFds(), before);
}

// Slots of this process's descriptor table ("FDSize" of /proc/self/status), -1 if unknown.
int DescriptorTableSize()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("FDSize:", 0) == 0) return std::stoi(line.substr(7));
    return -1;
}

TEST(SocketHandlesTest, ReserveGrowsTheTableUpToTheOpenFilesLimitAndLeavesNothingOpen)
{
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max < 3000) GTEST_SKIP() << "open-files limit " << saved.rlim_max;
    rlimit lowered = saved;
    lowered.rlim_cur = 3000;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    ASSERT_LT(DescriptorTableSize(), 1500);
    const int open = CountOpenFds();
    struct Case {
        uint64_t count;
        int atLeast;
    };
    // Beyond the limit it stops at the limit instead of failing.
    const Case cases[] = {{1500, 1500}, {1000000, 3000}};
    for (const Case& c : cases) {
        NWSocket::ReserveHandles(c.count);
        EXPECT_GE(DescriptorTableSize(), c.atLeast) << c.count;
        EXPECT_EQ(CountOpenFds(), open) << c.count;
    }
    setrlimit(RLIMIT_NOFILE, &saved);
}

}  // namespace
}  // namespace NW::test
