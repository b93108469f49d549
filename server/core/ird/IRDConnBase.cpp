/*
 * Carries a connection from its start event through the handshake to the data phase, and moves
 * traffic both ways. Received bytes go through m_recvBuffer, are decrypted, parsed into chunk
 * pieces and reassembled in m_packet before Dispatch acts on them. Outgoing messages are encoded
 * into m_scratch, queued, and moved by Pump into m_sendBuffer as sending is allowed. Protocol
 * errors just set the close target through RequestClose; the Step call at the end of an event or
 * completion acts on it.
 */
#include "IRDConnBase.h"

#include <string>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTime.h"

#include "HandshakeIO.h"
#include "IRDConnMgrBase.h"
#include "IRDMCmd.h"
#include "IRDMCtrl.h"
#include "IRDResponder.h"

using namespace NW;

namespace IRD {

namespace {

constexpr uint32_t kMaxBlocksPerSend = 8;

uint32_t Now() { return static_cast<uint32_t>(nw_time()); }

std::string Where(const char* className, const char* operation) { return std::string(className) + "::" + operation; }

bool IsReply(const std::string& name) { return name == "_result" || name == "_error"; }

} // namespace

IRDConnBase::IRDConnBase(IRDConnMgrBase* manager) : m_manager(manager) {}

// The item Pump has taken off the queue belongs to the connection, so the queue no longer frees
// it.
IRDConnBase::~IRDConnBase() { delete m_current; }

int IRDConnBase::Bind(NWTaskMgr* tasks, NWRateScheduler* scheduler, NWSocket* socket, IRDResponder* handler,
                      const char* taskName)
{
    m_handler = handler;
    return Connection::Bind(tasks, scheduler, socket, _ShutdownCallback, this, taskName);
}

void IRDConnBase::ReplaceSocket(NWSocket* socket)
{
    // m_socket takes its own reference to the new socket; the caller still has to release the one
    // it holds.
    NWSocket::Release(&m_socket);
    socket->AddRef(&m_socket);
}

void IRDConnBase::Close() { PostClose(); }

void IRDConnBase::OnLimitDue(ServerConn::Limit limit)
{
    // Event types travel in the upper 16 bits and _EventProc shifts them back: kEvIdle, 3, is
    // posted as 0x30000.
    if (limit == ServerConn::Limit::kIdle) PostEvent(kEvIdle << 16, nullptr, 0, 0, nullptr);
    else PostClose();
}

void IRDConnBase::DeleteCommand(NWEvent* event) { delete static_cast<IRDMCmd*>(event->message); }

void IRDConnBase::Send(const IRDMCmd& command)
{
    // Once posted, the clone belongs to the event and DeleteCommand frees it. If the post fails,
    // it is still owned here.
    IRDMCmd* copy = command.Clone();
    if (PostEvent(SendEventType() << 16, copy, 0, 0, DeleteCommand) != 0)
        delete copy;
}

void IRDConnBase::OnRateEvent(int) { PostEvent(kEvPump << 16, nullptr, 0, 0, nullptr); }

void IRDConnBase::Fail(const char* operation)
{
    Connection::Fail(Where(ClassName(), operation).c_str());
}

bool IRDConnBase::_EventProc(NWEvent* event)
{
    // While the connection winds down, events are dropped (their callbacks free what they carry).
    if (Step() != 0)
        return true;
    try {
        uint32_t type = event->type >> 16;
        switch (type) {
        case kEvStart:
            MarkStarted();
            // IsRunning depends on this state, so Pump sends nothing before the start event has
            // been handled.
            m_state = kRunning;
            m_manager->AddActive(this);
            OnStarted();
            break;
        case kEvClose: RequestClose(); break;
        case kEvIdle: OnIdleLimit(); break;
        case kEvPump: Pump(); break;
        default:
            // The send type comes from a virtual call (10 on the server side, 12 on the client),
            // so it cannot be a case label. Types that the derived class does not claim go to
            // nw_event_invoke.
            if (type == SendEventType())
                SendCommandNow(*static_cast<IRDMCmd*>(event->message));
            else if (!OnOwnEvent(type, event))
                nw_event_invoke(event);
            break;
        }
    } catch (...) {
        Fail("_EventProc");
    }
    Step();
    return true;
}

void IRDConnBase::StartRateLimiter()
{
    if (m_rateRegistered)
        return;
    // Cleanup leaves the scheduler only if this flag is set.
    m_rateRegistered = true;
    Register();
}

void IRDConnBase::ReceiveInto(uint32_t wanted) { Connection::ReceiveInto(m_recvBuffer, wanted); }

bool IRDConnBase::TakeBlock(uint32_t size)
{
    if (RTMP::TakeHandshakeBytes(m_recvBuffer, m_handshakeBuffer, size))
        return true;
    // Asks for the shortfall only: a block of 100 bytes with 40 buffered requests 60 more.
    ReceiveInto(size - m_recvBuffer.GetReadable());
    return false;
}

void IRDConnBase::SendHandshake() { SendBuffer(m_handshakeBuffer); }

void IRDConnBase::StartDataPhase()
{
    // The phase changes first because Pump sends nothing during the handshake, and because later
    // completions are routed by it.
    m_phase = kData;
    m_manager->OnHeadDone(this);
    m_handshakeBuffer.Reset(-1);
    // Bytes that came with the last handshake block are the first chunk bytes.
    if (m_recvBuffer.GetReadable() > 0)
        OnChunkData();
    else
        ReceiveInto(1);
    // Messages queued during the handshake have been waiting for this call.
    Pump();
}

void IRDConnBase::OnRecvDone(int result, uint32_t)
{
    MarkIo();
    // The count drops before Step, so that Step runs with this receive already accounted for.
    --m_recvsPending;
    if (result != 0)
        RequestClose();
    if (Step() != 0)
        return;
    if (m_phase == kData)
        OnChunkData();
    else
        OnHandshakeReceived();
    Step();
}

void IRDConnBase::OnSendDone(int result, uint32_t bytes)
{
    MarkIo();
    --m_sendsPending;
    if (result != 0)
        RequestClose();
    if (Step() != 0)
        return;
    m_bytesSent += bytes;
    // Handshake bytes are charged to the outbound rate as well, not just queued messages.
    Consume(kOutbound, bytes);
    if (m_phase == kData) {
        m_sendBuffer.Reset(1);
        Pump();
    } else {
        OnHandshakeSent();
    }
    Step();
}

void IRDConnBase::OnChunkData()
{
    // Counting and decryption both work on the buffered bytes, so they come before the loop that
    // drains m_recvBuffer. m_parseBuffer is not reset here: whatever the parser leaves unread is
    // still there, already decrypted, when more arrives.
    CountReceived(m_recvBuffer.GetReadable());
    m_handshake.DecryptIncoming(m_recvBuffer);
    uint32_t n = 0;
    while (const uint8_t* bytes = m_recvBuffer.ReadPtr(NWBuffer::kBlockSize, n))
        m_parseBuffer.Write(bytes, n);
    m_recvBuffer.Reset(1);
    // A non-zero result from OnChunk, given when a message asked for the close, ends up here too.
    if (m_parser.Parse(m_parseBuffer) != IRDParser::kOk) {
        RequestClose();
        return;
    }
    if (IsRunning())
        ReceiveInto(1);
}

void IRDConnBase::CountReceived(uint32_t bytes)
{
    if (!m_acksOn)
        return;
    m_bytesReceived += bytes;
    m_sinceAck += bytes;
    if (m_sinceAck < m_window)
        return;
    // The surplus counts towards the next acknowledgement. With a window of 65536 and 65000 bytes
    // counted, 1000 more make 66000: one acknowledgement goes out and 464 stay counted.
    m_sinceAck -= m_window;
    IRDMCtrlAckWndSize ack(static_cast<uint32_t>(m_bytesReceived));
    SendMessage(ack);
}

void IRDConnBase::SendMessage(IRDMsg& message)
{
    // A message that does not encode is dropped without a log line and the connection goes on,
    // whereas a full queue closes it.
    if (!message.Encode(m_scratch))
        return;
    if (!m_queue.Enqueue(m_scratch.m_header, m_scratch.m_payload)) {
        nw_log_error(__FILE__, __LINE__, Where(ClassName(), "SendMessage").c_str(),
                     "Send queue full (%llu bytes): closing", static_cast<unsigned long long>(m_queue.GetQueuedBytes()));
        RequestClose();
        return;
    }
    Pump();
}

void IRDConnBase::SendCommandNow(IRDMCmd& command)
{
    std::string name = command.GetName();
    // A reply keeps the id of the request it answers, and "onStatus" or an id of 0 expects no
    // answer. Any other command has its id replaced by one from the table, under which
    // OnCommandMessage later finds the handler for the reply.
    if (!IsReply(name) && name != "onStatus" && command.GetTransactionId() != 0)
        command.SetTransactionId(m_transactions.Add(name, m_handler));
    SendMessage(command);
}

void IRDConnBase::Pump()
{
    // Each pass offers m_sendBuffer to SendHeld first, and only when that returns false refills it
    // from the current item or takes the next one. When sending is not possible the loop just
    // returns; a send completion, a rate event or a new message calls it again.
    while (IsRunning() && m_phase == kData && m_socket != nullptr) {
        if (!CanSend() || SendHeld(m_sendBuffer, m_handshake))
            return;
        if (m_current != nullptr && m_current->m_buffer.GetReadable() > 0) {
            // At most eight blocks move per pass, so a long message is spread over several sends
            // while m_current keeps the rest.
            m_current->m_buffer.MoveBlocksTo(m_sendBuffer, kMaxBlocksPerSend);
            continue;
        }
        delete m_current;
        m_current = m_queue.PopFront();
        if (m_current == nullptr)
            return;
        if (m_current->m_kind == IRDMItem::kNotifierKind) {
            // The notifier is copied so that its item can go before the callback runs. m_current
            // must be null by the next pass, which would otherwise delete the item again.
            IRDNotifier notifier = m_current->m_notifier;
            delete m_current;
            m_current = nullptr;
            if (notifier.kind == IRDNotifier::kCallback && notifier.function != nullptr)
                notifier.function(notifier.context);
            else if (notifier.kind == IRDNotifier::kHoldSending || notifier.kind == IRDNotifier::kHoldSendingAlt)
                SetPause(kOutbound, 500, true);
        }
    }
}

int IRDConnBase::OnChunk(const IRDHeader& header, uint32_t piece, const uint8_t* bytes, uint32_t length)
{
    // A message in three pieces arrives as kFirst, kMiddle and kLast: the packet is reset once,
    // the payload is appended three times, and the header is set and dispatched once, at the end.
    if (piece == kWhole || piece == kFirst)
        m_packet.Reset();
    m_packet.m_payload.Write(bytes, length);
    if (piece == kWhole || piece == kLast) {
        m_packet.m_header = header;
        Dispatch(m_packet);
        m_packet.Reset();
    }
    // A message that closes the connection stops the parsing.
    return m_target == kNoStop ? 0 : 1;
}

void IRDConnBase::Dispatch(IRDPacket& packet)
{
    switch (packet.m_header.type) {
    case 1: {
        IRDMCtrlChunkSize message;
        // Applied while parsing is still under way, because the chunks that follow this message
        // already use the new size.
        if (message.Decode(packet) && !m_parser.SetChunkSize(message.m_value)) {
            nw_log_error(__FILE__, __LINE__, Where(ClassName(), "_Dispatch").c_str(),
                         "Chunk size %u announced, above %u: connection to be closed", message.m_value,
                         IRDParser::kMaxChunkSize);
            RequestClose();
        }
        break;
    }
    case 2: break;
    case 3: {
        IRDMCtrlAckWndSize message;
        // The acknowledged value is not used; the message only prompts another attempt to send.
        if (message.Decode(packet))
            Pump();
        break;
    }
    case 4: OnUserControl(packet); break;
    case 5: {
        IRDMCtrlSetWndSize message;
        // A window of 0 would ask for an acknowledgement of nothing.
        if (message.Decode(packet) && message.m_value > 0) {
            // From here on CountReceived counts bytes and sends acknowledgements; before this
            // message it does neither.
            m_window = message.m_value;
            m_acksOn = true;
        }
        break;
    }
    case 8:
    case 9: {
        IRDMSetIP setIp;
        IRDMUpdate update;
        // Only the success of decoding matters, as the contents are not used. The client side
        // ignores a failure too.
        bool decoded = packet.m_header.type == 8 ? setIp.Decode(packet) : update.Decode(packet);
        if (ChecksAddressMessages() && !decoded)
            RequestClose();
        break;
    }
    case IRDMCmd::kType: OnCommandMessage(packet); break;
    default: break;
    }
}

void IRDConnBase::OnUserControl(IRDPacket& packet)
{
    IRDMCtrlUserCtrl message;
    if (!message.Decode(packet))
        return;
    // Events that are neither a ping nor above kPong pass without a log line; none of them closes
    // the connection.
    if (message.m_event == IRDMCtrlUserCtrl::kPing) {
        IRDMCtrlUserCtrl pong(IRDMCtrlUserCtrl::kPong, Now());
        SendMessage(pong);
    } else if (message.m_event > IRDMCtrlUserCtrl::kPong) {
        nw_log_warning(__FILE__, __LINE__, Where(ClassName(), "_Dispatch").c_str(),
                       "Unrecognized user control type, ignored!");
    }
}

void IRDConnBase::OnCommandMessage(IRDPacket& packet)
{
    IRDMCmd command(false);
    if (!command.Decode(packet)) {
        nw_log_error(__FILE__, __LINE__, Where(ClassName(), "_Dispatch").c_str(),
                     "Command \"%s\" runs past its %u-byte message or nests too deep: connection to be closed",
                     command.GetName().c_str(), packet.m_header.length);
        RequestClose();
        return;
    }
    std::string name = command.GetName();
    uint32_t id = command.GetTransactionId();
    // A reply whose id matches no record is dropped. One with id 0 is passed to the connection's
    // own handler like an ordinary command.
    if (IsReply(name) && id != 0) {
        TransactionTable::Record request;
        if (m_transactions.Take(id, request) && request.handler != nullptr)
            request.handler->OnCommand(command, this);
        return;
    }
    if (m_handler != nullptr)
        m_handler->OnCommand(command, this);
}

void IRDConnBase::CancelSends()
{
    if (HasPendingConnect()) CancelConnect();
    Connection::CancelSends();
}

void IRDConnBase::Cleanup()
{
    if (m_rateRegistered)
        Unregister();
    // The connection leaves the active list before the handler hears of the close.
    m_manager->RemoveActive(this);
    if (m_handler != nullptr)
        m_handler->OnClosed(this);
}

void IRDConnBase::_ShutdownCallback(NWTask*, NWIOContext* record)
{
    // The context has to be read before the record is freed.
    IRDConnBase* self = static_cast<IRDConnBase*>(record->m_context);
    record->Free();
    try {
        NWSocket::Release(&self->m_socket);
        self->DropPendingEvents();
    } catch (...) {
        nw_log_error(__FILE__, __LINE__, Where(self->ClassName(), "_ShutdownCallback").c_str(),
                     "Unexcepted error occurred!");
    }
    // Runs even after an exception above, and stays last: the connection goes back to its manager
    // and is not touched again.
    self->m_manager->OnConnectionEnded(self);
}

} // namespace IRD
