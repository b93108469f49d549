#pragma once
// What the two ends of an IRD connection share: the socket with one receive always outstanding in
// the data phase, the handshake state, the chunk parser and message assembly, the send queue and
// its pump under the outbound rate limit, the acknowledgement window, control messages, the
// transaction table and the close ladder. The client (IRDConnOut) and the server side (IRDConn)
// add their handshake steps and events. Every event and completion runs on the connection's task.
#include <atomic>
#include <cstdint>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWEventFactory.h"
#include "NWMP/NWRateLimiterObject.h"
#include "NWMP/NWSocket.h"

#include "Connection.h"
#include "IRDChunkHandler.h"
#include "IRDHandshake.h"
#include "IRDMQueue.h"
#include "IRDPacket.h"
#include "IRDParser.h"
#include "TransactionTable.h"

namespace NW {
class NWRateScheduler;
class NWTaskMgr;
} // namespace NW

namespace IRD {

class IRDConnMgrBase;
class IRDMCmd;
class IRDMsg;
class IRDResponder;

class IRDConnBase : public ServerConn::Connection, public IRDChunkHandler {
public:
    enum Event : uint32_t { kEvStart = 1, kEvClose = 2, kEvIdle = 3, kEvPump = 4 };
    static constexpr uint32_t kDefaultWindow = 65536;

    explicit IRDConnBase(IRDConnMgrBase* manager);
    ~IRDConnBase() override;

    // Binds the connection to a task of the manager under the name; 0 or the task's code.
    int Bind(NW::NWTaskMgr* tasks, NW::NWRateScheduler* scheduler, NW::NWSocket* socket, IRDResponder* handler,
             const char* taskName);
    // Posts a clone of the command; the caller keeps its own.
    void Send(const IRDMCmd& command);
    virtual void Close();

    void PostClose() override { PostEvent(kEvClose << 16, nullptr, 0, 0, nullptr); }
    // The idle limit is the kind's own event (a ping on the server side, a close on the client's).
    void OnLimitDue(ServerConn::Limit limit) override;
    IRDResponder* GetHandler() const { return m_handler; }

    int OnChunk(const IRDHeader& header, uint32_t piece, const uint8_t* bytes, uint32_t length) override;

protected:
    enum Phase : uint32_t { kHandshake = 0, kData = 1 };

    bool _EventProc(NW::NWEvent* event) override;
    void OnRateEvent(int direction) override;

    // The event type that carries a command to send.
    virtual uint32_t SendEventType() const = 0;
    virtual void OnStarted() = 0;
    virtual void OnIdleLimit() = 0;
    // Events of the derived class; false for an unknown type.
    virtual bool OnOwnEvent(uint32_t type, NW::NWEvent* event) = 0;
    // A receive or a send of the handshake has completed.
    virtual void OnHandshakeReceived() = 0;
    virtual void OnHandshakeSent() = 0;
    // The server side decodes set-address and update messages and closes when they do not decode.
    virtual bool ChecksAddressMessages() const = 0;
    // Steps of the close ladder that the derived class adds.
    virtual bool HasPendingConnect() const { return false; }
    virtual void CancelConnect() {}
    virtual void OnStopping() {}
    bool HasPendingRequest() const override { return HasPendingConnect(); }
    void CancelSends() override;
    void OnReceivesDone() override { OnStopping(); }

    // Joins the rate scheduler (once per connection; it is left when the connection closes).
    void StartRateLimiter();
    // Handshake I/O: blocks are taken from the receive buffer; a missing part is asked for.
    bool TakeBlock(uint32_t size);
    void SendHandshake();
    void StartDataPhase();
    void SendCommandNow(IRDMCmd& command);
    void SendMessage(IRDMsg& message);
    void RequestClose() { m_target = 0; }
    bool IsRunning() const { return m_state == kRunning && m_target == kNoStop; }
    // Logs the failure under the class's name.
    void Fail(const char* operation);
    void ReplaceSocket(NW::NWSocket* socket);

    IRDConnMgrBase* m_manager;
    Handshake m_handshake;
    NW::NWBuffer m_handshakeBuffer;
    uint32_t m_recvStep = 0;

private:
    void ReceiveInto(uint32_t wanted);
    void OnRecvDone(int result, uint32_t bytes) override;
    void OnSendDone(int result, uint32_t bytes) override;
    void OnChunkData();
    void CountReceived(uint32_t bytes);
    void Pump();
    void Dispatch(IRDPacket& packet);
    void OnCommandMessage(IRDPacket& packet);
    void OnUserControl(IRDPacket& packet);
    void Cleanup() override;
    static void _ShutdownCallback(NW::NWTask* task, NW::NWIOContext* record);
    static void DeleteCommand(NW::NWEvent* event);

    IRDResponder* m_handler = nullptr;
    uint32_t m_phase = kHandshake;
    bool m_rateRegistered = false;
    uint32_t m_window = kDefaultWindow;
    bool m_acksOn = false;
    uint32_t m_sinceAck = 0;
    uint64_t m_bytesReceived = 0;
    uint64_t m_bytesSent = 0;
    TransactionTable m_transactions;
    IRDParser m_parser{this};
    IRDPacket m_packet;
    IRDPacket m_scratch;
    IRDMQueue m_queue;
    IRDMItem* m_current = nullptr;
    NW::NWBuffer m_recvBuffer;
    NW::NWBuffer m_parseBuffer;
    NW::NWBuffer m_sendBuffer;
};

} // namespace IRD
