/*
 * Serves one message stream of a client connection: playing live or from a file, publishing and
 * recording. Incoming chunks are assembled into packets that go to OnCommand or OnMedia, and
 * m_mode decides whether media reaches the recorder, the publisher or both. Live packets leave
 * through SendLive, which queues a notifier behind a packet; when it fires, the subscriber is
 * asked for the next one, so delivery follows the pace of the connection. StopActivity brings the
 * stream back to idle before a new play or publish begins. Bind must supply the connection before
 * commands or packets arrive.
 */
#include "NetStream.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "AMFScalars.h"
#include "AMFString.h"
#include "CommandArgs.h"
#include "MCommand.h"
#include "MCtrl.h"
#include "MReply.h"
#include "LiveStreams.h"
#include "MsgQueue.h"
#include "NWMP/NWLogFunctions.h"
#include "PacketParser.h"
#include "Publisher.h"
#include "RecordRoot.h"
#include "StreamChannel.h"
#include "StreamConnection.h"
#include "StreamNameArgs.h"
#include "StreamStatus.h"
#include "Subscriber.h"

using namespace AMFUtils;
using namespace NW;

namespace RTMP {

namespace {

constexpr uint32_t kAudio = 8;
constexpr uint32_t kVideo = 9;
constexpr uint32_t kData = 18;
constexpr uint32_t kSetChunkSize = 1;

// A publisher's chunk size, relayed to its players: what its own connection accepted.
bool ValidChunkSize(uint32_t size) { return size > 0 && size <= PacketParser::kDefaultMaxMessageSize; }

int32_t ToInt32(double value)
{
    // Values out of range and NaN become -2, the start value that tries live first and then a
    // file: 3000000000 gives -2, while 12.9 is cut to 12.
    return value >= -2147483648.0 && value <= 2147483647.0 ? static_cast<int32_t>(value) : -2;
}

bool MakeFolder(const std::string& path)
{
    // A folder that is already there counts as success, so the whole chain can be made again for
    // each recording.
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

bool FileExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

} // namespace

NetStream::NetStream() = default;

NetStream::~NetStream()
{
    Close(true);
    // The subscriber is held by a shared pointer and may outlive this stream, so it must lose its
    // link to it here.
    if (m_subscriber) m_subscriber->Unbind();
}

int NetStream::Bind(StreamConnection* connection, uint32_t streamId)
{
    m_connection = connection;
    m_streamId = streamId;
    return 0;
}

void NetStream::OnChunk(const PHeader& header, const uint8_t* bytes, uint32_t length)
{
    PPacket* packet = m_assembler.Add(header, bytes, length);
    if (packet == nullptr) return;
    switch (packet->m_header.type) {
    case kAudio:
    case kVideo:
    case kData: OnMedia(*packet); break;
    case kSetChunkSize: OnChunkSize(*packet); break;
    case 17:
    case 20: {
        // Type 17 is RTMP's AMF3 command and type 20 the AMF0 one; the flag tells the command
        // which of the two it is.
        MCommand command(packet->m_header.type == 17);
        if (DecodeMessage(packet->m_context, command, *packet)) OnCommand(command);
        break;
    }
    default: break;
    }
    // Every case above leaves by break, not return, because the assembled packet has to be given
    // back here.
    packet->Release();
}

void NetStream::OnCommand(MCommand& command)
{
    switch (command.m_code) {
    case kCmdPlay: Play(command); break;
    case kCmdCloseStream: CloseStream(); break;
    case kCmdPublish: OnPublish(command); break;
    case kCmdSeek: Seek(command); break;
    case kCmdPause:
    case kCmdPauseRaw: Pause(command); break;
    default: break;
    }
    // Replies queued by the handler are pushed out here, once for the whole command.
    m_connection->SendPending();
}

void NetStream::OnMedia(const PPacket& packet)
{
    // Recording comes before publishing: a failed write changes the mode through OnRecordFailed,
    // and the live check below then works with the new mode. Result 25 does not count as a
    // failure, so recording goes on after it.
    if ((m_mode == kRecording || m_mode == kPublishRecord || m_mode == kPublishAppend) && m_recorder) {
        int result = m_recorder->WritePacket(packet);
        if (result != 0 && result != 25) OnRecordFailed(result);
    }
    if (IsLivePublishing())
        m_publisher->OnPacket(packet);
}

void NetStream::OnChunkSize(PPacket& packet)
{
    MCtrlChunkSize message;
    // The size is relayed to players only after this connection has accepted it for its own input.
    if (!DecodeMessage(packet.m_context, message, packet) || !m_connection->SetIncomingChunkSize(message.m_nChunkSize))
        return;
    if (IsLivePublishing())
        m_publisher->OnChunkSize(message.m_nChunkSize);
}

void NetStream::StopActivity(bool closePlayer)
{
    switch (m_mode) {
    case kFilePlayback:
        // A stopped player stays for the next item; the packets it asked for are not wanted.
        if (m_player && closePlayer) m_player->Close();
        else if (m_player) m_player->Stop();
        m_connection->RemoveNotifiers(m_streamId);
        break;
    case kLiveSubscriber:
        if (m_subscriber) m_subscriber->Detach(false);
        // Requests for next packets of this play must not reach the next one.
        m_connection->RemoveNotifiers(m_streamId);
        break;
    case kRecording:
        if (m_recorder) m_recorder->Close();
        break;
    case kPublishRecord:
    case kPublishAppend:
        if (m_recorder) m_recorder->Close();
        if (m_publisher) m_publisher->Unpublish();
        break;
    case kLivePublisher:
        if (m_publisher) m_publisher->Unpublish();
        break;
    default: break;
    }
    // A subscriber waiting for a publisher leaves the waiting list as well.
    if (m_subscriber) m_subscriber->Detach(false);
    m_mode = kIdle;
    // Callers that still need the name for a status, such as CloseStream and Delete, copy it
    // before they come here.
    m_publishedName.clear();
    SetTicked(false);
}

void NetStream::SetTicked(bool ticked)
{
    // The connection is told of changes as +1 or -1. StopActivity clears the flag on each call, so
    // without this test two stops in a row would subtract twice.
    if (ticked == m_ticked) return;
    m_ticked = ticked;
    m_connection->AddTickedStream(ticked ? 1 : -1);
}

void NetStream::OnTick()
{
    if (IsLivePublishing())
        m_publisher->WakeWaiting();
}

void NetStream::Close(bool final)
{
    StopActivity(final);
    // An idle player too holds the connection's task until it is closed.
    if (final && m_player) m_player->Close();
}

void NetStream::CloseStream()
{
    const std::string published = m_publishedName;
    StopActivity(true);
    SendUnpublished(published);
}

void NetStream::Delete()
{
    const std::string published = m_publishedName;
    // Unlike StopActivity alone, a final close also closes a player that an earlier stop left
    // idle.
    Close(true);
    SendUnpublished(published);
}

// What a client that stops publishing waits for on the stream itself, as other servers send it.
void NetStream::SendUnpublished(const std::string& name)
{
    if (name.empty()) return;
    SendStatus(kUnpublishSuccess, (name + " is now unpublished.").c_str());
}

void NetStream::SendStatus(uint32_t statusType, const char* description)
{
    MRStream status(statusType);
    if (description != nullptr) status.SetArgumentString("description", description);
    if (statusType == kPublishStart) status.SetArgumentString("clientid", m_connection->GetClientId());
    WriteMessage(status);
}

void NetStream::SendUserControl(uint16_t event)
{
    MCtrlUserCtrl control(event, m_streamId);
    m_connection->SendMessage(control);
}

void NetStream::Play(MCommand& command)
{
    const std::string* name = StringAt(command, 3);
    double number = 0;
    // A missing start counts as -2 and a missing duration as -1.
    int32_t start = NumberAt(command, 4, number) ? ToInt32(number) : -2;
    int32_t duration = NumberAt(command, 5, number) ? ToInt32(number) : -1;
    int reset = 0;
    // Clients may send reset as a number or a boolean: true counts as 1 and replaces the list,
    // while a missing value leaves 0 and adds to it.
    if (const AMFVar* value = command.ValueAt(6)) {
        if (value->TypeId() == kAMFNumber) reset = static_cast<int>(static_cast<const AMFNumber*>(value)->Value());
        else if (value->TypeId() == kAMFBool) reset = static_cast<const AMFBool*>(value)->m_value ? 1 : 0;
    }
    if (!m_playList) m_playList = std::make_unique<PlayList>();
    // Names are UTF-8 throughout: both reset values take the name as it came.
    switch (reset) {
    case 0:
    case 1:
        if (name == nullptr) {
            SendStatus(kPlayStreamNotFound, nullptr);
            return;
        }
        if (reset == 1) m_playList->Clear();
        m_playList->Add(name->c_str(), start, duration);
        if (PlayCurrentItem() != 0) SendStatus(kPlayStreamNotFound, nullptr);
        break;
    // Reset 3 empties the list and does nothing else: what is playing goes on, and no status is
    // sent.
    case 3: m_playList->Clear(); break;
    default: break;
    }
}

int NetStream::PlayCurrentItem()
{
    PlayItem* item = m_playList ? m_playList->Current() : nullptr;
    if (item == nullptr) return 34;
    if (!IsStreamName(item->name.Name())) return 38;
    std::string name = MapStreamFileName(item->name.Name());
    // A paused file play resumes on a new "play", whatever it names.
    if (m_mode == kFilePlayback && m_player && m_player->GetPlayState() == FLVUtils::FLVPlayer::kPaused)
        return m_player->Play(nullptr, nullptr, item->start, item->duration);
    // This must follow the resume check above, since stopping would end the paused play that the
    // check wants to continue.
    StopActivity();
    int result = 0;
    // The start value picks the source: -1 is live only, 0 or more is a file only, and anything
    // lower, such as the default -2, takes a live stream if there is one, then a file, and waits
    // for a publisher only when the file result is 38.
    if (item->start == -1) {
        result = LiveStreamExists(name.c_str()) ? SubscribeLive(name, false) : 38;
    } else if (item->start >= 0) {
        result = StartFilePlayback(name);
    } else if (LiveStreamExists(name.c_str())) {
        result = SubscribeLive(name, false);
    } else {
        result = StartFilePlayback(name);
        if (result == 38) result = SubscribeLive(name, true);
    }
    if (result == 0) m_connection->SetStreamInfo(m_streamId, item->name.Name());
    return result;
}

int NetStream::SubscribeLive(const std::string& name, bool wait)
{
    if (!m_subscriber) {
        m_subscriber = std::make_shared<Subscriber>();
    } else {
        m_subscriber->Detach(false);
    }
    m_subscriber->Bind(this);
    // Cleared for each subscription, so that its first audio and first video message again carry
    // an absolute timestamp.
    m_firstAudioSent = m_firstVideoSent = false;
    int result = m_subscriber->Subscribe(name.c_str(), wait);
    // A waiting subscriber stays in mode 1: its packets come once the name is published.
    if (result == 0 || wait) m_mode = kLiveSubscriber;
    if (result == 0) OnPlayStart(true);
    return result;
}

void NetStream::OnPlayStart(bool live)
{
    if (!live) {
        OnFilePlayStart();
        return;
    }
    // The message is handed over before the outgoing size changes, because the client goes on
    // reading at the old size until it has this message.
    MCtrlChunkSize chunkSize(kPlayChunkSize);
    m_connection->SendMessage(chunkSize);
    m_connection->SetOutgoingChunkSize(kPlayChunkSize);
    SendUserControl(MCtrlUserCtrl::kStreamBegin);
    SendStatus(kPlayReset, nullptr);
    SendStatus(kPlayStart, nullptr);
    m_subscriber->SendHeaders();
    // An empty audio message at time 0 starts the client's clock.
    PHeader header;
    header.type = kAudio;
    header.flags = PHeader::kAbsoluteTimestamp;
    NWBuffer empty;
    WritePacket(header, empty);
    // Delivery starts after the statuses, the headers and the clock message are queued, so no live
    // packet gets ahead of them.
    m_subscriber->StartDelivery();
    m_connection->SendPending();
}

void NetStream::OnStop()
{
    SendStatus(kPlayStop, nullptr);
    m_connection->SendPending();
}

void NetStream::SendPacket(const PPacket& packet, uint32_t source, uint32_t position, uint32_t kind)
{
    if (source == kFromFile) {
        SendFilePacket(packet);
        return;
    }
    if (source == kFromPublisher) SendLive(packet, nullptr, position, kind);
}

void NetStream::SendShared(const SharedPacket& packet, uint32_t position, uint32_t kind)
{
    SendLive(packet.packet, &packet, position, kind);
}

void NetStream::SendLive(const PPacket& packet, const SharedPacket* shared, uint32_t position, uint32_t kind)
{
    // The header is copied because the packet may be shared with other players; the flag and
    // channel changes below must stay with this one.
    PHeader header = packet.m_header;
    uint32_t type = header.type;
    if (type == kSetChunkSize) {
        uint8_t size[4] = {};
        const_cast<NWBuffer&>(packet.m_payload).Peek(size, 4);
        // The size is big-endian: bytes 00 00 10 00 give 4096. Zero and sizes above the parser's
        // default message limit are dropped.
        uint32_t value = uint32_t(size[0]) << 24 | uint32_t(size[1]) << 16 | uint32_t(size[2]) << 8 | size[3];
        if (!ValidChunkSize(value)) return;
        // Sent at the old size: the client switches when it reads it.
        MCtrlChunkSize message(value);
        m_connection->SendMessage(message);
        m_connection->SetOutgoingChunkSize(value);
        m_connection->SendPending();
        return;
    }
    if (type == kAudio || type == kVideo) {
        // Timestamps are absolute; the first audio and the first video message get a full header.
        bool& first = type == kAudio ? m_firstAudioSent : m_firstVideoSent;
        if (!first) header.flags |= PHeader::kAbsoluteTimestamp;
        first = true;
    } else if (type != kData) {
        return;
    }
    // Channel 0 makes WritePacket choose a channel for this stream in place of the one the
    // publisher used.
    header.channel = 0;
    WritePacket(header, const_cast<NWBuffer&>(packet.m_payload), shared);
    // Packets without a position are part of a batch or of the play start: the batch's last
    // packet, or the start, sends them all at once.
    if (position == kNoPosition) return;
    // Queued behind the packet, the notifier calls _OnPacketSent with this position and kind, and
    // the subscriber goes on from there. It holds a bare pointer to the stream and a position of
    // this play, so StopActivity has to remove it when the play ends.
    Notifier notifier;
    notifier.Set(Notifier::kCallback, m_streamId, _OnPacketSent, position, kind);
    notifier.m_stream = this;
    m_connection->QueueNotifier(notifier);
    m_connection->SendPending();
}

void NetStream::_OnPacketSent(Notifier& notifier)
{
    auto* stream = static_cast<NetStream*>(notifier.m_stream);
    // The mode is read when the notifier fires, not when it was queued, so a stream that has since
    // gone idle delivers nothing.
    if (stream->m_mode == kLiveSubscriber && stream->m_subscriber)
        stream->m_subscriber->DeliverNext(notifier.m_value1, notifier.m_value2);
    else if (stream->m_mode == kFilePlayback && stream->m_player)
        stream->m_player->Advance();
}

void NetStream::PostDelivery(uint32_t position, uint32_t kind)
{
    // The event carries the stream id and plain numbers rather than a pointer to this stream.
    m_connection->PostStreamEvent(StreamConnection::kEvLiveDelivery, m_streamId, position, static_cast<uint8_t>(kind));
}

void NetStream::DeliverFrom(uint32_t position, uint32_t kind)
{
    if (kind == kSetChunkSize) {
        // The publisher's chunk size, relayed: the position carries the size.
        PPacket packet;
        packet.m_header.type = kSetChunkSize;
        // The size is rebuilt as the four big-endian bytes that SendLive reads back: 4096 becomes
        // 00 00 10 00.
        uint8_t size[4] = {uint8_t(position >> 24), uint8_t(position >> 16), uint8_t(position >> 8), uint8_t(position)};
        packet.m_payload.Write(size, 4);
        if (m_mode == kLiveSubscriber) SendPacket(packet, kFromPublisher, kNoPosition, kind);
        return;
    }
    if (m_mode == kLiveSubscriber && m_subscriber) m_subscriber->DeliverFrom(position, kind);
}

void NetStream::PostStop()
{
    m_connection->PostStreamEvent(StreamConnection::kEvPlayStop, m_streamId, 0, 0);
}

void NetStream::WritePacket(const PHeader& header, NWBuffer& payload, const SharedPacket* shared)
{
    PHeader out = header;
    out.streamId = m_streamId;
    // The length is taken from the payload actually sent, so a copied header cannot disagree with
    // it.
    out.length = payload.GetReadable();
    if (out.channel == 0) out.channel = StreamChannel(out.type, m_streamId);
    m_connection->QueuePacket(out, payload, shared);
}

void NetStream::WriteMessage(MBase& message)
{
    message.m_streamId = m_streamId;
    // A channel already set on the message is kept. Otherwise media, data and aggregates (22)
    // share 5, shared objects (19) use 6, commands (20) use 3, and the rest go on 2, RTMP's
    // channel for protocol control.
    if (message.m_channel == 0) {
        switch (message.m_type) {
        case kAudio:
        case kVideo:
        case kData:
        case 22: message.m_channel = 5; break;
        case 19: message.m_channel = 6; break;
        case 20: message.m_channel = 3; break;
        default: message.m_channel = 2; break;
        }
    }
    m_connection->SendMessage(message);
}

void NetStream::OnPublish(MCommand& command)
{
    std::string name;
    if (Publish(command, name) != 0) {
        SendStatus(kPublishBadName, nullptr);
        return;
    }
    m_connection->SetStreamInfo(m_streamId, name.c_str());
    // Stored after Publish has returned, because Publish runs StopActivity, which clears this
    // field.
    m_publishedName = name;
    SendUserControl(MCtrlUserCtrl::kStreamBegin);
    char description[1100];
    // A very long name is cut to fit: at most 1099 bytes are written, plus the terminator.
    std::snprintf(description, sizeof description, "%s is now published.", name.c_str());
    SendStatus(kPublishStart, description);
}

int NetStream::Publish(MCommand& command, std::string& name)
{
    const std::string* text = StringAt(command, 3);
    if (text == nullptr) return 34;
    StreamNameArgs args;
    args.Set(text->c_str());
    name = args.Name();
    // A missing or unacceptable name is refused before StopActivity, so a bad request leaves the
    // current activity running.
    if (!IsStreamName(name)) return 34;
    std::string mapped = MapStreamFileName(args.Name());
    int mode = -1;
    // A "mode" argument inside the stream name can stand in for the type. Text that is not a
    // number gives 0, which matches no mode below.
    if (const char* value = args.Lookup("mode", 0)) mode = std::atoi(value);
    const std::string* type = StringAt(command, 4);
    auto is = [&](const char* typeText, int typeMode) {
        return (type != nullptr && *type == typeText) || mode == typeMode;
    };
    // Running activity ends before the checks for a live stream, so this stream's own earlier
    // publish of the same name is withdrawn first.
    StopActivity();
    int result = 0;
    if (is("live&record", 4) || is("live&append", 5)) {
        // When type and mode disagree, recording anew wins: "live&append" together with mode=4
        // gives append = false.
        bool append = !is("live&record", 4);
        if (LiveStreamExists(mapped.c_str())) return 39;
        result = StartLivePublish(mapped);
        if (result != 0) return result;
        result = OpenRecordFile(mapped, append);
        if (result != 0) {
            // StartLivePublish has already published the name, set the mode and turned the tick
            // on; all three are undone when the file cannot be opened.
            m_publisher->Unpublish();
            m_mode = kIdle;
            SetTicked(false);
            return result;
        }
        m_mode = append ? kPublishAppend : kPublishRecord;
    } else if (is("record", 1) || is("append", 2)) {
        result = OpenRecordFile(mapped, !is("record", 1));
        if (result != 0) return result;
        m_mode = kRecording;
    } else {
        // "live", and any other or missing type: live is what every encoder that sends one
        // means, and a publish that starts nothing must not answer success.
        if (LiveStreamExists(mapped.c_str())) return 39;
        result = StartLivePublish(mapped);
        if (result != 0) return result;
    }
    return 0;
}

int NetStream::StartLivePublish(const std::string& name)
{
    if (m_publisher) m_publisher->Unpublish();
    else m_publisher = std::make_unique<Publisher>();
    m_publisher->SetName(name.c_str(), this);
    // Here 0 means failure, unlike the result codes used elsewhere in this class.
    if (m_publisher->Publish() == 0) {
        m_publisher.reset();
        return 25;
    }
    m_mode = kLivePublisher;
    SetTicked(true);
    return 0;
}

int NetStream::OpenRecordFile(const std::string& name, bool append)
{
    // Both names come from the client: each must stay one entry of its folder.
    std::string app = m_connection->GetAppName();
    if (!IsSinglePathSegment(app) || !IsSinglePathSegment(name)) return 34;
    std::string folder = RecordRoot() + "Apps/";
    // mkdir makes one level at a time, so each parent has to come before its child.
    if (!MakeFolder(folder) || !MakeFolder(folder + app) || !MakeFolder(folder + app + "/streams")) return 34;
    std::string path = folder + app + "/streams/" + name;
    // A plain record refuses a file that already exists with 39; append skips this test and goes
    // on to open it.
    if (!append && FileExists(path)) return 39;
    if (!m_recorder) m_recorder = std::make_unique<FLVRecorder>();
    else m_recorder->Close();
    m_recorder->SetFailureCallback(_OnRecordFailed, this);
    int result = m_recorder->Open(m_connection->GetConnectionTask(), path.c_str(), append);
    if (result != 0) {
        // Dropping the recorder leaves OnMedia nothing to write to after a failed open.
        m_recorder.reset();
        return result;
    }
    // After StartLivePublish the mode is kLivePublisher and stays so here; Publish then sets the
    // combined mode itself.
    if (m_mode == kIdle) m_mode = kRecording;
    return 0;
}

void NetStream::_OnRecordFailed(void* stream, int code) { static_cast<NetStream*>(stream)->OnRecordFailed(code); }

void NetStream::OnRecordFailed(int code)
{
    nw_log_error(__FILE__, __LINE__, "RTMP::NetStream::OnRecordFailed", "Recording of stream %u ended (%d)",
                 m_streamId, code);
    SendStatus(kRecordFailed, nullptr);
    // Losing the file ends a pure recording, but a stream that is also live goes on as a plain
    // publisher, so its players keep receiving.
    if (m_mode == kRecording) m_mode = kIdle;
    else if (m_mode == kPublishRecord || m_mode == kPublishAppend) m_mode = kLivePublisher;
    // A failure can be reported outside a command, where no later step would push the status out.
    m_connection->SendPending();
}

} // namespace RTMP
