/*
 * Drives the connecting side. Connect parses the address and posts it as an event, and the
 * connection's task then issues the connect at once or after the configured delay. A failure worth
 * retrying arms a timer, and the retry uses a fresh socket. Once connected, the handshake goes
 * through C0C1, S0, S1S2 and C2, tracked by m_sendStep and m_recvStep, before the data phase
 * starts. SetRuntime has to come before Connect, since delayed connects and retries use both of
 * its managers.
 */
#include "IRDConnOut.h"

#include <algorithm>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWSocket.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTime.h"
#include "NWMP/NWTimer.h"

#include "IRDMCmd.h"
#include "IRDResponder.h"

using namespace NW;

namespace IRD {

namespace {

// Targets that may accept later: timed out, network down, refused, cancelled.
bool WorthRetrying(int result) { return result == 2 || result == 8 || result == 12 || result == 20; }

} // namespace

IRDConnOut::~IRDConnOut()
{
    NWTimer::Release(&m_retryTimer);
}

void IRDConnOut::SetRuntime(NWIOManager* ioManager, NWTimerMgr* timers)
{
    m_ioManager = ioManager;
    m_timers = timers;
}

int IRDConnOut::Connect(const std::string& address, uint16_t port, bool ipv6)
{
    // Sixteen bytes hold an IPv6 address; an IPv4 address fills the first four.
    uint8_t bytes[16] = {};
    int parsed = ipv6 ? nw_inet_pton6(address.c_str(), bytes) : nw_inet_pton4(address.c_str(), bytes);
    if (parsed != 1) {
        nw_log_error(__FILE__, __LINE__, "IRD::IRDConnOut::Connect", "\"%s\" is not a%s address: no connect",
                     address.c_str(), ipv6 ? "n IPv6" : " dotted IPv4");
        return 25;
    }
    NWSockAddr* target = new NWSockAddr{};
    if (ipv6)
        nw_sockaddr_init_ipv6(target, bytes, port);
    else
        nw_sockaddr_init_ipv4(target, bytes, port);
    // A posted event owns the address and frees it through DeleteAddress; after a failed post it
    // is freed here.
    if (PostEvent(kEvConnect << 16, target, 0, 0, DeleteAddress) != 0) {
        delete target;
        return 34;
    }
    return 0;
}

void IRDConnOut::DeleteAddress(NWEvent* event) { delete static_cast<NWSockAddr*>(event->message); }

void IRDConnOut::Close()
{
    IRDMCmd notice;
    notice.SetName("close");
    // Posted ahead of the close event, because _EventProc drops events once the connection winds
    // down.
    Send(notice);
    IRDConnBase::Close();
}

bool IRDConnOut::OnOwnEvent(uint32_t type, NWEvent* event)
{
    if (type != kEvConnect)
        return false;
    // Copied because the event frees its message, while retries still need the address.
    m_peer = *static_cast<NWSockAddr*>(event->message);
    // The delayed path runs through OnRetryTimer, so even the first connect then uses a newly
    // opened socket.
    if (m_connectDelayMs > 0)
        ArmRetryTimer(m_connectDelayMs);
    else
        IssueConnect();
    return true;
}

void IRDConnOut::IssueConnect()
{
    m_tries++;
    int result = m_socket->Connect(&m_peer, GetTask(), _ConnectDoneCallback, this);
    // Results 0 and 53 both leave the outcome to _ConnectDoneCallback. Until it runs,
    // m_connectPending keeps the timer from issuing a second connect.
    if (result != 0 && result != 53) {
        RequestClose();
        return;
    }
    m_connectPending = true;
}

void IRDConnOut::_ConnectDoneCallback(NWTask*, NWIOContext* record)
{
    IRDConnOut* self = static_cast<IRDConnOut*>(record->m_context);
    int result = static_cast<NWSockConnectContext*>(record)->m_result;
    delete static_cast<NWSockConnectContext*>(record);
    try {
        self->OnConnectDone(result);
    } catch (...) {
        self->Fail("_EventProc");
        // Needed only after an exception, since OnConnectDone otherwise calls Step itself.
        self->Step();
    }
}

void IRDConnOut::OnConnectDone(int result)
{
    // Cleared before Step, which must no longer find a connect pending.
    m_connectPending = false;
    if (Step() != 0)
        return;
    if (result == 0) {
        m_retryMs = kFirstRetryMs;
        if (GetHandler() != nullptr)
            GetHandler()->OnConnectResult(0);
        MarkIo();
        StartRateLimiter();
        if (m_handshake.MakeC0C1(m_handshakeBuffer) != Handshake::kOk) {
            RequestClose();
        } else {
            // Set before the send, because OnHandshakeSent uses it to tell C0C1 from C2.
            m_sendStep = kSendC0C1;
            SendHandshake();
        }
    } else if (WorthRetrying(result) && IsRunning()) {
        ScheduleRetry(result);
    } else {
        RequestClose();
    }
    Step();
}

void IRDConnOut::ScheduleRetry(int result)
{
    char target[64] = {};
    nw_sockaddr_to_string(&m_peer, target, sizeof target);
    nw_log_warning(__FILE__, __LINE__, "IRD::IRDConnOut::OnConnectDone",
                "Connect to %s failed with %d (try %u); trying again in %u ms", target, result, m_tries.load(),
                m_retryMs);
    ArmRetryTimer(m_retryMs);
    // Successive pauses are 250, 500, 1000, 2000, 4000 and 8000 ms, then 10000 ms, where the cap
    // replaces 16000.
    m_retryMs = std::min(m_retryMs * 2, kMaxRetryMs);
}

void IRDConnOut::ArmRetryTimer(uint32_t milliseconds)
{
    uint64_t delay = 0;
    // The delay is split into seconds and nanoseconds: 1250 ms becomes 1 and 250000000.
    nw_time_make(&delay, milliseconds / 1000, static_cast<uint64_t>(milliseconds % 1000) * 1000000);
    // The timer is created once, stopped, and then re-armed for each pause.
    if (m_retryTimer == nullptr) {
        m_retryTimer = new NWTimer;
        if (m_retryTimer->Start(m_timers, NWTimer::kStopped, nullptr, nullptr, GetTask(), _RetryTimerCB, this) != 0) {
            RequestClose();
            return;
        }
    }
    m_retryTimer->Reset(NWTimer::kTimeout, nullptr, &delay, true);
}

void IRDConnOut::_RetryTimerCB(NWTask*, NWIOContext* record)
{
    IRDConnOut* self = static_cast<IRDConnOut*>(record->m_context);
    record->Free();
    try {
        self->OnRetryTimer();
    } catch (...) {
        self->Fail("_EventProc");
    }
    self->Step();
}

void IRDConnOut::OnRetryTimer()
{
    // The timer can still fire after a close was requested, and then no new connect may start.
    if (!IsRunning() || m_connectPending)
        return;
    // A socket whose connect failed is not connected again: a fresh one takes its place.
    NWSocket* socket = new NWSocket;
    int result = socket->Open(m_ioManager, m_peer.family, NWSocket::kStream);
    if (result == 0)
        ReplaceSocket(socket);
    // ReplaceSocket took its own reference, so the local one is released on success and failure
    // alike.
    NWSocket::Release(&socket);
    if (result != 0) {
        RequestClose();
        return;
    }
    IssueConnect();
}

void IRDConnOut::CancelConnect()
{
    if (m_connectCancelled || m_socket == nullptr)
        return;
    // Makes a repeated call do nothing.
    m_connectCancelled = true;
    m_socket->Cancel(GetTask(), NWSocket::kConnect);
}

void IRDConnOut::OnStopping()
{
    // Stopped before its reference is dropped, so that an armed retry does not outlast the close.
    if (m_retryTimer != nullptr)
        m_retryTimer->Reset(NWTimer::kStopped, nullptr, nullptr, true);
    NWTimer::Release(&m_retryTimer);
}

void IRDConnOut::OnHandshakeSent()
{
    if (m_sendStep == kSendC0C1) {
        m_recvStep = kRecvS0;
        OnHandshakeReceived();
        return;
    }
    // C2 has gone: the connection is established.
    if (GetHandler() != nullptr)
        GetHandler()->OnConnected(this);
    // Comes after OnConnected, because bytes already buffered may be dispatched as commands right
    // here, and the handler should know the connection by then.
    StartDataPhase();
}

void IRDConnOut::OnHandshakeReceived()
{
    switch (m_recvStep) {
    case kRecvS0:
        if (!TakeBlock(1))
            return;
        if (m_handshake.ParseS0(m_handshakeBuffer) != Handshake::kOk) {
            RequestClose();
            return;
        }
        m_recvStep = kRecvS1S2;
        [[fallthrough]];
    case kRecvS1S2:
        // S1 and S2 are awaited as one double block because C2 is made from both.
        if (!TakeBlock(2 * Handshake::kBlockSize))
            return;
        if (m_handshake.MakeC2FromS1S2(m_handshakeBuffer) != Handshake::kOk) {
            RequestClose();
            return;
        }
        m_sendStep = kSendC2;
        SendHandshake();
        return;
    default: return;
    }
}

} // namespace IRD
