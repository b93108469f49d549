/*
 * Runs one HTTP exchange on the connection's task: calls from filters only post events, and
 * _EventProc turns them into work on the queue, the buffers and the phase. Received bytes are
 * parsed until the head is complete; then the filter found for the path handles the request and
 * gets the body bytes as they come. Answers pass through m_queue to SendPending, which sends one
 * piece and is entered again by each send completion or rate event. Where no filter takes the
 * request, a status-only answer is queued that closes the connection behind it.
 */
#include "HTTPConn.h"

#include <algorithm>
#include <exception>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTime.h"

#include "HTTPConnMgr.h"
#include "HTTPFilter.h"
#include "HTTPVocabulary.h"

using namespace NW;

namespace HTTP {

int HTTPConn::Init(NWTaskMgr* tasks, HTTPConnMgr* manager, NWRateScheduler* scheduler, NWSocket* socket)
{
    m_manager = manager;
    return Bind(tasks, scheduler, socket, _ShutdownCallback, this, "HTTPConn", kRecordsPerTurn);
}

void HTTPConn::Send(NWBuffer& buffer, bool more)
{
    auto* item = new HTTPMItem(buffer);
    item->m_more = more;
    PostItem(item);
}

void HTTPConn::SendFile(NWAsyncFile* file, uint64_t offset, uint32_t length)
{
    PostItem(new HTTPMItem(file, offset, length));
}

void HTTPConn::PostItem(HTTPMItem* item)
{
    // An event that could not be posted leaves the item with no other owner, so it is deleted
    // here.
    if (PostEvent(kEvQueue << 16, item, 0, 0, FreeQueuedItem) != 0) delete item;
}

void HTTPConn::FreeQueuedItem(NWEvent* event) { delete static_cast<HTTPMItem*>(event->message); }

void HTTPConn::PostFilterEvent(uint8_t argument, void* pointer, uint32_t value)
{
    // The event kind sits above bit 16 and the argument in bits 8 to 15: argument 2 gives 0x50200,
    // from which _EventProc gets back 5 and 2.
    PostEvent((kEvFilter << 16) | (static_cast<uint32_t>(argument) << 8), pointer, value, 0, nullptr);
}

void HTTPConn::RequestMore() { PostEvent(kEvReceive << 16, nullptr, 0, 0, nullptr); }

void HTTPConn::Finish() { PostEvent(kEvFinish << 16, nullptr, 0, 0, nullptr); }

void HTTPConn::OnRateEvent(int) { PostEvent(kEvSend << 16, nullptr, 0, 0, nullptr); }

bool HTTPConn::_EventProc(NWEvent* event)
{
    if (Step() != 0) return true;
    try {
        switch (event->type >> 16) {
        case kEvStart: OnStart(); break;
        case kEvCloseAged:
        case kEvCloseIdle:
        case kEvFinish: Close(); break;
        case kEvSend: SendPending(); break;
        case kEvFilter:
            if (m_filter != nullptr)
                m_filter->OnEvent((event->type >> 8) & 0xFF, event->message, event->value, this);
            break;
        case kEvQueue:
            // The queue owns the item now; the event's callback frees only items never queued.
            event->callback = nullptr;
            QueueItem(static_cast<HTTPMItem*>(event->message));
            break;
        case kEvReceive: Receive(); break;
        default: nw_event_invoke(event); break;
        }
    } catch (const std::exception&) {
        Fail("HTTP::HTTPConn::_EventProc");
    }
    Step();
    return true;
}

void HTTPConn::OnStart()
{
    MarkStarted();
    m_state = kRunning;
    Register();
    m_manager->AddActive(this);
    Receive();
}

void HTTPConn::Receive()
{
    // One receive at a time: a RequestMore that arrives while one is pending has no further
    // effect.
    if (m_target < kRunning || m_socket == nullptr || m_recvsPending > 0) return;
    // A wanted count of 1 completes with whatever has arrived.
    ReceiveInto(m_recvBuffer, 1);
}

void HTTPConn::OnRecvDone(int result, uint32_t)
{
    MarkIo();
    --m_recvsPending;
    if (result != 0) Close();
    // Tests the target and not the result, so bytes that complete after a close has begun are
    // dropped too.
    if (m_target < kRunning) return;
    if (m_phase != kPhaseHead) {
        // No new receive starts here; the filter asks for the next body bytes with RequestMore,
        // which lets it set the pace.
        if (m_filter != nullptr) m_filter->OnBody(m_recvBuffer, this);
        else m_recvBuffer.Reset(1);
        return;
    }
    m_socket->GetPeerAddress(&m_request.RemoteAddress());
    m_socket->GetLocalAddress(&m_request.LocalAddress());
    int parsed = m_request.Parse(m_recvBuffer);
    // The phase stays kPhaseHead, so the next completion parses the same buffer again with more
    // bytes in it.
    if (parsed == HTTPMsg::kMoreNeeded) {
        Receive();
        return;
    }
    // Only a parsed head that announces a body enters kPhaseBody, the phase to which the manager
    // applies its body limit.
    bool body = parsed == HTTPMsg::kParsed && m_request.GetContentLength() > 0;
    m_phase = body ? kPhaseBody : kPhaseAnswer;
    m_manager->OnHeadDone(this);
    if (parsed != HTTPMsg::kParsed) RefuseHead(parsed);
    else OnRequest();
}

void HTTPConn::RefuseHead(int parsed)
{
    uint32_t kind = parsed == HTTPMsg::kLineTooLong    ? kStatusUriTooLarge
                    : parsed == HTTPMsg::kHeadTooLarge ? kStatusHeaderTooLarge
                                                       : kStatusBadRequest;
    m_request.SetStatus(kind, true);
    AnswerStatusOnly();
}

void HTTPConn::OnRequest()
{
    HTTPFilter* filter = m_manager->FindFilter(m_request.GetPath().c_str());
    if (filter == nullptr) {
        m_request.SetNotFound();
        AnswerStatusOnly();
        return;
    }
    m_filter = filter;
    // A filter that returns nonzero is dropped and gets no later OnSent or OnClose. A status it
    // has set is kept for the answer; only 0 becomes the internal error.
    if (filter->Handle(m_request, GetTask(), this) != 0) {
        m_filter = nullptr;
        if (m_request.GetStatus() == 0) m_request.SetStatus(kStatusInternalError, true);
        AnswerStatusOnly();
        return;
    }
    // Body bytes that came along with the head get no receive completion of their own, so they are
    // handed over now.
    if (m_request.GetContentLength() > 0 && m_recvBuffer.GetReadable() > 0) filter->OnBody(m_recvBuffer, this);
}

void HTTPConn::AnswerStatusOnly()
{
    m_request.WriteStatusLine();
    m_request.WriteHeader(kServerHeader, nullptr);
    m_request.WriteDateHeader("Date", nw_time());
    m_request.WriteHeader("Connection: close", nullptr);
    m_request.EndHeaders();
    m_phase = kPhaseAnswer;
    m_queue.PushBytes(m_request.Response());
    // Queued behind the bytes, so the close cannot overtake the answer.
    m_queue.PushNotifier(HTTPNotifier{CloseWhenSent, this, 0, 0});
    SendPending();
}

void HTTPConn::QueueItem(HTTPMItem* item)
{
    // An answer ends the body phase even when the filter has not read the whole body. The notifier
    // pushed behind each item is what gives the filter one OnSent per Send or SendFile.
    m_phase = kPhaseAnswer;
    m_queue.Push(item);
    m_queue.PushNotifier(HTTPNotifier{NotifySent, this, 0, 0});
    SendPending();
}

void HTTPConn::NotifySent(HTTPConn* connection, uintptr_t, uintptr_t)
{
    if (connection->m_filter != nullptr) connection->m_filter->OnSent(connection);
}

void HTTPConn::CloseWhenSent(HTTPConn* connection, uintptr_t, uintptr_t) { connection->Close(); }

void HTTPConn::SendPending()
{
    while (m_target >= kRunning && m_state == kRunning && m_socket != nullptr && CanSend()) {
        // Bytes already moved to m_sendBuffer go before anything in the queue, which keeps the
        // answer in order. When the rate limit refuses them they stay there for the next kEvSend.
        uint32_t n = m_sendBuffer.GetReadable();
        if (n > 0) {
            if (OutboundAllows(n)) SendBuffer(m_sendBuffer);
            return;
        }
        HTTPMItem* item = m_queue.Front();
        if (item == nullptr) return;
        if (item->m_kind == HTTPMItem::kBytes) {
            item->m_bytes.MoveBlocksTo(m_sendBuffer, kMaxBlocksPerSend);
            // Read before the pop gives up the item. An item of 20 blocks leaves as 8, 8 and 4:
            // the first two sends have m_more set, the last takes the filter's own flag.
            m_sendRequest.m_more = item->m_more || item->m_bytes.GetReadable() > 0;
            if (item->m_bytes.GetReadable() == 0) m_queue.PopFront();
            continue;
        }
        if (item->m_kind == HTTPMItem::kFile) {
            SendFilePiece(*item);
            return;
        }
        // Copied and popped before it fires, because the callback may close the connection; the
        // loop then checks the state again.
        HTTPNotifier notifier = item->m_notifier;
        m_queue.PopFront();
        notifier.Fire();
    }
}

void HTTPConn::SendFilePiece(HTTPMItem& item)
{
    constexpr uint32_t kLeast = kMaxBlocksPerSend * NWBuffer::kBlockSize;
    // With 10 MiB left and ample budget, n is 4 MiB. With a budget of 1 MiB it shrinks to 1 MiB,
    // or to kLeast if that is larger; a negative budget counts as 0. If the budget does not cover
    // even that, the range stays unchanged and is tried again after the wait.
    int64_t budget = GetBudget(kOutbound);
    uint32_t n = std::min(item.m_length, kMaxFileSend);
    // Held back by the rate limit: what the budget covers, but no less than a send of bytes.
    if (budget < int64_t(n)) n = std::min(item.m_length, std::max(uint32_t(std::max<int64_t>(budget, 0)), kLeast));
    if (budget < int64_t(n)) {
        WaitForBudget(kOutbound, n, 1);
        return;
    }
    Requested(m_socket->Send(item.m_file, item.m_offset, n, GetTask(), NextSend()), m_sendsPending);
    // Once the connection is closing the item is left alone, since the shutdown clears the queue
    // that holds it.
    if (m_target < kRunning) return;
    item.m_offset += n;
    item.m_length -= n;
    if (item.m_length == 0) m_queue.PopFront();
}

void HTTPConn::OnSendDone(int result, uint32_t bytes)
{
    MarkIo();
    --m_sendsPending;
    if (result != 0) {
        Close();
        return;
    }
    m_bytesSent += bytes;
    m_sendBuffer.Reset(1);
    // The budget is charged with the bytes reported as sent, before SendPending asks it about the
    // next piece.
    Consume(kOutbound, bytes);
    SendPending();
}

void HTTPConn::Cleanup()
{
    Unregister();
    m_manager->RemoveActive(this);
    if (m_filter != nullptr) m_filter->OnClosing(this);
}

void HTTPConn::_ShutdownCallback(NWTask*, NWIOContext* record)
{
    // The context is read before the record is freed. The filter's OnClose runs while the socket
    // and the queue still exist. OnConnectionEnded stands last and outside the try block, so the
    // manager is told even after an exception, and self is not used after it.
    auto* self = static_cast<HTTPConn*>(record->m_context);
    record->Free();
    try {
        if (self->m_filter != nullptr) self->m_filter->OnClose(self);
        self->m_filter = nullptr;
        NWSocket::Release(&self->m_socket);
        self->m_queue.Clear();
        self->DropPendingEvents();
    } catch (const std::exception&) {
        nw_log_error(__FILE__, __LINE__, "HTTP::HTTPConn::_ShutdownCallback", "Unexcepted error occurred!");
    }
    self->m_manager->OnConnectionEnded(self);
}

} // namespace HTTP
