#pragma once
// A socket on an I/O manager and the request records of its completions. Every request names a
// task; its completion arrives on that task as a work record whose target is the socket.

#include <cstdint>

#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWIOContext.h"
#include "NWMP/NWIOWorkerPool.h"
#include "NWMP/NWMagic.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWNodeList.h"
#include "NWMP/NWSockAddr.h"

namespace NW {

class NWAsyncFile;
class NWBuffer;
class NWIOManager;
class NWSendList;
class NWTask;

// A receive or send request; connections embed one of each.
class NWSockIOContext : public NWIORequest {
public:
    NWSockIOContext(uint32_t code, Callback callback, void* context) : NWIORequest(code, callback, context) {}

    uint8_t* m_block = nullptr;  // plain memory of RecvFrom (m_buffer is null then)
    uint32_t m_blockSize = 0;
    NWSockAddr m_peer{};
    const NWSendList* m_list = nullptr;  // what a gathered send sends (m_buffer is null then)
    NWAsyncFile* m_file = nullptr;       // a file send: m_fileLength bytes from m_fileOffset
    uint64_t m_fileOffset = 0;
    uint32_t m_fileLength = 0;
    // More follows at once (MSG_MORE): the bytes' last partial segment waits to leave with it.
    bool m_more = false;
};

// Created by Accept, deleted by the caller's callback. The accepted socket holds one reference,
// which passes to the callback.
class NWSockAcceptContext : public NWIOContext, public NWPooled<NWSockAcceptContext, 10> {
public:
    using NWPooled<NWSockAcceptContext, 10>::operator new;
    using NWPooled<NWSockAcceptContext, 10>::operator delete;
    NWSockAcceptContext(Callback callback, void* context)
        : NWIOContext(nullptr, NW_EVENT_SOCKET_ACCEPT, callback, context)
    {
    }

    class NWSocket* m_socket = nullptr;
    int m_result = 34;
    NWSockAddr m_peer{};
};

// Created by Connect, deleted by the caller's callback.
class NWSockConnectContext : public NWIOContext, public NWPooled<NWSockConnectContext, 10> {
public:
    using NWPooled<NWSockConnectContext, 10>::operator new;
    using NWPooled<NWSockConnectContext, 10>::operator delete;
    NWSockConnectContext(Callback callback, void* context)
        : NWIOContext(nullptr, NW_EVENT_SOCKET_CONNECT, callback, context)
    {
    }

    int m_result = 34;
};

class NWSocket : public NWNodeList::Node, public NWPooled<NWSocket, 200> {
public:
    enum Type : uint32_t { kNone = 0, kDatagram = 1, kStream = 2 };
    enum Flags : uint32_t { kListening = 1, kConnected = 2, kConnecting = 4, kBound = 8 };
    enum Kinds : uint32_t { kRecvs = 1, kSends = 2, kAccepts = 4, kConnect = 8 };
    static constexpr uint32_t kRecvBufferSize = 65536;
    // Receive option: a queued request returns 53 instead of 0.
    static constexpr uint32_t kQueuedResult = 0x1;
    // Bind option: reuse the address.
    static constexpr uint32_t kReuseAddress = 0x1;

    // Closed, unattached, one reference (its creator's).
    NWSocket();

    // Every call returns an NW code, 0 on success; a closed socket gives 12 and queues nothing.
    // On a failure of Open the object stays closed and unattached; its creator releases it.
    int Open(NWIOManager* manager, int family, uint32_t type);
    int Bind(const NWSockAddr* address, uint32_t options);
    // A backlog of 0 means the system maximum.
    int Listen(int backlog);
    int Connect(const NWSockAddr* address, NWTask* task, NWIOContext::Callback callback, void* context);
    int Accept(NWTask* task, NWIOContext::Callback callback, void* context);
    // Takes a connection that already waits, without a completion, when no accept is queued:
    // 0 with *accepted an attached socket holding one reference (the caller's), 53 when none
    // waits or accepts are queued, else an NW code.
    int AcceptWaiting(NWSocket** accepted);
    // Sends every byte of the buffer (from its start); completes once all have gone.
    int Send(NWBuffer* buffer, NWTask* task, const NWSockAddr* destination, NWSockIOContext* request);
    // Sends the list's ranges in order, with as few system calls as the socket's room allows;
    // completes once all have gone. The list and its buffers must stay until then.
    int Send(const NWSendList* list, NWTask* task, NWSockIOContext* request);
    // Sends length bytes of the file from the offset straight from the page cache (sendfile), so
    // the caller has them loaded first (NWAsyncFile::Load); completes once all have gone. The
    // caller holds the file until then.
    int Send(NWAsyncFile* file, uint64_t offset, uint32_t length, NWTask* task, NWSockIOContext* request);
    // Receives into a chunked buffer; a wanted count of 0 means the free space of its last chunk.
    int Recv(NWBuffer* buffer, uint32_t wanted, NWTask* task, NWSockIOContext* request, uint32_t options);
    // Receives into the request's plain block (m_block, m_blockSize).
    int RecvFrom(uint8_t* block, uint32_t size, uint32_t wanted, NWTask* task, NWSockIOContext* request,
                 uint32_t options);
    // Completes the pending requests of the kinds (bit set of Kinds) issued on the task (any task
    // when null) with 20.
    void Cancel(NWTask* task, uint32_t kinds);
    void AddRef(NWSocket** out);
    // Drops the reference *socket holds and clears it; the last one closes the handle.
    static void Release(NWSocket** socket);
    // Makes the process's descriptor table hold this many handles (at most the open-files limit)
    // at once: it then never grows during a burst of accepts.
    static void ReserveHandles(uint64_t count);

    // 40 before the connection is established.
    int GetPeerAddress(NWSockAddr* out);
    // 21 before the socket is bound.
    int GetLocalAddress(NWSockAddr* out);
    uint32_t GetFlags();
    int GetFamily() const { return m_family; }

private:
    friend class NWIOManager;

    ~NWSocket() override;

    // Socket lock held for all of these.
    void OnEvents(uint32_t events);
    void CompleteRecord(NWIOContext* record, int result);
    void CompleteAll(TNodeList<NWIOContext>& list, int result);
    void CompleteAccepts(int result);
    // Completes a connect under way, if any, with the result.
    void CompleteConnect(int result);
    void Deliver();
    void PumpReceive();
    // The reading part of PumpReceive, with the receive buffer taken.
    void ReceiveIntoBuffer();
    void ReleaseRecvBuffer();
    // 0 when the request is finished or waits for room, else the errno of a failed send.
    int TrySend(NWSockIOContext* request);
    int TrySendFile(NWSockIOContext* request);
    static uint32_t SendLength(const NWSockIOContext* request);
    int QueueSend(NWTask* task, NWSockIOContext* request);
    void PumpSend();
    void PumpAccept();
    // Accepts into a prepared socket and attaches it unless the caller does (after leaving this
    // socket's lock): 0, or the errno of accept.
    int AcceptInto(NWSocket* prepared, NWSockAddr* peer, bool attach);
    // A closed, unattached socket of this one's manager, type and family; null without memory.
    NWSocket* Prepare();
    void FinishConnect();
    void CloseHandle();
    void DestroyPrepared(NWSocket* prepared);
    // Locks the socket and presets the request; false (unlocked) when the socket is closed.
    bool BeginRequest(NWSockIOContext* request, NWBuffer* buffer);
    int QueueRecv(NWTask* task, NWSockIOContext* request, uint32_t options);
    // Watches for writable events exactly while a send waits for room or a connect is under way.
    void UpdateWriteWatch();
    // In the epoll set from now on, before a request waits for an event: 0, or an NW code.
    int WatchForEvents();
    // Runs the finish check and releases the socket lock; a finished socket is deleted.
    void UnlockAndCheck();

    NWMagic m_magic{nw_fourcc("IOio")};
    NWIOManager* m_manager = nullptr;
    NWMutex m_lock;
    uint32_t m_type = kNone;
    uint32_t m_refs = 1;
    int m_fd = -1;
    uint16_t m_family = 0;
    NWSockAddr m_source{};  // the sender of the datagram in the receive buffer
    uint32_t m_recvStart = 0;
    uint32_t m_recvCount = 0;
    TNodeList<NWIOContext> m_sends;
    TNodeList<NWIOContext> m_recvs;
    TNodeList<NWIOContext> m_accepts;
    NWSockConnectContext* m_connect = nullptr;
    NWSockAddr m_peer{};
    uint32_t m_flags = 0;
    uint32_t m_retries = 0;
    // Set with the slot when the socket joins its manager (its events are counted in the slot).
    bool m_attached = false;
    uint32_t m_slot = 0;
    uint64_t m_key = 0;  // what its epoll events carry
    // Socket lock held: whether its handle is in the epoll set (from the first time something
    // had to wait on it), and whether the set reports its writable events.
    bool m_watched = false;
    bool m_watchingWrite = false;
    // Socket lock held: a listening socket's accept found no connection, and no event has come
    // since. Every connection that arrives after it brings an event (edge-triggered), so until
    // then an accept would only answer EAGAIN and is not tried.
    bool m_backlogEmpty = false;
    // Taken from a pool shared by every socket only while bytes are read or wait in it, so that
    // an idle connection holds no receive buffer.
    uint8_t* m_recvBuffer = nullptr;
};

}  // namespace NW
