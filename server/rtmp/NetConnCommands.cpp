// The connection commands of a server connection (message stream 0) and the connection's side
// of its net streams and server modules.
#include <strings.h>

#include <cstring>

#include "AdminAccess.h"
#include "ClientLogRate.h"
#include "CommandArgs.h"
#include "AMFScalars.h"
#include "AMFString.h"
#include "MCtrl.h"
#include "MReply.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWSockAddr.h"
#include "NetConn.h"
#include "NetConnMgr.h"
#include "FLVIndex.h"
#include "LiveStreams.h"
#include "NetStream.h"
#include "StreamNameArgs.h"

using namespace AMFUtils;
using namespace NW;

namespace RTMP {

namespace {

void FreeModuleMessage(NWEvent* event) { delete static_cast<MCommand*>(event->message); }

// The notifier's stream pointer carries the module's handler here, as OnStreamEvent set it.
void NotifyModule(Notifier& notifier)
{
    if (auto* handler = static_cast<CEHandler*>(notifier.m_stream)) handler->NotifySent(1);
}

} // namespace

// Handlers only queue their replies; the one SendPending at the end sends them. While a receive is
// being parsed even that call is held back, and OnChunkData sends for all its commands together.
// Unknown codes are ignored.
void NetConn::OnCommand(MCommand& command)
{
    switch (command.m_code) {
    case kCmdConnect: OnConnect(command); break;
    case kCmdCall: OnCall(command); break;
    case kCmdCreateStream: OnCreateStream(command); break;
    case kCmdClose: Close(); return;
    case kCmdDeleteStream: OnDeleteStream(command); break;
    case kCmdReleaseStream: OnReleaseStream(command); break;
    case kCmdFCPublish: OnFCPublish(command); break;
    case kCmdFCUnpublish: OnFCUnpublish(command); break;
    case kCmdAdminSvr: OnAdminSvr(command); break;
    default: return;
    }
    SendPending();
}

// The reply goes out on the channel and stream of the request. The actual close happens in
// SendPending, when it finds the queue empty.
void NetConn::RefuseConnect(MCommand& command, uint32_t replyType)
{
    MRConnect reply(replyType, command.m_channel, 0);
    reply.m_streamId = command.m_streamId;
    SendMessage(reply);
    // Closed once the refusal has gone out, so that the client learns why.
    m_closeWhenSent = true;
}

bool NetConn::AdminSvrAdmitted()
{
    NWSockAddr peer{};
    // Without a socket or a readable peer address the peer counts as not local, leaving the
    // decision to the token.
    bool loopback = m_socket != nullptr && m_socket->GetPeerAddress(&peer) == 0 && IsLoopback(peer);
    // The qualifier is needed: inside the class the plain name would find this method and not the
    // free function.
    return RTMP::AdminSvrAdmitted(m_app.GetQueryArg("admintoken", 0), loopback);
}

// Checks run from general to specific, and each refusal returns before m_connected is set: the
// connect object, the admission hook, the administration module's own rule, then whether the
// application exists. A name is accepted if a module handles it or if it is one of three built-in
// names, compared without regard to case.
void NetConn::OnConnect(MCommand& command)
{
    const AMFVar* object = command.CommandObject();
    if (object == nullptr) {
        Close();
        return;
    }
    // A repeated connect starts from nothing: the old application, connected state and module go
    // first, so a refused second connect does not keep the rights of the first.
    m_app = RtmpUrl();
    m_connected = false;
    CmdExecutor::ReleaseHandler(&m_module);
    if (!m_app.ReadConnectObject(object)) {
        RefuseConnect(command, MRConnect::kFailed);
        return;
    }
    if (ConnectAdmission admit = m_manager->GetConnectAdmission(); admit != nullptr && !admit(m_app)) {
        static ClientLogRate rate("RTMP::NetConn::OnConnect");
        if (rate.Admit())
            nw_log_warning(__FILE__, __LINE__, "RTMP::NetConn::OnConnect",
                           "Connect to \"%s\" refused to client %s: no valid media-access token", m_app.app.c_str(),
                           m_clientId);
        RefuseConnect(command, MRConnect::kRejected);
        return;
    }
    if (m_app.app == "AdminSvr" && !AdminSvrAdmitted()) {
        nw_log_warning(__FILE__, __LINE__, "RTMP::NetConn::OnConnect", "AdminSvr refused to client %s", m_clientId);
        RefuseConnect(command, MRConnect::kRejected);
        return;
    }
    m_module = CmdExecutor::CreateHandler(this, m_app.app.c_str());
    const char* app = m_app.app.c_str();
    if (m_module == nullptr && strcasecmp(app, "live") != 0 && strcasecmp(app, "vod") != 0 &&
        strcasecmp(app, "anyapp") != 0) {
        RefuseConnect(command, MRConnect::kInvalidApp);
        return;
    }
    m_connected = true;
    SetAppName(app);
    SetUserData(m_app.GetQueryArg("udata", 0));
    // The window, bandwidth and stream-begin messages are queued ahead of the result, so the
    // client has these settings when it learns that the connect succeeded.
    MCtrlSetWndSize window(GetWindowAckSize());
    SendMessage(window);
    MCtrlSetBandWidth bandwidth(GetWindowAckSize(), MCtrlSetBandWidth::kDynamic);
    SendMessage(bandwidth);
    MCtrlUserCtrl begin(MCtrlUserCtrl::kStreamBegin, 0);
    SendMessage(begin);
    MRConnect reply(MRConnect::kSuccess, command.m_channel, m_app.objectEncoding);
    reply.m_streamId = command.m_streamId;
    SendMessage(reply);
}

// Carries the request's transaction id, by which the client matches the error to its call.
void NetConn::ReplyError(MCommand& command, const char* code)
{
    MRCall reply("_error", command.m_channel, command.TransactionId());
    reply.m_streamId = command.m_streamId;
    reply.SetArgumentString("level", "error");
    reply.SetArgumentString("code", code);
    SendMessage(reply);
}

// Answers getStreamLength itself, before any module sees it, and passes other calls to the module.
// Without a module an unknown call closes the connection.
void NetConn::OnCall(MCommand& command)
{
    if (std::strcmp(command.Name(), "getStreamLength") == 0) {
        const std::string* name = StringAt(command, 3);
        if (name == nullptr) return;
        std::string mapped = MapStreamFileName(name->c_str());
        std::string path;
        // A name that does not resolve to a path gives -1, like a file without a known length, and
        // the lookup goes on to live streams. A recorded file therefore wins over a live stream of
        // the same name, and a live one is answered with -1 as its length.
        int64_t length = ResolveMediaPath(mapped.c_str(), path) ? FLVUtils::GetStreamLength(path.c_str()) : -1;
        if (length >= 0) {
            MRCall reply("_result", command.m_channel, command.TransactionId());
            reply.m_streamId = command.m_streamId;
            // Seconds in hundredths, after a null command object.
            reply.SetArgumentToNumber(double(length / 10) / 100);
            SendMessage(reply);
        } else if (LiveStreamExists(mapped.c_str())) {
            MRCall reply("_result", command.m_channel, command.TransactionId());
            reply.m_streamId = command.m_streamId;
            // After a null command object, where clients read call results.
            reply.SetArgumentToNumber(-1);
            SendMessage(reply);
        } else {
            MRCall reply("onStatus", command.m_channel, command.TransactionId());
            reply.m_streamId = command.m_streamId;
            reply.SetArgumentString("level", "error");
            reply.SetArgumentString("code", "NetStream.Play.StreamNotFound");
            SendMessage(reply);
        }
        return;
    }
    if (m_module != nullptr) {
        m_module->Call(command);
        return;
    }
    // Live players announce their play as publishers do; closing on it would end every
    // rtmpdump or Flash live play before it starts.
    if (std::strcmp(command.Name(), "FCSubscribe") == 0 || std::strcmp(command.Name(), "FCUnsubscribe") == 0) return;
    Close();
}

// Ids count up from 1 and are not reused after a deleteStream, so late chunks or events for an old
// stream do not reach a new one. A refused request uses up an id as well. Stream 0 is the
// connection itself.
void NetConn::OnCreateStream(MCommand& command)
{
    uint32_t id = m_nextStreamId++;
    if (m_streams.size() >= kMaxStreams) {
        ReplyError(command, "NetStream.CreateStream.Failed");
        return;
    }
    auto stream = std::make_unique<NetStream>();
    stream->Bind(this, id);
    m_streams[id] = std::move(stream);
    MRCall reply("_result", command.m_channel, command.TransactionId());
    reply.m_streamId = command.m_streamId;
    // The command object stays null: clients read the stream id as the value after a null.
    reply.SetArgumentToNumber(id);
    SendMessage(reply);
}

void NetConn::OnDeleteStream(MCommand& command)
{
    double id = 0;
    // Value 3 is the first argument, after the command's name, transaction id and command object.
    // The range is tested before the cast, because converting a double beyond 32 bits is
    // undefined.
    if (!NumberAt(command, 3, id) || id < 0 || id > 4294967295.0) return;
    auto it = m_streams.find(static_cast<uint32_t>(id));
    if (it == m_streams.end()) return;
    // The slot is free again; nothing queued may call back into the stream.
    it->second->Delete();
    // Has to come before the erase: queued notifiers may hold a pointer to the stream, and the
    // iterator supplies the id.
    RemoveNotifiers(it->first);
    m_streams.erase(it);
}

// Only acknowledges the request: a name must be given, but no stream is looked up or changed.
void NetConn::OnReleaseStream(MCommand& command)
{
    if (StringAt(command, 3) == nullptr) {
        ReplyError(command, "NetStream.releaseStream.Failed");
        return;
    }
    MRCall reply("_result", command.m_channel, command.TransactionId());
    reply.m_streamId = command.m_streamId;
    reply.ValueOfKind(3, kAMFNull);
    SendMessage(reply);
}

// Sent with transaction id 0 because it is a notice and not the answer to a call; ReplyResult
// gives that answer separately.
void NetConn::SendFCNotice(MCommand& command, const char* name, const char* code, const std::string& streamName)
{
    MRCall notice(name, command.m_channel, 0);
    notice.m_streamId = command.m_streamId;
    notice.SetArgumentString("code", code);
    notice.SetArgumentString("description", streamName.c_str());
    SendMessage(notice);
}

void NetConn::ReplyResult(MCommand& command)
{
    MRCall reply("_result", command.m_channel, command.TransactionId());
    reply.m_streamId = command.m_streamId;
    SendMessage(reply);
}

// Changes no stream state. The client gets the notice first and then the result of its call.
void NetConn::OnFCPublish(MCommand& command)
{
    const std::string* name = StringAt(command, 3);
    if (name == nullptr) {
        ReplyError(command, "NetStream.FCPublish.Failed");
        return;
    }
    SendFCNotice(command, "onFCPublish", "NetStream.Publish.Start", *name);
    ReplyResult(command);
}

// Sends three messages in order: the onFCUnpublish notice, an onStatus with a readable
// description, and the result of the call. For a stream "cam" the description reads "cam is now
// unpublished."
void NetConn::OnFCUnpublish(MCommand& command)
{
    const std::string* name = StringAt(command, 3);
    if (name == nullptr) {
        ReplyError(command, "NetStream.FCUnpublish.Failed");
        return;
    }
    SendFCNotice(command, "onFCUnpublish", "NetStream.Unpublish.Success", *name);
    std::string description = *name + " is now unpublished.";
    MRCall status("onStatus", command.m_channel, 0);
    status.m_streamId = command.m_streamId;
    status.SetArgumentString("level", "status");
    status.SetArgumentString("code", "NetStream.Unpublish.Success");
    status.SetArgumentString("description", description.c_str());
    SendMessage(status);
    ReplyResult(command);
}

void NetConn::OnAdminSvr(MCommand& command)
{
    // Only an admitted connection to the administration module may change server settings.
    if (!m_connected || m_app.app != "AdminSvr" || command.ValueCount() != 5) return;
    double mode = 0;
    double value = 0;
    if (!NumberAt(command, 3, mode)) return;
    // Fractions are cut by the cast below, so 250.9 sets 250. A missing, negative or too large
    // value makes modes 1 and 2 do nothing; mode 0 sets the limit to 0 and ignores the value,
    // though five values must still be present.
    bool hasValue = NumberAt(command, 4, value) && value >= 0 && value <= 4294967295.0;
    if (mode == 0) m_manager->SetConnectionLimit(0);
    else if (mode == 1 && hasValue) m_manager->SetConnectionLimit(static_cast<uint32_t>(value));
    else if (mode == 2 && hasValue) m_manager->SetRealRtmpTimeout(static_cast<uint32_t>(value));
}

// The map keeps ownership: the pointer is good only until the stream is erased, so callers look it
// up anew for each chunk or event.
NetStream* NetConn::FindStream(uint32_t streamId)
{
    auto it = m_streams.find(streamId);
    return it == m_streams.end() ? nullptr : it->second.get();
}

void NetConn::CloseStreams()
{
    for (auto& entry : m_streams) entry.second->Close(true);
}

void NetConn::OnStreamEvent(uint32_t type, NWEvent* event)
{
    if (type == kEvModuleMessage) {
        auto* message = static_cast<MCommand*>(event->message);
        if (message == nullptr) return;
        SendMessage(*message);
        // With a flag of 0 the module wants to hear when its message has gone. The notifier is
        // queued right behind the message, so SendPending fires it only after the batch holding
        // that message has completed.
        if (event->value == 0 && m_module != nullptr) {
            Notifier notifier;
            notifier.Set(Notifier::kCallback, 0, NotifyModule, 0, 0);
            notifier.m_stream = m_module;
            QueueNotifier(notifier);
        }
        SendPending();
        return;
    }
    // The pointer field holds a stream id and not an address. An event that arrives after its
    // stream was deleted finds nothing and is dropped, where a stored pointer would dangle.
    NetStream* stream = FindStream(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event->message)));
    if (stream == nullptr) return;
    if (type == kEvLiveDelivery) stream->DeliverFrom(event->value, event->userData[0]);
    else if (type == kEvPlayStop) stream->OnStop();
    else if (type == kEvIndexReady) stream->StartIndexedPlay();
}

void NetConn::QueueNotifier(const Notifier& notifier) { m_queue.PushNotifier(notifier); }

void NetConn::RemoveNotifiers(uint32_t streamId) { m_queue.RemoveNotifiers(streamId); }

// Applies to messages queued from now on: those already in the queue are finished chunks and keep
// the size they were cut to.
void NetConn::SetOutgoingChunkSize(uint32_t size) { m_queue.SetChunkSize(size); }

// Packs the id into the message pointer and the kind into the first user byte, as OnStreamEvent
// unpacks them. Nothing is allocated, so the event must not be given a function that frees its
// message.
void NetConn::PostStreamEvent(uint32_t type, uint32_t streamId, uint32_t value, uint8_t kind)
{
    NWEvent event;
    event.type = type << 16;
    event.message = reinterpret_cast<void*>(uintptr_t(streamId));
    event.value = value;
    event.userData[0] = kind;
    Post(event);
}

// The clone belongs to the event once posted, and FreeModuleMessage deletes it; after a failed
// post it is deleted here. The flag travels as the event's value.
void NetConn::PostModuleMessage(const MCommand& reply, uint32_t flag)
{
    MCommand* copy = reply.Clone();
    if (PostEvent(kEvModuleMessage << 16, copy, flag, 0, FreeModuleMessage) != 0) delete copy;
}

} // namespace RTMP
