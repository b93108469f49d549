#pragma once
// One accepted HTTP connection: reads a request head, hands the request to the first filter
// that takes its path (or answers 404), sends what the filter queues under the outbound rate
// limit, and closes in order. Every event and socket completion runs on the connection's task.
#include <atomic>
#include <cstdint>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWConnStatsMgr.h"
#include "NWMP/NWSocket.h"

#include "NWMP/NWConnection.h"
#include "HTTPMQueue.h"
#include "HTTPMsg.h"

namespace NW {
class NWRateScheduler;
class NWTaskMgr;
} // namespace NW

namespace HTTP {

class HTTPConnMgr;
class HTTPFilter;

class HTTPConn : public NW::NWConnection, public NW::NWUserData {
public:
    enum Event : uint32_t {
        kEvStart = 1,
        kEvCloseAged = 2,
        kEvCloseIdle = 3,
        kEvSend = 4,
        kEvFilter = 5,
        kEvQueue = 6,
        kEvReceive = 7,
        kEvFinish = 11,
    };
    static constexpr uint32_t kMaxBlocksPerSend = 8;
    // A file range leaves in sends of at most this many bytes, and of at least the bytes of
    // kMaxBlocksPerSend blocks when the outbound rate limit holds it back.
    static constexpr uint32_t kMaxFileSend = 4 * 1024 * 1024;
    static constexpr const char* kServerHeader = "Server: QRZ/2.0.0";
    // Records of the connection's task per turn: enough for a request's start, receive, the
    // filter's events, the head's send and the body's first send with their completions, so that
    // the answer is begun in the turn that read the request. A requeue between the head and the
    // body would hand the connection to another worker with a wake. A long answer still gives
    // way: its sends wait for room, and the turn ends when its records do.
    static constexpr uint32_t kRecordsPerTurn = 32;

    // Takes a reference to the socket and binds the connection to a task of the manager.
    int Init(NW::NWTaskMgr* tasks, HTTPConnMgr* manager, NW::NWRateScheduler* scheduler, NW::NWSocket* socket);

    // Filters' side; each posts an event to the connection's task.
    // Takes the buffer's bytes; the filter's OnSent follows once they have gone. With more, the
    // answer's next bytes follow at once, and a last partial segment waits to leave with them.
    void Send(NW::NWBuffer& buffer, bool more = false);
    // The same for length bytes of a file from the offset, which the filter has loaded
    // (NWAsyncFile::Load) and keeps open until OnSent.
    void SendFile(NW::NWAsyncFile* file, uint64_t offset, uint32_t length);
    void PostFilterEvent(uint8_t argument, void* pointer, uint32_t value);
    void RequestMore();
    // The answer is complete: the connection closes.
    void Finish();
    void* SetContext(void* context) { return m_context.exchange(context); }
    void* GetContext() const { return m_context.load(); }
    bool IsCloseRequested() const { return (m_request.GetFlags() & HTTPMsg::kCloseRequested) != 0; }
    HTTPMsg& Request() { return m_request; }

    // What the connection waits for: the head, a request body, or nothing (it answers).
    enum Phase : uint32_t { kPhaseHead = 0, kPhaseBody = 1, kPhaseAnswer = 2 };

    // Manager side, read by its checks on its own task.
    Phase GetPhase() const { return m_phase.load(std::memory_order_relaxed); }
    void PostClose() override { PostEvent(kEvCloseIdle << 16, nullptr, 0, 0, nullptr); }
    void OnLimitDue(NW::NWConnLimit limit) override
    {
        PostEvent((limit == NW::NWConnLimit::kAge ? kEvCloseAged : kEvCloseIdle) << 16, nullptr, 0, 0, nullptr);
    }

protected:
    bool _EventProc(NW::NWEvent* event) override;
    void OnRateEvent(int direction) override;

private:
    void OnStart();
    void Receive();
    const char* ClassName() const override { return "HTTP::HTTPConn"; }
    void OnRecvDone(int result, uint32_t bytes) override;
    void OnRequest();
    // The status line, "Server", "Date" and "Connection: close", then the close once sent.
    void AnswerStatusOnly();
    void RefuseHead(int parsed);
    void QueueItem(HTTPMItem* item);
    void PostItem(HTTPMItem* item);
    // Hands the next piece of the file range at the queue's front to the socket.
    void SendFilePiece(HTTPMItem& item);
    void SendPending();
    void OnSendDone(int result, uint32_t bytes) override;
    void Cleanup() override;

    static void NotifySent(HTTPConn* connection, uintptr_t, uintptr_t);
    static void CloseWhenSent(HTTPConn* connection, uintptr_t, uintptr_t);
    static void FreeQueuedItem(NW::NWEvent* event);
    static void _ShutdownCallback(NW::NWTask* task, NW::NWIOContext* record);

    HTTPConnMgr* m_manager = nullptr;
    HTTPFilter* m_filter = nullptr;
    std::atomic<void*> m_context{nullptr};
    NW::NWBuffer m_recvBuffer;
    NW::NWBuffer m_sendBuffer;
    HTTPMQueue m_queue;
    HTTPMsg m_request;
    // Once the head was parsed, received bytes go to the filter.
    std::atomic<Phase> m_phase{kPhaseHead};
    uint64_t m_bytesSent = 0;
};

} // namespace HTTP
