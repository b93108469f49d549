#pragma once
// One outgoing RTMP connection: name resolution and the socket connect, the client handshake as a
// chain of single socket operations, the "connect" command, the chunk stream in both directions
// with acknowledgements and ping answers, command transactions, and the orderly close. Every
// event and socket completion runs on the connection's task; its lock guards what callers on
// other tasks touch (the responder, the URL, the streams and the transaction table).
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWEventFactory.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWRateLimiterObject.h"
#include "NWMP/NWSockAddr.h"
#include "NWMP/NWSocket.h"

#include "AMFContext.h"
#include "Connection.h"
#include "Handshake.h"
#include "IRPCResponder.h"
#include "MsgQueue.h"
#include "PPacket.h"
#include "PacketParser.h"
#include "ProtocolControl.h"
#include "RtmpUrl.h"
#include "TTransactionTable.h"

namespace NW {
class NWIOManager;
class NWRateScheduler;
class NWTaskMgr;
} // namespace NW

namespace RTMP {

class MBase;
class MCommand;
class NetConnOutMgr;
class NetStreamOut;

using TransactionTable = TTransactionTable<IRPCResponder>;

class NetConnOut : public ServerConn::Connection,
                   public IChunkHandler,
                   public ProtocolControl::Owner {
public:
    enum Event : uint32_t {
        kEvStart = 1,
        kEvConnect = 2,
        kEvCloseFlag = 3,
        kEvClose = 4,
        kEvRateReleased = 5,
        kEvSendCommand = 13,
        kEvSendStreamCommand = 19,
    };
    static constexpr uint32_t kDefaultWindowAckSize = 2500000;
    static constexpr uint32_t kCommandChannel = 3;

    explicit NetConnOut(NetConnOutMgr* manager);
    ~NetConnOut() override;

    int Init(NW::NWTaskMgr* tasks, NW::NWRateScheduler* scheduler, NW::NWIOManager* ioManager, NW::NWSocket* socket);
    // Parses the URL and posts the connect; 25 when the URL has no host. With a proof token the
    // connect object carries the keyed proof that a core server of the same system admits.
    int Connect(const char* url, IRPCResponder* responder, const std::string& proofToken = "");
    // Posts a copy of the command for message stream 0; the responder (the default one when null)
    // hears its "_result" or "_error".
    void SendCommand(const MCommand& command, IRPCResponder* responder);
    // The same on a client stream's message stream.
    void SendStreamCommand(const MCommand& command, uint32_t streamId, IRPCResponder* responder);
    void Close();
    void PostClose() override { Close(); }

    // Client streams register once the server has given their id; they stay until the close.
    void RegisterStream(NetStreamOut* stream);
    void UnregisterStream(NetStreamOut* stream);

    int OnChunk(PHeader& header, const uint8_t* bytes, uint32_t length) override;
    // Commands of message stream 0 and of client streams: replies go to the responder of their
    // transaction, everything else to the default responder.
    void RouteCommand(MCommand& command);

protected:
    bool _EventProc(NW::NWEvent* event) override;
    void OnRateEvent(int direction) override;

private:
    enum Phase : uint32_t { kSendC0C1 = 1, kRecvS0 = 2, kRecvS1S2 = 3, kSendC2 = 4, kChunks = 5 };

    void OnStart();
    void OnConnect();
    void IssueConnect();
    void OnConnectDone(int result);
    void SendConnectCommand();
    void SendCommandNow(MCommand& command, IRPCResponder* responder);
    void SendMessage(MBase& message);
    void Pump();
    void Receive(uint32_t wanted);
    void SendHandshake();
    bool TakeBlock(uint32_t size);
    void HandshakeStep();
    const char* ClassName() const override { return "RTMP::NetConnOut"; }
    void OnRecvDone(int result, uint32_t bytes) override;
    void OnSendDone(int result, uint32_t bytes) override;
    void OnChunkData();
    // What protocol control leaves to the client connection.
    void OnMessage(PPacket& packet) override;
    void OnFramingLost() override { m_target = 0; }
    void AbortStreamChunks(uint32_t chunkStreamId) override;
    void ContinueSending() override { Pump(); }
    void SendControl(MBase& message) override { SendMessage(message); }
    void OnStreamEvent(uint16_t type, uint32_t streamId) override;
    // Servers drop a client that leaves their ping unanswered.
    void OnPingRequest(uint32_t value) override;
    NetStreamOut* FindStream(uint32_t streamId);
    // The connect and the receives are cancelled with the sends, all at once.
    bool HasPendingRequest() const override { return m_connectPending || m_recvsPending > 0; }
    void CancelSends() override;
    void Cleanup() override;
    static void _ConnectDoneCallback(NW::NWTask* task, NW::NWIOContext* record);
    static void _ShutdownCallback(NW::NWTask* task, NW::NWIOContext* record);
    static void FreeCommand(NW::NWEvent* event);

    NW::NWMutex m_lock;
    NetConnOutMgr* m_manager;
    NW::NWIOManager* m_ioManager = nullptr;
    NW::NWSockAddr m_peer{};
    Handshake m_handshake;
    NW::NWBuffer m_handshakeBuffer;
    uint32_t m_phase = 0;
    bool m_connectPending = false;
    bool m_rateRegistered = false;
    PacketParser m_parser{this};
    MsgQueue m_queue;
    MsgItem* m_current = nullptr;
    NW::NWBuffer m_sendBuffer;
    NW::NWBuffer m_recvBuffer;
    PPacket m_scratch;
    AMFUtils::AMFContext m_amf;
    // Acknowledges every full window received.
    ProtocolControl m_control{*this, m_amf, m_parser, kDefaultWindowAckSize, 1, "RTMP::NetConnOut::_Dispatch"};
    // Guarded by m_lock.
    RtmpUrl m_url;
    std::string m_proofToken;
    IRPCResponder* m_responder = nullptr;
    TransactionTable m_transactions;
    std::map<uint32_t, NetStreamOut*> m_streams;
};

} // namespace RTMP
