#pragma once
// One accepted RTMP connection: the server side of the handshake, chunk parsing and message
// assembly, protocol control messages, acknowledgements and pings, the outgoing chunk queue sent
// under the outbound rate limit, the statistics record, and the orderly close. Every event and
// socket completion of a connection runs on its own task, one at a time.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWEventFactory.h"
#include "NWMP/NWRateLimiterObject.h"
#include "NWMP/NWSocket.h"

#include "AMFContext.h"
#include "CmdExecutor.h"
#include "NWMP/NWConnection.h"
#include "Handshake.h"
#include "MsgQueue.h"
#include "PPacket.h"
#include "PacketParser.h"
#include "ProtocolControl.h"
#include "RtmpUrl.h"
#include "SharedObject.h"
#include "StreamConnection.h"

namespace NW {
class NWConnStatsRecord;
class NWRateScheduler;
class NWTaskMgr;
} // namespace NW

namespace RTMP {

class MBase;
class MCommand;
class NetConnMgr;
class NetStream;

class NetConn : public NW::NWConnection,
                public IChunkHandler,
                public ProtocolControl::Owner,
                public StreamConnection,
                public ISOHandler,
                public ICEHandler {
public:
    enum Event : uint32_t {
        kEvStart = 1,
        kEvClose = 3,
        kEvPing = 4,
        kEvSend = 5,
        kEvPlaybackTick = 6,
        kEvLiveDelivery = 7,
        kEvPlayStop = 8,
        kEvIndexReady = 9,
        kEvSOMessage = 10,
        kEvModuleMessage = 11,
        kEvNone = 13,
    };
    static constexpr uint32_t kDefaultWindowAckSize = 2500000;
    static constexpr uint32_t kClientIdLength = 8;
    // Streams open at once on one connection; "deleteStream" frees a slot.
    static constexpr size_t kMaxStreams = 64;

    explicit NetConn(NetConnMgr* manager);
    ~NetConn() override;

    int Init(NW::NWTaskMgr* tasks, NetConnMgr* manager, NW::NWRateScheduler* scheduler, NW::NWSocket* socket);
    using NWConnection::Close;

    void SendMessage(MBase& message) override;
    void QueuePacket(const PHeader& header, NW::NWBuffer& payload, const SharedPacket* shared) override;
    void SendPending() override;

    // Net streams' side of the connection.
    void QueueNotifier(const Notifier& notifier) override;
    void RemoveNotifiers(uint32_t streamId) override;
    void SetOutgoingChunkSize(uint32_t size) override;
    bool SetIncomingChunkSize(uint32_t size) override;
    const char* GetAppName() const override { return m_app.app.c_str(); }
    NW::NWTask* GetConnectionTask() override { return GetTask(); }
    void PostStreamEvent(uint32_t type, uint32_t streamId, uint32_t value, uint8_t kind) override;
    // Server modules' side.
    void PostModuleMessage(const MCommand& reply, uint32_t flag) override;
    // Shared objects' side.
    void PostSOMessage(const MSharedObject& message) override;

    // Chunk delivery from the parser.
    int OnChunk(PHeader& header, const uint8_t* bytes, uint32_t length) override;

    bool ResolveMediaPath(const char* name, std::string& path) override;
    void EndOutboundPause() override;
    void AddTickedStream(int delta) override;

    // Statistics setters; nothing happens while the connection has no record.
    void SetClientId(const char* id);
    void SetAppName(const char* name);
    // The connect's "udata" under "udata"; null does nothing.
    void SetUserData(const char* userData);
    // The stream's name under its id in the value table "streamInfo".
    void SetStreamInfo(uint32_t streamId, const char* name) override;
    void FillStatsAddresses();

    // Manager side: read on the manager's task under its lock.
    const char* GetClientId() const override { return m_clientId; }
    uint32_t GetLastPingTime() const { return m_lastPingTime.load(std::memory_order_relaxed); }
    void PostClose() override { PostEvent(kEvClose << 16, nullptr, 0, 0, nullptr); }
    uint32_t GetWaitingStreams() const { return m_waitingStreams.load(std::memory_order_relaxed); }
    void SetState(int32_t state) { m_state = state; }
    void SetStatsRecord(NW::NWConnStatsRecord* record) { m_stats = record; }
    NW::NWConnStatsRecord*& StatsRecord() { return m_stats; }

    uint64_t GetBytesReceived() const { return m_control.GetBytesReceived(); }
    uint32_t GetWindowAckSize() const { return m_control.GetWindowAckSize(); }

protected:
    bool _EventProc(NW::NWEvent* event) override;
    // The rate scheduler's wake-up: the send loop continues on the connection's task.
    void OnRateEvent(int direction) override;

private:
    enum Phase : uint32_t {
        kRecvC0 = 0,
        kRecvC1 = 1,
        kSendS0S1S2 = 3,
        kRecvC2 = 4,
        kRecvChunks = 5,
        kSendChunks = 6,
    };

    void OnStart();
    void SendPing();
    // Connection commands.
    void OnCommand(MCommand& command);
    void OnConnect(MCommand& command);
    void RefuseConnect(MCommand& command, uint32_t replyType);
    bool AdminSvrAdmitted();
    void OnCall(MCommand& command);
    void OnCreateStream(MCommand& command);
    void OnDeleteStream(MCommand& command);
    void OnReleaseStream(MCommand& command);
    void OnFCPublish(MCommand& command);
    void OnFCUnpublish(MCommand& command);
    void OnAdminSvr(MCommand& command);
    void ReplyError(MCommand& command, const char* code);
    void ReplyResult(MCommand& command);
    void SendFCNotice(MCommand& command, const char* name, const char* code, const std::string& streamName);
    NetStream* FindStream(uint32_t streamId);
    void OnStreamEvent(uint32_t type, NW::NWEvent* event);
    void CloseStreams();
    // What protocol control leaves to the server connection.
    void OnMessage(PPacket& packet) override;
    void OnFramingLost() override { Close(); }
    void AbortStreamChunks(uint32_t chunkStreamId) override;
    void ContinueSending() override { SendPending(); }
    void SendControl(MBase& message) override;
    // Stream events from a client need no action, and its pings get no answer.
    void OnStreamEvent(uint16_t, uint32_t) override {}
    void OnPingRequest(uint32_t) override {}
    void OnSharedObjectMessage(PPacket& packet);
    void ReleaseSharedObjects();
    void ReceiveChunks();
    void Receive(NW::NWBuffer& buffer, uint32_t wanted, uint32_t phase);
    void Send(uint32_t phase);
    // Frees the items of the pending send (the connection ends).
    void DropSending();
    const char* ClassName() const override { return "RTMP::NetConn"; }
    void OnRecvDone(int result, uint32_t bytes) override;
    void OnSendDone(int result, uint32_t bytes) override;
    void HandshakeStep();
    // Moves the next handshake block from the receive buffer, or asks for the missing bytes.
    bool TakeHandshakeBlock(uint32_t size);
    void OnChunkData();
    void Cleanup() override;
    void MirrorCounts();

    static void _ShutdownCallback(NW::NWTask* task, NW::NWIOContext* record);

    NetConnMgr* m_manager;
    Handshake m_handshake;
    NW::NWBuffer m_handshakeBuffer;
    uint32_t m_recvPhase = kRecvC0;
    uint32_t m_sendPhase = kSendS0S1S2;
    bool m_closeWhenSent = false;
    // Set while a receive's messages are parsed: their replies go out together after it.
    bool m_holdSends = false;
    // Written on the connection's task, read by the manager's checks on its own.
    std::atomic<uint32_t> m_lastPingTime{0};
    std::atomic<uint32_t> m_waitingStreams{0};
    uint64_t m_bytesSent = 0;
    uint64_t m_messagesSent = 0;
    PacketParser m_parser{this};
    MsgQueue m_queue;
    // The items the pending send covers, and their bytes as the socket sends them; an encrypted
    // connection sends a copy from m_sendBuffer instead.
    NW::TNodeList<MsgItem> m_sending;
    NW::NWSendList m_sendList;
    NW::NWBuffer m_sendBuffer;
    // Every receive lands here first: handshake blocks are taken from it, and only new chunk
    // bytes are deciphered.
    NW::NWBuffer m_recvBuffer;
    PPacket m_scratch;
    AMFUtils::AMFContext m_amf;
    // Acknowledges every half window received.
    ProtocolControl m_control{*this, m_amf, m_parser, kDefaultWindowAckSize, 2, "RTMP::NetConn::_Dispatch"};
    char m_clientId[kClientIdLength + 1] = {};
    NW::NWConnStatsRecord* m_stats = nullptr;
    // Commands and streams.
    RtmpUrl m_app;
    bool m_connected = false;
    CEHandler* m_module = nullptr;
    // The connection's handler of every shared object it uses, by name.
    std::map<std::string, SOHandler*> m_sharedObjects;
    std::shared_ptr<SOUsage> m_soUsage = std::make_shared<SOUsage>();
    std::map<uint32_t, std::unique_ptr<NetStream>> m_streams;
    uint32_t m_nextStreamId = 1;
};

} // namespace RTMP
