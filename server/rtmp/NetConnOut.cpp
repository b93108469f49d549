/*
 * Runs the client side of an RTMP connection: it resolves the host, connects, exchanges the
 * handshake, sends "connect" and then carries chunks both ways. Public calls such as Connect,
 * SendCommand and Close only post events, which _EventProc handles after Init has bound the task.
 * Completed socket operations move m_phase from kSendC0C1 through kRecvS0, kRecvS1S2 and kSendC2
 * to kChunks. Setting m_target to 0 asks for the end of the connection, and the Step call that
 * follows acts on it. URL, responder, streams and open transactions are shared under m_lock.
 */
#include "NetConnOut.h"

#include <netdb.h>
#include <sys/socket.h>
#include <netinet/in.h>

#include <cstring>
#include <exception>
#include <set>
#include <vector>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWRandom.h"
#include "NWMP/NWSockAddr.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTime.h"

#include "HandshakeIO.h"
#include "MCommand.h"
#include "MCtrl.h"
#include "NetConnOutMgr.h"
#include "NetStreamOut.h"
#include "StreamChannel.h"

using namespace NW;

namespace RTMP {

namespace {

// Bounds what Pump moves into the send buffer at a time: a message of 20 blocks goes in portions
// of 8, 8 and 4.
constexpr uint32_t kMaxBlocksPerSend = 8;

uint32_t Now() { return static_cast<uint32_t>(nw_time()); }

// Targets that may accept later: timed out, network down, refused, cancelled.
bool WorthRetrying(int result) { return result == 2 || result == 8 || result == 12 || result == 20; }

// Replies carry the transaction id of the request they answer, so they are not renumbered when
// sent and are matched by id when received.
bool IsReply(const char* name) { return std::strcmp(name, "_result") == 0 || std::strcmp(name, "_error") == 0; }

// Payload of a posted command. It owns a copy of the command, and a streamId of 0 means the
// command belongs to the connection itself.
struct CommandPost {
    std::unique_ptr<MCommand> command;
    IRPCResponder* responder = nullptr;
    uint32_t streamId = 0;
};

// The first IPv4 address of the host (a dotted address or a name).
bool ResolveIPv4(const std::string& host, uint16_t port, NWSockAddr& address)
{
    addrinfo hints{};
    // Asking for AF_INET only is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    uint8_t bytes[4];
    std::memcpy(bytes, &ipv4->sin_addr, sizeof bytes);
    freeaddrinfo(found);
    nw_sockaddr_init_ipv4(&address, bytes, port);
    return true;
}

} // namespace

NetConnOut::NetConnOut(NetConnOutMgr* manager) : m_manager(manager) {}

// The message being sent has been popped from the queue, so it is deleted here; null is harmless.
NetConnOut::~NetConnOut() { delete m_current; }

int NetConnOut::Init(NWTaskMgr* tasks, NWRateScheduler* scheduler, NWIOManager* ioManager, NWSocket* socket)
{
    // Kept because OnConnectDone opens a fresh socket on it after a failed connect.
    m_ioManager = ioManager;
    return Bind(tasks, scheduler, socket, _ShutdownCallback, this, "NetConnOut");
}

void NetConnOut::Close() { PostEvent(kEvClose << 16, nullptr, 0, 0, nullptr); }

void NetConnOut::OnRateEvent(int) { PostEvent(kEvRateReleased << 16, nullptr, 0, 0, nullptr); }

int NetConnOut::Connect(const char* url, IRPCResponder* responder, const std::string& proofToken)
{
    {
        NWMutexLock lock(m_lock);
        // Starting from an empty URL keeps fields of an earlier one from surviving the parse. A
        // URL that does not parse or has no host returns 25 and leaves responder and token as they
        // were.
        m_url = RtmpUrl();
        if (!m_url.ParseUrl(url) || m_url.host.empty()) return 25;
        m_responder = responder;
        m_proofToken = proofToken;
    }
    return PostEvent(kEvConnect << 16, nullptr, 0, 0, nullptr) == 0 ? 0 : 34;
}

void NetConnOut::FreeCommand(NWEvent* event) { delete static_cast<CommandPost*>(event->message); }

void NetConnOut::SendCommand(const MCommand& command, IRPCResponder* responder)
{
    SendStreamCommand(command, 0, responder);
}

void NetConnOut::SendStreamCommand(const MCommand& command, uint32_t streamId, IRPCResponder* responder)
{
    // The command is cloned, so the caller's object need not outlive this call. Once posted, the
    // copy is freed by FreeCommand; if posting fails, it is deleted here.
    auto* post = new CommandPost{std::unique_ptr<MCommand>(command.Clone()), responder, streamId};
    uint32_t type = streamId == 0 ? kEvSendCommand : kEvSendStreamCommand;
    if (PostEvent(type << 16, post, 0, 0, FreeCommand) != 0) delete post;
}

void NetConnOut::RegisterStream(NetStreamOut* stream)
{
    NWMutexLock lock(m_lock);
    m_streams[stream->GetStreamId()] = stream;
}

void NetConnOut::UnregisterStream(NetStreamOut* stream)
{
    NWMutexLock lock(m_lock);
    auto found = m_streams.find(stream->GetStreamId());
    // Another stream may have been registered under the same id since, and its entry must stay.
    if (found != m_streams.end() && found->second == stream) m_streams.erase(found);
}

NetStreamOut* NetConnOut::FindStream(uint32_t streamId)
{
    NWMutexLock lock(m_lock);
    auto found = m_streams.find(streamId);
    return found != m_streams.end() ? found->second : nullptr;
}

bool NetConnOut::_EventProc(NWEvent* event)
{
    // While the connection winds down, events are dropped (their callbacks free what they carry).
    if (Step() != 0) return true;
    try {
        switch (event->type >> 16) {
        case kEvStart: OnStart(); break;
        case kEvConnect: OnConnect(); break;
        case kEvCloseFlag:
        case kEvClose: m_target = 0; break;
        case kEvRateReleased: Pump(); break;
        case kEvSendCommand:
        case kEvSendStreamCommand: {
            auto* post = static_cast<CommandPost*>(event->message);
            if (post->streamId != 0) {
                // A stream command gets its message stream id and a channel derived from type 20
                // and that id. A connection command keeps the channel it was built with.
                post->command->m_streamId = post->streamId;
                post->command->m_channel = StreamChannel(20, post->streamId);
            }
            SendCommandNow(*post->command, post->responder);
            break;
        }
        // Other event types are left to the callback they carry.
        default: nw_event_invoke(event); break;
        }
    } catch (const std::exception&) {
        Fail("RTMP::NetConnOut::_EventProc");
    }
    // Acts at once on an m_target that the event has just set.
    Step();
    return true;
}

void NetConnOut::OnStart()
{
    MarkIo();
    m_state = kRunning;
    m_manager->AddActive(this);
}

void NetConnOut::OnConnect()
{
    std::string host;
    uint16_t port = 0;
    {
        // Host and port are copied so that the lock is not held during name resolution, which can
        // block.
        NWMutexLock lock(m_lock);
        host = m_url.host;
        port = m_url.port;
    }
    NWSockAddr address{};
    if (!ResolveIPv4(host, port, address)) {
        nw_log_error(__FILE__, __LINE__, "RTMP::NetConnOut::_EventProc", "Host \"%s\" not resolved: no connect",
                     host.c_str());
        m_target = 0;
        return;
    }
    // Kept for repeated attempts, which connect again without resolving the name a second time.
    m_peer = address;
    IssueConnect();
}

void NetConnOut::IssueConnect()
{
    int result = m_socket->Connect(&m_peer, GetTask(), _ConnectDoneCallback, this);
    // Both 0 and 53 leave the outcome to _ConnectDoneCallback; another result ends the connection
    // here.
    if (result != 0 && result != 53) {
        m_target = 0;
        return;
    }
    m_connectPending = true;
}

void NetConnOut::_ConnectDoneCallback(NWTask*, NWIOContext* record)
{
    NetConnOut* self = static_cast<NetConnOut*>(record->m_context);
    int result = static_cast<NWSockConnectContext*>(record)->m_result;
    // The result has been read, and the record is deleted before handling, so an exception there
    // cannot leak it.
    delete static_cast<NWSockConnectContext*>(record);
    try {
        self->OnConnectDone(result);
    } catch (const std::exception&) {
        self->Fail("RTMP::NetConnOut::_EventProc");
    }
    self->Step();
}

void NetConnOut::OnConnectDone(int result)
{
    m_connectPending = false;
    if (Step() != 0) return;
    IRPCResponder* responder = nullptr;
    {
        NWMutexLock lock(m_lock);
        responder = m_responder;
    }
    // The responder hears of success and failure alike, but its answer counts only after a
    // failure, where 0 allows another attempt. Without a responder the answer is the result
    // itself, so a failure such as 12 is not retried.
    int answer = responder != nullptr ? responder->OnConnectEvent(result) : result;
    if (result == 0) {
        // The age counts from the connect: however busy, a pull is asked for again after it.
        SetStartTime(Now());
        MarkIo();
        // Tells Cleanup that there is a registration to undo.
        m_rateRegistered = true;
        Register();
        if (m_handshake.MakeC0C1(m_handshakeBuffer) != Handshake::kOk) {
            m_target = 0;
            return;
        }
        m_phase = kSendC0C1;
        SendHandshake();
        return;
    }
    if (!WorthRetrying(result) || answer != 0) {
        m_target = 0;
        return;
    }
    // A socket whose connect failed is not connected again: a fresh one takes its place.
    NWSocket* socket = new NWSocket;
    // The new socket is opened before the old one is released, so a failure here leaves m_socket
    // unchanged.
    if (socket->Open(m_ioManager, NW_AF_INET, NWSocket::kStream) != 0) {
        NWSocket::Release(&socket);
        m_target = 0;
        return;
    }
    NWSocket::Release(&m_socket);
    // m_socket takes its own reference; the release that follows drops the one held by the local
    // pointer.
    socket->AddRef(&m_socket);
    NWSocket::Release(&socket);
    IssueConnect();
}

void NetConnOut::SendHandshake() { SendBuffer(m_handshakeBuffer); }

void NetConnOut::Receive(uint32_t wanted) { ReceiveInto(m_recvBuffer, wanted); }

// Moves a handshake block of the given size into m_handshakeBuffer once it is complete. Until then
// it asks for just the missing part: with 40 of 100 bytes there, it receives 60 more and returns
// false, and HandshakeStep runs again when they arrive.
bool NetConnOut::TakeBlock(uint32_t size)
{
    if (TakeHandshakeBytes(m_recvBuffer, m_handshakeBuffer, size)) return true;
    Receive(size - m_recvBuffer.GetReadable());
    return false;
}

void NetConnOut::HandshakeStep()
{
    // The socket may deliver more than a block: what follows stays in the receive buffer.
    switch (m_phase) {
    case kRecvS0:
        if (!TakeBlock(1)) return;
        if (m_handshake.ParseS0(m_handshakeBuffer) != Handshake::kOk) {
            m_target = 0;
            return;
        }
        m_phase = kRecvS1S2;
        // S1 and S2 may have arrived together with S0. They are tried right away, as no further
        // receive is outstanding that would bring control back here.
        [[fallthrough]];
    case kRecvS1S2:
        if (!TakeBlock(2 * Handshake::kBlockSize)) return;
        if (m_handshake.MakeC2FromS1S2(m_handshakeBuffer) != Handshake::kOk) {
            m_target = 0;
            return;
        }
        m_phase = kSendC2;
        SendHandshake();
        return;
    default: return;
    }
}

void NetConnOut::OnRecvDone(int result, uint32_t)
{
    MarkIo();
    // The finished receive is taken off the count before Step looks at the connection.
    --m_recvsPending;
    if (result != 0) m_target = 0;
    if (Step() != 0) return;
    if (m_phase == kChunks) OnChunkData();
    else HandshakeStep();
    Step();
}

void NetConnOut::OnSendDone(int result, uint32_t bytes)
{
    MarkIo();
    --m_sendsPending;
    if (result != 0) m_target = 0;
    if (Step() != 0) return;
    if (m_phase == kSendC0C1) {
        m_phase = kRecvS0;
        // With nothing received yet, this step issues the first receive, for S0.
        HandshakeStep();
    } else if (m_phase == kSendC2) {
        // C2 has gone: chunks from now on, starting with "connect".
        m_phase = kChunks;
        m_handshakeBuffer.Reset(0);
        SendConnectCommand();
        // Bytes that came in behind S2 are parsed now, and OnChunkData then issues the next
        // receive itself. Otherwise the first chunk receive starts here.
        if (m_recvBuffer.GetReadable() > 0) OnChunkData();
        else Receive(1);
    } else {
        // Only chunk bytes are charged to the outbound rate, since handshake sends take the
        // branches above. The emptied buffer is then filled again by Pump.
        Consume(kOutbound, bytes);
        m_sendBuffer.Reset(1);
        Pump();
    }
    Step();
}

void NetConnOut::SendConnectCommand()
{
    MCommand command(kCommandChannel, 0, 0);
    IRPCResponder* responder = nullptr;
    {
        NWMutexLock lock(m_lock);
        // Without a proof token, swfUrl is 64 random characters and secureId a check value over
        // the same characters. The text has no terminator, so its length is passed along each
        // time.
        if (m_proofToken.empty()) {
            char text[64];
            nw_make_random_id(text, sizeof text);
            m_url.swfUrl.assign(text, sizeof text);
            m_url.secureId = RtmpUrl::CheckValue(text, sizeof text);
        } else {
            m_url.MakeSecureProof(m_proofToken);
        }
        command.SetName("connect");
        // Any nonzero id would do: it makes SendCommandNow enter the request in the table and
        // replace the id with the one it gets there.
        command.SetTransactionId(1);
        command.SetCommandString("app", m_url.app.c_str());
        command.SetCommandString("pyrelVer", m_url.pyrelVer.c_str());
        command.SetCommandString("swfUrl", m_url.swfUrl.c_str());
        command.SetCommandString("tcUrl", m_url.tcUrl.c_str());
        command.SetCommandBool("fpad", m_url.fpad);
        command.SetCommandNumber("capabilities", m_url.capabilities);
        command.SetCommandNumber("audioCodecs", m_url.audioCodecs);
        command.SetCommandNumber("videoCodecs", m_url.videoCodecs);
        command.SetCommandNumber("videoFunction", m_url.videoFunction);
        command.SetCommandNumber("objectEncoding", m_url.objectEncoding);
        command.SetCommandNumber("secureId", m_url.secureId);
        responder = m_responder;
    }
    // Sent after the block above has released m_lock, because SendCommandNow takes it again.
    SendCommandNow(command, responder);
}

void NetConnOut::SendCommandNow(MCommand& command, IRPCResponder* responder)
{
    const char* name = command.Name();
    // A command that expects an answer gets a fresh id, stored with its responder or, when none is
    // given, the connection's. RouteCommand finds the responder again by that id. Replies,
    // "onStatus" and commands with id 0 go out with the id they have.
    if (!IsReply(name) && std::strcmp(name, "onStatus") != 0 && command.TransactionId() != 0) {
        NWMutexLock lock(m_lock);
        command.SetTransactionId(m_transactions.Add(name, responder != nullptr ? responder : m_responder));
    }
    SendMessage(command);
}

void NetConnOut::SendMessage(MBase& message)
{
    m_scratch.Reset();
    // A message that cannot be encoded is dropped alone, while a full queue below ends the
    // connection.
    if (!EncodeMessage(&m_amf, m_scratch, message)) {
        nw_log_error(__FILE__, __LINE__, "RTMP::NetConnOut::SendMessage", "Message of type %u not encoded",
                     message.m_type);
        return;
    }
    if (m_queue.Enqueue(m_scratch.m_header, m_scratch.m_payload) == 0) {
        nw_log_error(__FILE__, __LINE__, "RTMP::NetConnOut::SendMessage", "Send queue full (%llu bytes): closing",
                     static_cast<unsigned long long>(m_queue.GetQueuedBytes()));
        m_target = 0;
        return;
    }
    Pump();
}

// Feeds the socket from the message in progress, then from the queue. Each pass first tries to
// send what m_sendBuffer holds, then refills it from m_current, and takes the next message only
// when that one is drained. It returns when sending is not possible now, a send has been handed
// over or the queue is empty; OnSendDone and the rate event call it again.
void NetConnOut::Pump()
{
    while (m_target == kNoStop && m_phase == kChunks && m_socket != nullptr) {
        if (!CanSend() || SendHeld(m_sendBuffer, m_handshake)) return;
        if (m_current != nullptr && m_current->m_buffer.GetReadable() > 0) {
            m_current->m_buffer.MoveBlocksTo(m_sendBuffer, kMaxBlocksPerSend);
            continue;
        }
        m_queue.Recycle(m_current);
        m_current = nullptr;
        if (m_queue.IsEmpty()) return;
        m_current = m_queue.PopFront();
    }
}

void NetConnOut::OnChunkData()
{
    // Counted before the move, which takes the bytes out of the receive buffer.
    m_control.CountReceived(m_recvBuffer.GetReadable());
    if (!MoveToParser(m_handshake, m_recvBuffer, m_parser.GetBuffer()) || m_parser.Parse() != PacketParser::kOk) {
        m_target = 0;
        return;
    }
    // Handling the parsed data may have asked for the end, in which case no new receive is
    // started.
    if (m_target == kNoStop) Receive(1);
}

int NetConnOut::OnChunk(PHeader& header, const uint8_t* bytes, uint32_t length)
{
    if (header.streamId != 0) {
        // Control messages may come on any message stream.
        if (header.type > 7) {
            if (NetStreamOut* stream = FindStream(header.streamId)) stream->OnChunk(header, bytes, length);
            return m_target == kNoStop ? 0 : 1;
        }
    }
    m_control.OnChunk(header, bytes, length);
    return m_target == kNoStop ? 0 : 1;
}

void NetConnOut::OnMessage(PPacket& packet)
{
    // Shared objects, aggregates, and media outside a client stream are dropped.
    if (packet.m_header.type != 20) return;
    MCommand command(false);
    if (DecodeMessage(&m_amf, command, packet)) RouteCommand(command);
}

void NetConnOut::AbortStreamChunks(uint32_t chunkStreamId)
{
    NWMutexLock lock(m_lock);
    // A chunk stream id does not tell which client stream uses it, so each registered one is
    // asked.
    for (auto& entry : m_streams) entry.second->AbortChunk(chunkStreamId);
}

void NetConnOut::OnStreamEvent(uint16_t type, uint32_t streamId)
{
    if (NetStreamOut* stream = FindStream(streamId)) stream->OnStreamEvent(type);
}

void NetConnOut::OnPingRequest(uint32_t value)
{
    MCtrlUserCtrl pong(MCtrlUserCtrl::kPingResponse, value);
    SendMessage(pong);
}

void NetConnOut::RouteCommand(MCommand& command)
{
    IRPCResponder* responder = nullptr;
    double id = command.TransactionId();
    {
        NWMutexLock lock(m_lock);
        responder = m_responder;
        TransactionTable::Record request;
        // The id arrives as a double, and the range check keeps the conversion to 32 bits defined.
        // A reply without a matching request goes to the connection's responder, as do commands
        // that are not replies.
        if (IsReply(command.Name()) && id >= 1 && id <= 4294967295.0 &&
            m_transactions.Take(static_cast<uint32_t>(id), request))
            responder = request.handler;
    }
    // Called without the lock, so the responder can send commands or remove streams from here.
    if (responder != nullptr) responder->OnCommand(command);
}

void NetConnOut::CancelSends()
{
    // Receives and a connect in progress are cancelled along with the sends.
    if (m_socket != nullptr) m_socket->Cancel(GetTask(), NWSocket::kSends | NWSocket::kRecvs | NWSocket::kConnect);
}

void NetConnOut::Cleanup()
{
    if (m_rateRegistered) Unregister();
    m_manager->RemoveActive(this);
    // Responders are collected first: one may free itself and its streams when told.
    std::vector<IRPCResponder*> responders;
    {
        NWMutexLock lock(m_lock);
        for (auto& entry : m_streams) responders.push_back(entry.second->GetResponder());
        // With the map emptied first, a stream that unregisters while its responder is told finds
        // no entry and changes nothing.
        m_streams.clear();
        responders.push_back(m_responder);
    }
    std::set<IRPCResponder*> told;
    // A responder shared by two streams and the connection is collected three times but told once.
    for (IRPCResponder* responder : responders)
        if (responder != nullptr && told.insert(responder).second) responder->OnConnectionClosed(this);
}

void NetConnOut::_ShutdownCallback(NWTask*, NWIOContext* record)
{
    NetConnOut* self = static_cast<NetConnOut*>(record->m_context);
    record->Free();
    try {
        NWSocket::Release(&self->m_socket);
        self->m_control.Clear();
        self->DropPendingEvents();
    } catch (const std::exception&) {
        nw_log_error(__FILE__, __LINE__, "RTMP::NetConnOut::_ShutdownCallback", "Unexcepted error occurred!");
    }
    // Comes last and also after an exception, since the manager may dispose of the connection
    // here; self is not used afterwards.
    self->m_manager->OnConnectionEnded(self);
}

} // namespace RTMP
