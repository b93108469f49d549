/*
 * Carries a connection from its binding to a task and a socket through to an orderly close. Step
 * does the closing in a fixed order: sends and requests end first, then receives, then the socket
 * is released, Cleanup runs and the task is detached. It never waits, so it has to be called again
 * whenever pending work completes.
 */
#include "Connection.h"

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWSocket.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTime.h"

using namespace NW;

namespace ServerConn {

namespace {

uint32_t Now() { return static_cast<uint32_t>(nw_time()); }

} // namespace

Connection::~Connection() { NWSocket::Release(&m_socket); }

int Connection::Bind(NWTaskMgr* tasks, NWRateScheduler* scheduler, NWSocket* socket, NWIOContext::Callback shutdown,
                     void* context, const char* taskName)
{
    // The connection holds its own reference to the socket, released in Step or, if Bind fails, by
    // the destructor.
    socket->AddRef(&m_socket);
    SetScheduler(scheduler);
    int result = AttachWithCloseHandler(tasks, shutdown, context);
    if (result != 0) return result;
    GetTask()->SetName(taskName, this);
    return 0;
}

void Connection::Activate() { PostEvent(kEvStart << 16, nullptr, 0, 0, nullptr); }

void Connection::MarkStarted()
{
    uint32_t now = Now();
    m_lastIoTime.store(now, std::memory_order_relaxed);
    m_startTime.store(now, std::memory_order_relaxed);
    m_inHead.store(true, std::memory_order_relaxed);
}

void Connection::MarkIo() { m_lastIoTime.store(Now(), std::memory_order_relaxed); }

void Connection::Fail(const char* function)
{
    nw_log_error(__FILE__, __LINE__, function, "Unexcepted error occurred!");
    Close();
}

void Connection::CancelSends()
{
    if (m_socket != nullptr) m_socket->Cancel(GetTask(), NWSocket::kSends);
}

// Returns 0 while no close is due. With one send and one receive pending, the first call cancels
// the sends, a call after the send has ended cancels the receives, and the one after that runs to
// Detach. The flags keep repeated calls from cancelling twice.
int Connection::Step()
{
    if (m_detached) return 1;
    if (m_state <= m_target) return 0;
    for (;;) {
        switch (m_state) {
        case kRunning:
            if (m_sendsPending > 0 || HasPendingRequest()) {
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
            // Called while the socket is still held; it is released right after.
            OnReceivesDone();
            NWSocket::Release(&m_socket);
            m_state = kReceivesDone;
            break;
        case kReceivesDone:
            if (!m_cleanedUp) {
                m_cleanedUp = true;
                Cleanup();
            }
            m_state = kClosed;
            break;
        default:
            m_detached = true;
            Detach();
            return 1;
        }
    }
}

} // namespace ServerConn
