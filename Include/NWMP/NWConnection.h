#pragma once
// What a connection of any kind (RTMP, HTTP, IRD, outgoing RTMP) is built on: its task and rate
// limiter, its socket with the count of requests outstanding, the close ladder that cancels them,
// releases the socket, runs the kind's cleanup once and detaches, and what it shows its manager:
// its place in the manager's lists, when it started and last completed I/O, and whether its head
// (handshake or request head) is still to come. The connection writes these on its own task; the
// manager's checks read the times and the head flag on the manager's task.
#include <atomic>
#include <cstdint>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWEventFactory.h"
#include "NWMP/NWIOContext.h"
#include "NWMP/NWNodeList.h"
#include "NWMP/NWRateLimiterObject.h"
#include "NWMP/NWSocket.h"

namespace NW {

class NWConnMgrBase;
class NWRateScheduler;
class NWTaskMgr;

enum class NWConnLimit { kIdle, kAge, kHead };

class NWConnection : public NWNodeList::Node, public NWEventFactory, public NWRateLimiterObject {
public:
    // The close ladder: running, then sends done, receives done (the socket released), closed.
    enum State : int32_t { kClosed = 1, kReceivesDone = 2, kSendsDone = 3, kRunning = 4, kNoStop = 9 };
    static constexpr uint32_t kEvStart = 1;
    // The rate limiter's direction of sends.
    static constexpr int kOutbound = 1;

    ~NWConnection() override;

    // Posts the start event.
    void Activate();

    uint32_t GetLastIoTime() const { return m_lastIoTime.load(std::memory_order_relaxed); }
    // 0 until the connection has started.
    uint32_t GetStartTime() const { return m_startTime.load(std::memory_order_relaxed); }
    bool IsInHead() const { return m_inHead.load(std::memory_order_relaxed); }

    // Posts the close to the connection's own task; called under the manager's lock.
    virtual void PostClose() = 0;
    // A limit has come due; unless the kind says otherwise, the connection closes.
    virtual void OnLimitDue(NWConnLimit) { PostClose(); }

protected:
    NWConnection();

    // The names of log lines ("RTMP::NetConn", "HTTP::HTTPConn", ...).
    virtual const char* ClassName() const = 0;
    // A receive or a send has completed, on the connection's task; the ladder steps after it.
    virtual void OnRecvDone(int result, uint32_t bytes) = 0;
    virtual void OnSendDone(int result, uint32_t bytes) = 0;

    // Takes a reference to the socket, joins the rate scheduler's side, and attaches to a task of
    // the manager under the name with the shutdown callback (whose context is given) and the
    // records it runs per turn (0: the manager's default); 0 or the task's code.
    int Bind(NWTaskMgr* tasks, NWRateScheduler* scheduler, NWSocket* socket,
             NWIOContext::Callback shutdown, void* context, const char* taskName, uint32_t perTurnLimit = 0);
    // The start and last I/O times become now, and the head is still to come.
    void MarkStarted();
    // A receive or a send has completed.
    void MarkIo();
    // The age counts from here (an outgoing connection counts it from its connect).
    void SetStartTime(uint32_t seconds) { m_startTime.store(seconds, std::memory_order_relaxed); }
    void Close() { m_target = 0; }
    // Logs "Unexcepted error occurred!" from the function and closes.
    void Fail(const char* function);
    // Asks the socket for at least the wanted bytes into the buffer, or sends the buffer.
    void ReceiveInto(NWBuffer& buffer, uint32_t wanted);
    void SendBuffer(NWBuffer& buffer);
    // The outbound budget covers n bytes; else the rate limiter wakes the connection once it does.
    bool OutboundAllows(uint32_t n);
    // No send is outstanding and the rate limiter does not hold sends back.
    bool CanSend() const { return m_sendsPending == 0 && !IsWaiting(kOutbound); }
    // The bytes held for the socket go once the budget covers them, enciphered first; true while
    // bytes are held (the send pump goes no further for now).
    template <class Cipher>
    bool SendHeld(NWBuffer& held, Cipher& cipher)
    {
        uint32_t n = held.GetReadable();
        if (n == 0) return false;
        if (OutboundAllows(n)) {
            cipher.EncryptOutgoing(held);
            SendBuffer(held);
        }
        return true;
    }
    // The send request, emptied for the socket's next send.
    NWSockIOContext* NextSend();
    // The socket's answer to a request: taken (0) or pending (53) counts it, any other code closes.
    void Requested(int result, uint32_t& pending);
    // Runs the close ladder; 0 while the connection runs, 1 once it is closing (events and
    // completions then stop there).
    int Step();

    // The kind's steps of the ladder.
    // Cancels the outstanding sends (and the kind's own requests, such as a connect).
    virtual void CancelSends();
    // A request of the kind's own (a connect) keeps the ladder at its first step.
    virtual bool HasPendingRequest() const { return false; }
    // Receives are done; the socket is released next.
    virtual void OnReceivesDone() {}
    // Once, after the socket's release: leave the rate scheduler and the manager, tell the owners.
    virtual void Cleanup() = 0;

    NWSocket* m_socket = nullptr;
    NWSockIOContext m_recvRequest;
    NWSockIOContext m_sendRequest;
    uint32_t m_recvsPending = 0;
    uint32_t m_sendsPending = 0;
    int32_t m_state = kClosed;
    int32_t m_target = kNoStop;

private:
    friend class NWConnMgrBase;

    static void Complete(NWIOContext* record, bool receive);
    static void _RecvDoneCallback(NWTask* task, NWIOContext* record);
    static void _SendDoneCallback(NWTask* task, NWIOContext* record);

    bool m_sendsCancelled = false;
    bool m_recvsCancelled = false;
    bool m_cleanedUp = false;
    bool m_detached = false;
    std::atomic<uint32_t> m_lastIoTime{0};
    std::atomic<uint32_t> m_startTime{0};
    // Cleared under the manager's lock (NWConnMgrBase::OnHeadDone).
    std::atomic<bool> m_inHead{false};
};

} // namespace NW
