/*
 * Drives one accepted RTMP connection as a state machine: events enter through _EventProc, socket
 * completions through OnRecvDone and OnSendDone, and Step runs before and after their work. The
 * handshake receives C0 and C1, sends S0S1S2 and takes C2; from then on received bytes go to the
 * chunk parser, which calls back through OnChunk, while replies are encoded into m_queue and leave
 * through SendPending. m_sendList and m_sending hold the batch in flight until OnSendDone. Cleanup
 * detaches the connection from manager, module and shared objects; _ShutdownCallback frees the
 * rest and hands the connection back to the manager.
 */
#include "NetConn.h"
#include "ClientLogRate.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "NWMP/NWConnStatsMgr.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTime.h"

#include "HandshakeIO.h"
#include "MCommand.h"
#include "MCtrl.h"
#include "MReply.h"
#include "NetConnMgr.h"
#include "NetStream.h"

using namespace NW;

namespace RTMP {

namespace {

// What one send takes from the queue at most, unless its first item alone is larger.
constexpr uint32_t kMaxSendBytes = 64 * 1024;
// Blocks the send buffer keeps between sends, for the next ones.
constexpr int kKeptSendBlocks = 1;

uint32_t Now() { return static_cast<uint32_t>(nw_time()); }

void FreeSOMessage(NWEvent* event) { delete static_cast<MSharedObject*>(event->message); }

// The event number sits in the upper 16 bits: kEvSend is posted as 5 << 16 = 327680 and comes back
// here as 5.
uint32_t EventType(const NWEvent* event) { return event->type >> 16; }

// The record is shared with the administrative interface, which reads it under the shared lock.
class StatsWrite {
public:
    // The lock is held for the object's whole life, so a scope with a StatsWrite should only copy
    // values. The record must not be null; callers test m_stats first.
    explicit StatsWrite(NWConnStatsRecord* record) : m_record(record) { m_record->m_lock.Lock(0); }
    ~StatsWrite() { m_record->m_lock.Unlock(0); }
    StatsWrite(const StatsWrite&) = delete;
    StatsWrite& operator=(const StatsWrite&) = delete;

private:
    NWConnStatsRecord* m_record;
};

// Holds a connection's sends for a scope, also when it ends with an exception.
class HoldSends {
public:
    explicit HoldSends(bool& flag) : m_flag(flag) { m_flag = true; }
    ~HoldSends() { m_flag = false; }
    HoldSends(const HoldSends&) = delete;
    HoldSends& operator=(const HoldSends&) = delete;

private:
    bool& m_flag;
};

} // namespace

NetConn::NetConn(NetConnMgr* manager) : m_manager(manager) {}

NetConn::~NetConn() { DropSending(); }

// The list goes first because its bytes lie in the items' buffers and are valid only while the
// items live. The items are deleted instead of recycled, since nothing will be queued again.
void NetConn::DropSending()
{
    m_sendList.Clear();
    while (MsgItem* item = m_sending.RemoveHead()) delete item;
}

int NetConn::Init(NWTaskMgr* tasks, NetConnMgr* manager, NWRateScheduler* scheduler, NWSocket* socket)
{
    m_manager = manager;
    return Bind(tasks, scheduler, socket, _ShutdownCallback, this, "NetConn");
}

// Counts the streams that want playback ticks. A negative delta works through unsigned
// wrap-around: 3 plus uint32_t(-1) gives 2. Only the step up from zero calls the manager, so a
// second waiting stream does not ask again.
void NetConn::AddTickedStream(int delta)
{
    if (m_waitingStreams.fetch_add(uint32_t(delta), std::memory_order_relaxed) == 0 && delta > 0)
        m_manager->WantPlaybackTicks();
}

// Only posts: the send state belongs to the connection's task, so the send loop has to be resumed
// there.
void NetConn::OnRateEvent(int) { PostEvent(kEvSend << 16, nullptr, 0, 0, nullptr); }

bool NetConn::_EventProc(NWEvent* event)
{
    // A non-zero Step means the event is not handled any more.
    if (Step() != 0) return true;
    try {
        switch (EventType(event)) {
        case kEvStart: OnStart(); break;
        case kEvClose: Close(); break;
        case kEvPing: SendPing(); break;
        case kEvSend: SendPending(); break;
        case kEvLiveDelivery:
        case kEvPlayStop:
        case kEvIndexReady:
        case kEvModuleMessage: OnStreamEvent(EventType(event), event); break;
        case kEvSOMessage:
            // The message stays the event's: it was posted with FreeSOMessage, so deleting it here
            // would free it twice.
            if (auto* message = static_cast<MSharedObject*>(event->message)) {
                SendMessage(*message);
                SendPending();
            }
            break;
        case kEvPlaybackTick:
            for (auto& entry : m_streams) entry.second->OnTick();
            break;
        case kEvNone: break;
        default: nw_event_invoke(event); break;
        }
    } catch (const std::exception&) {
        // An exception from any handler ends this connection instead of leaving the task; the Step
        // below still runs afterwards.
        Fail("RTMP::NetConn::_EventProc");
    }
    Step();
    return true;
}

void NetConn::OnStart()
{
    // Comes first because the start time is read below, both as the first ping time and for the
    // statistics record.
    MarkStarted();
    m_lastPingTime = GetStartTime();
    m_state = kRunning;
    Register();
    m_manager->AddActive(this);
    FillStatsAddresses();
    m_recvPhase = kRecvC0;
    HandshakeStep();
}

void NetConn::SendPing()
{
    m_lastPingTime = Now();
    MCtrlUserCtrl ping(MCtrlUserCtrl::kPingRequest, m_lastPingTime);
    SendMessage(ping);
    SendPending();
}

// Encodes into m_scratch, which is reused for each message, and queues the result without sending
// it: callers follow with SendPending once their last message is queued. A message that cannot be
// encoded is logged and dropped, and the connection goes on.
void NetConn::SendMessage(MBase& message)
{
    m_scratch.Reset();
    if (!EncodeMessage(&m_amf, m_scratch, message)) {
        nw_log_error(__FILE__, __LINE__, "RTMP::NetConn::SendMessage", "Message of type %u not encoded",
                     message.m_type);
        return;
    }
    QueuePacket(m_scratch.m_header, m_scratch.m_payload, nullptr);
    m_scratch.Release();
}

// The payload is only read, so the caller may reuse it afterwards. A full queue closes the
// connection, because dropping one message out of the middle would leave the peer with a gap in
// the stream.
void NetConn::QueuePacket(const PHeader& header, NWBuffer& payload, const SharedPacket* shared)
{
    if (m_queue.Enqueue(header, payload, shared) == 0) {
        nw_log_error(__FILE__, __LINE__, "RTMP::NetConn::QueuePacket", "Send queue full (%llu bytes): closing",
                     static_cast<unsigned long long>(m_queue.GetQueuedBytes()));
        Close();
        return;
    }
    // Counted here, mirrored to the statistics record once per send (SendPending): a live batch
    // queues many packets, and the record's lock is not worth taking for each.
    ++m_messagesSent;
}

// Sends at most one batch per call and is called again by OnSendDone, so the queue drains itself.
// It may be called at any time: during the handshake, while parsing, or with nothing queued it
// sends nothing. Notifiers are handled here in queue order, between batches.
void NetConn::SendPending()
{
    if (m_holdSends) return;
    MirrorCounts();
    while (m_target >= kRunning && m_socket != nullptr && m_sendPhase == kSendChunks) {
        if (!CanSend()) return;
        // A list that is still filled was refused by the rate limit on an earlier call; it is
        // offered again before anything new is taken from the queue.
        if (m_sendList.IsEmpty()) {
            const MsgItem* front = m_queue.Front();
            if (front == nullptr) {
                if (m_closeWhenSent) Close();
                return;
            }
            if (front->m_kind == MsgItem::kNotifierKind) {
                // Everything before it has been handed to the socket.
                MsgItem* item = m_queue.PopFront();
                // Copied out because the item goes back to the queue before the callback runs, and
                // the callback may itself queue messages that reuse the item.
                Notifier notifier = *item->m_notifier;
                m_queue.Recycle(item);
                if (notifier.m_kind == Notifier::kCallback) notifier.Fire();
                else if (notifier.m_kind == Notifier::kHoldSending || notifier.m_kind == Notifier::kHoldSendingAlt)
                    SetPause(kOutbound, 500, true);
                continue;
            }
            // Every item up to the next notifier goes in one vectored send.
            m_queue.TakeBatch(m_sending, m_sendList, kMaxSendBytes);
        }
        // A single item may exceed the batch limit, so the amount asked of the limiter is capped:
        // a 100000-byte item asks for 65536. OnSendDone later charges the bytes really sent.
        uint32_t n = std::min(m_sendList.GetLength(), kMaxSendBytes);
        if (!OutboundAllows(n)) return;
        // Enciphering waits until the limiter has agreed. Done earlier, a refusal would leave the
        // list in place and the same bytes would be enciphered a second time on the next call.
        if (m_handshake.IsEncrypted()) {
            // Enciphered in place: shared chunks are copied first.
            m_sendList.CopyTo(m_sendBuffer);
            if (m_handshake.EncryptOutgoing(m_sendBuffer) != 0) {
                Close();
                return;
            }
        }
        Send(kSendChunks);
        return;
    }
}

void NetConn::EndOutboundPause()
{
    SetPause(kOutbound, 0, false);
    SendPending();
}

void NetConn::Receive(NWBuffer& buffer, uint32_t wanted, uint32_t phase)
{
    m_recvPhase = phase;
    ReceiveInto(buffer, wanted);
}

// A wanted count of 1 completes with whatever has arrived.
void NetConn::ReceiveChunks() { Receive(m_recvBuffer, 1, kRecvChunks); }

// The phase is stored before the send starts, since OnSendDone decides by it what has finished.
// The buffer or list handed to the socket must stay untouched until then.
void NetConn::Send(uint32_t phase)
{
    m_sendPhase = phase;
    if (phase == kSendS0S1S2) SendBuffer(m_handshakeBuffer);
    else if (m_handshake.IsEncrypted()) SendBuffer(m_sendBuffer);
    else Requested(m_socket->Send(&m_sendList, GetTask(), NextSend()), m_sendsPending);
}

// A failed receive sets the target to 0 and lets Step act on it; the received data is looked at
// only if Step allows the connection to go on.
void NetConn::OnRecvDone(int result, uint32_t)
{
    MarkIo();
    --m_recvsPending;
    if (result != 0) m_target = 0;
    if (Step() != 0) return;
    if (m_recvPhase == kRecvChunks) OnChunkData();
    else HandshakeStep();
    Step();
}

// Asks only for what is missing: with 1000 bytes of a 1536-byte block present, it requests 536.
// The phase is unchanged, so the completion returns to the same case of HandshakeStep.
bool NetConn::TakeHandshakeBlock(uint32_t size)
{
    if (TakeHandshakeBytes(m_recvBuffer, m_handshakeBuffer, size)) return true;
    Receive(m_recvBuffer, size - m_recvBuffer.GetReadable(), m_recvPhase);
    return false;
}

// Runs as far as the received bytes allow and returns when it has to wait. C0 falls through to C1
// because both often arrive together. After S0S1S2 is started no receive is issued; OnSendDone
// moves on to C2, which may already be in the receive buffer.
void NetConn::HandshakeStep()
{
    // The socket may deliver more than a block: what follows stays in the receive buffer.
    switch (m_recvPhase) {
    case kRecvC0:
        if (!TakeHandshakeBlock(1)) return;
        if (m_handshake.ParseC0(m_handshakeBuffer) != Handshake::kOk) {
            Close();
            return;
        }
        m_recvPhase = kRecvC1;
        [[fallthrough]];
    case kRecvC1:
        if (!TakeHandshakeBlock(Handshake::kBlockSize)) return;
        if (m_handshake.ServerMakeS1S2(m_handshakeBuffer) != Handshake::kOk) Close();
        else Send(kSendS0S1S2);
        return;
    case kRecvC2:
        if (!TakeHandshakeBlock(Handshake::kBlockSize)) return;
        m_handshake.VerifyC2(m_handshakeBuffer);
        m_manager->OnHeadDone(this);
        // Its blocks are not needed again: a live connection keeps as few as it can.
        m_handshakeBuffer.Reset(0);
        // This opens the loop in SendPending, which until now returned without sending whatever
        // was queued.
        m_sendPhase = kSendChunks;
        m_recvPhase = kRecvChunks;
        if (m_recvBuffer.GetReadable() > 0) OnChunkData();
        else ReceiveChunks();
        SendPending();
        return;
    default: return;
    }
}

void NetConn::OnChunkData()
{
    // Counted before the bytes move to the parser, while the buffer still tells how many arrived.
    // Handshake blocks have been taken out by then and do not count.
    m_control.CountReceived(m_recvBuffer.GetReadable());
    MirrorCounts();
    bool parsed;
    {
        // One send for the replies to everything this receive brought: sent one by one, each
        // after the first waits for the peer's delayed acknowledgement of the one before (Nagle),
        // and a player's "play" answer and first media come some 40 ms after its connect's.
        HoldSends hold(m_holdSends);
        // The inner scope must end before SendPending below, which does nothing while m_holdSends
        // is set.
        parsed = MoveToParser(m_handshake, m_recvBuffer, m_parser.GetBuffer()) &&
                 m_parser.Parse() == PacketParser::kOk;
    }
    if (!parsed) {
        Close();
        return;
    }
    SendPending();
    if (m_target >= kRunning) ReceiveChunks();
}

// Completes either S0S1S2 or a batch of chunks, told apart by m_sendPhase. For a batch the items
// are recycled only now, because the socket was reading from their buffers, and the emptied list
// lets SendPending take the next batch.
void NetConn::OnSendDone(int result, uint32_t bytes)
{
    // Sends do not count as activity: a peer that sends nothing is idle whatever it is sent.
    --m_sendsPending;
    if (result != 0) m_target = 0;
    if (Step() != 0) return;
    if (m_sendPhase == kSendS0S1S2) {
        // S0S1S2 is out: no block is held while C2 is on its way.
        m_handshakeBuffer.Reset(0);
        m_recvPhase = kRecvC2;
        HandshakeStep();
    } else {
        m_bytesSent += bytes;
        m_sendList.Clear();
        while (MsgItem* item = m_sending.RemoveHead()) m_queue.Recycle(item);
        m_sendBuffer.Reset(kKeptSendBlocks);
        Consume(kOutbound, bytes);
        SendPending();
    }
    Step();
}

// Chunks on message stream 0 go to protocol control and the others to their net stream. Chunks for
// an unknown stream are skipped without an error, as some may still be on their way after a
// deleteStream.
int NetConn::OnChunk(PHeader& header, const uint8_t* bytes, uint32_t length)
{
    if (header.streamId != 0) {
        if (NetStream* stream = FindStream(header.streamId)) stream->OnChunk(header, bytes, length);
    } else {
        m_control.OnChunk(header, bytes, length);
        MirrorCounts();
    }
    // A closing connection reads no further chunk.
    return m_target >= kRunning ? 0 : 1;
}

bool NetConn::SetIncomingChunkSize(uint32_t size) { return m_control.SetIncomingChunkSize(size); }

void NetConn::AbortStreamChunks(uint32_t chunkStreamId)
{
    for (auto& entry : m_streams) entry.second->AbortChunk(chunkStreamId);
}

void NetConn::SendControl(MBase& message)
{
    SendMessage(message);
    SendPending();
}

void NetConn::OnMessage(PPacket& packet)
{
    switch (packet.m_header.type) {
    case 17:
    case 20: {
        MCommand command(packet.m_header.type == 17);
        if (DecodeMessage(&m_amf, command, packet)) OnCommand(command);
        break;
    }
    case 16:
    case 19:
        if (packet.m_header.streamId == 0) OnSharedObjectMessage(packet);
        break;
    default: break; // media on stream 0
    }
}

// The first message for a name creates this connection's handler and later ones reuse it. The
// limit on names is tested before creation, so names already in use keep working when it is
// reached. A refusal is answered to the client and leaves no entry in the map.
void NetConn::OnSharedObjectMessage(PPacket& packet)
{
    MSharedObject message;
    if (!DecodeMessage(&m_amf, message, packet) || message.m_name.empty()) return;
    auto found = m_sharedObjects.find(message.m_name);
    SOHandler* handler = found != m_sharedObjects.end() ? found->second : nullptr;
    if (handler == nullptr) {
        if (m_sharedObjects.size() < SharedObject::kMaxNamesPerConnection)
            handler = SharedObject::CreateHandler(this, m_soUsage, message);
        if (handler == nullptr) {
            static ClientLogRate rate("RTMP::NetConn::OnSharedObjectMessage");
            if (rate.Admit())
                nw_log_warning(__FILE__, __LINE__, "RTMP::NetConn::OnSharedObjectMessage",
                               "Shared object %s refused to client %s: it uses %zu names, the server %u shared "
                               "objects",
                               message.m_name.c_str(), m_clientId, m_sharedObjects.size(), SharedObject::Count());
            std::unique_ptr<MSharedObject> refusal(SharedObject::Refusal(message, "SharedObject.ObjectCreationFailed"));
            SendMessage(*refusal);
            SendPending();
            return;
        }
        m_sharedObjects.emplace(message.m_name, handler);
    }
    handler->OnMessage(message);
}

void NetConn::ReleaseSharedObjects()
{
    for (auto& [name, handler] : m_sharedObjects) SharedObject::ReleaseHandler(&handler);
    m_sharedObjects.clear();
}

// The event gets its own copy, so the caller's message may go away. If posting fails, nobody else
// will free the copy and it is deleted here.
void NetConn::PostSOMessage(const MSharedObject& message)
{
    MSharedObject* copy = message.Clone();
    if (PostEvent(kEvSOMessage << 16, copy, 0, 0, FreeSOMessage) != 0) delete copy;
}

bool NetConn::ResolveMediaPath(const char* name, std::string& path)
{
    MediaFolderResolver resolver = m_manager->GetMediaFolderResolver();
    return resolver != nullptr && resolver(name, path) != 0;
}

// Streams are closed but not destroyed here; their objects stay until _ShutdownCallback clears the
// map.
void NetConn::Cleanup()
{
    Unregister();
    CmdExecutor::ReleaseHandler(&m_module);
    ReleaseSharedObjects();
    m_manager->RemoveActive(this);
    CloseStreams();
}

// Errors are caught so that the manager is told of the end even when freeing something fails.
void NetConn::_ShutdownCallback(NWTask*, NWIOContext* record)
{
    NetConn* self = static_cast<NetConn*>(record->m_context);
    record->Free();
    try {
        self->m_control.Clear();
        self->m_streams.clear();
        self->m_scratch.Reset();
        self->m_parser.Reset();
        NWSocket::Release(&self->m_socket);
        self->DropSending();
        self->DropPendingEvents();
    } catch (const std::exception&) {
        nw_log_error(__FILE__, __LINE__, "RTMP::NetConn::_ShutdownCallback", "Unexcepted error occurred!");
    }
    // Must stay last: the manager takes over here, and self is not touched afterwards.
    self->m_manager->OnConnectionEnded(self);
}

void NetConn::SetClientId(const char* id)
{
    // Longer ids are cut to kClientIdLength characters: "abcdefghij" is kept as "abcdefgh". The id
    // is stored even without a statistics record, since log lines use it.
    std::snprintf(m_clientId, sizeof m_clientId, "%s", id);
    if (m_stats == nullptr) return;
    StatsWrite hold(m_stats);
    m_stats->m_clientId = m_clientId;
}

void NetConn::SetAppName(const char* name)
{
    if (m_stats == nullptr) return;
    StatsWrite hold(m_stats);
    m_stats->m_application = name;
}

void NetConn::SetUserData(const char* userData)
{
    if (m_stats == nullptr || userData == nullptr) return;
    StatsWrite hold(m_stats);
    m_stats->m_values.SetString("udata", userData);
}

void NetConn::SetStreamInfo(uint32_t streamId, const char* name)
{
    if (m_stats == nullptr || name == nullptr) return;
    StatsWrite hold(m_stats);
    // The table is made at the first named stream, and a value of another type under that key is
    // replaced. Stream 3 is stored under "3", so naming it again overwrites the old name.
    NWValueNode* info = m_stats->m_values.FindMember("streamInfo");
    if (info == nullptr || info->GetType() != kNWValueObject) {
        info = new NWValueObject;
        m_stats->m_values.SetMember("streamInfo", info);
    }
    static_cast<NWValueObject*>(info)->SetString(std::to_string(streamId).c_str(), name);
}

void NetConn::FillStatsAddresses()
{
    if (m_stats == nullptr || m_socket == nullptr) return;
    StatsWrite hold(m_stats);
    m_socket->GetLocalAddress(&m_stats->m_localAddress);
    m_socket->GetPeerAddress(&m_stats->m_remoteAddress);
    m_stats->m_startTime = GetStartTime();
}

// Copies running totals instead of adding differences, so extra calls do no harm and a missed one
// is made good by the next.
void NetConn::MirrorCounts()
{
    if (m_stats == nullptr) return;
    StatsWrite hold(m_stats);
    m_stats->m_packetsReceived = m_control.GetMessagesReceived();
    m_stats->m_packetsSent = m_messagesSent;
    m_stats->m_bytesReceived = m_control.GetBytesReceived();
    m_stats->m_bytesSent = m_bytesSent;
}

} // namespace RTMP
