/*
 * Counts a connection's outstanding socket requests and takes the connection down in steps once it
 * is to close. ReceiveInto and SendBuffer start requests through two reusable records, and
 * Requested counts the accepted ones. Completions come back through Complete, which hands the
 * result to the derived class and then calls Step. Close only lowers m_target, so nothing is
 * cancelled or released until the next Step.
 */
#include "NWMP/NWConnection.h"

#include <string>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWSocket.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTime.h"

namespace NW {

namespace {

uint32_t Now() { return static_cast<uint32_t>(nw_time()); }

} // namespace

NWConnection::NWConnection()
    : m_recvRequest(NW_EVENT_SOCKET_RECV, _RecvDoneCallback, this),
      m_sendRequest(NW_EVENT_SOCKET_SEND, _SendDoneCallback, this)
{
}

NWConnection::~NWConnection() { NWSocket::Release(&m_socket); }

int NWConnection::Bind(NWTaskMgr* tasks, NWRateScheduler* scheduler, NWSocket* socket, NWIOContext::Callback shutdown,
                     void* context, const char* taskName, uint32_t perTurnLimit)
{
    // The reference is stored before the attach, which can fail; after a failure it stays in
    // m_socket until Step or the destructor releases it.
    socket->AddRef(&m_socket);
    SetScheduler(scheduler);
    int result = AttachWithCloseHandler(tasks, shutdown, context, perTurnLimit);
    if (result != 0) return result;
    GetTask()->SetName(taskName, this);
    return 0;
}

void NWConnection::Activate() { PostEvent(kEvStart << 16, nullptr, 0, 0, nullptr); }

void NWConnection::MarkStarted()
{
    uint32_t now = Now();
    m_lastIoTime.store(now, std::memory_order_relaxed);
    m_startTime.store(now, std::memory_order_relaxed);
    m_inHead.store(true, std::memory_order_relaxed);
}

void NWConnection::MarkIo() { m_lastIoTime.store(Now(), std::memory_order_relaxed); }

void NWConnection::Fail(const char* function)
{
    nw_log_error(__FILE__, __LINE__, function, "Unexcepted error occurred!");
    Close();
}

void NWConnection::Requested(int result, uint32_t& pending)
{
    if (result != 0 && result != 53) Close();
    else ++pending;
}

void NWConnection::ReceiveInto(NWBuffer& buffer, uint32_t wanted)
{
    m_recvRequest.m_done = 0;
    Requested(m_socket->Recv(&buffer, wanted, GetTask(), &m_recvRequest, 0), m_recvsPending);
}

bool NWConnection::OutboundAllows(uint32_t n)
{
    int64_t budget = GetBudget(kOutbound);
    // The sign is tested before the cast, since a budget of -1 would otherwise become a huge
    // unsigned number and let every send through.
    if (budget >= 0 && static_cast<uint64_t>(budget) >= n) return true;
    WaitForBudget(kOutbound, n, 1);
    return false;
}

NWSockIOContext* NWConnection::NextSend()
{
    m_sendRequest.m_done = 0;
    return &m_sendRequest;
}

void NWConnection::SendBuffer(NWBuffer& buffer)
{
    Requested(m_socket->Send(&buffer, GetTask(), nullptr, NextSend()), m_sendsPending);
}

void NWConnection::Complete(NWIOContext* record, bool receive)
{
    auto* self = static_cast<NWConnection*>(record->m_context);
    NWSockIOContext& request = receive ? self->m_recvRequest : self->m_sendRequest;
    try {
        if (receive) self->OnRecvDone(request.m_result, request.m_done);
        else self->OnSendDone(request.m_result, request.m_done);
    } catch (...) {
        const std::string function =
            std::string(self->ClassName()) + (receive ? "::_RecvDoneCallback" : "::_SendDoneCallback");
        self->Fail(function.c_str());
    }
    // Step runs after a failure too: Fail has only lowered m_target, and this call is what begins
    // the teardown.
    self->Step();
}

void NWConnection::_RecvDoneCallback(NWTask*, NWIOContext* record) { Complete(record, true); }

void NWConnection::_SendDoneCallback(NWTask*, NWIOContext* record) { Complete(record, false); }

void NWConnection::CancelSends()
{
    if (m_socket != nullptr) m_socket->Cancel(GetTask(), NWSocket::kSends);
}

int NWConnection::Step()
{
    if (m_detached) return 1;
    // m_target starts at 9, above every state, so the connection runs on; Close makes it 0, below
    // every state, so the ladder is taken to its end.
    if (m_state <= m_target) return 0;
    for (;;) {
        switch (m_state) {
        case kRunning:
            if (m_sendsPending > 0 || HasPendingRequest()) {
                // The ladder waits here by returning 1 and is resumed by a later Step; the flag
                // keeps the cancel from being repeated at each completion that arrives meanwhile.
                if (!m_sendsCancelled) CancelSends();
                m_sendsCancelled = true;
                return 1;
            }
            m_state = kSendsDone;
            break;
        case kSendsDone:
            if (m_recvsPending > 0) {
                if (!m_recvsCancelled && m_socket != nullptr) m_socket->Cancel(GetTask(), NWSocket::kRecvs);
                m_recvsCancelled = true;
                return 1;
            }
            OnReceivesDone();
            NWSocket::Release(&m_socket);
            m_state = kReceivesDone;
            break;
        case kReceivesDone:
            if (!m_cleanedUp) {
                // Set before the call, so that a Step reached from inside Cleanup, or after
                // Cleanup threw, does not run it a second time.
                m_cleanedUp = true;
                Cleanup();
            }
            m_state = kClosed;
            break;
        default:
            // A connection whose m_state still has its initial value kClosed comes straight here
            // when closed, passing neither Cleanup nor the socket release above.
            m_detached = true;
            Detach();
            return 1;
        }
    }
}

} // namespace NW
