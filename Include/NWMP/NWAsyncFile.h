#pragma once
// Asynchronous files: reads and writes at 64-bit offsets, each finished request posted to the
// caller's task as sockets do. A read whose bytes the page cache holds is done at once on the
// caller's thread; the rest, and every write, go to the file I/O manager's workers (pread and
// pwrite).

#include <sys/uio.h>

#include <atomic>
#include <cstdint>

#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWIOContext.h"
#include "NWMP/NWIOWorkerPool.h"
#include "NWMP/NWMagic.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWNodeList.h"

namespace NW {

class NWAsyncFile;
class NWBuffer;
class NWTask;

// The caller's request record.
class NWFileIOContext : public NWIORequest {
public:
    NWFileIOContext(uint32_t code, Callback callback, void* context) : NWIORequest(code, callback, context) {}

    uint64_t m_offset = 0;  // advanced as the request progresses
    bool m_load = false;    // a Load: the bytes are brought into memory, not into a buffer
};

// One pread or pwrite handed to a worker.
class NWFileOverlapped : public NWNodeList::Node, public NWPooled<NWFileOverlapped, 2000> {
public:
    enum Kind : uint32_t { kRead = 0, kWrite = 1, kLoad = 2 };
    static constexpr uint32_t kMaxPieces = 32;

    NWAsyncFile* m_file = nullptr;
    NWFileIOContext* m_request = nullptr;  // cleared when the request is completed early
    uint32_t m_kind = kRead;
    uint8_t* m_bytes = nullptr;  // a write's bytes
    uint32_t m_length = 0;
    iovec m_pieces[kMaxPieces];  // where a read's bytes go
    uint32_t m_count = 0;
    uint64_t m_offset = 0;
    long m_transferred = 0;
    int m_error = 0;
};

class NWFileIOManager : public NWIOWorkerPool, public NWPooled<NWFileIOManager, 0> {
public:
    NWFileIOManager();
    // 27 when the flag is not 0, else 0; a worker that cannot be made ends the process.
    int Start(int flag);
    // Blocks until every file has left, stops the workers, deletes the manager, clears the pointer.
    static void Destroy(NWFileIOManager** manager);
    // Reads that had to wait for the disk and went to a worker, since the start.
    uint64_t GetWorkerReads() const { return m_workerReads.load(std::memory_order_relaxed); }

private:
    friend class NWAsyncFile;

    ~NWFileIOManager() override;

    void Attach(NWAsyncFile* file);
    void Queue(NWFileOverlapped* operation);
    void WorkerLoop() override;
    void WakeWorkers() override;

    TNodeList<NWFileOverlapped> m_queue;
    NWCondition m_work;
    std::atomic<uint64_t> m_workerReads{0};
};

class NWAsyncFile : public NWNodeList::Node, public NWPooled<NWAsyncFile, 0> {
public:
    enum Kinds : uint32_t { kReads = 1, kWrites = 2 };
    static constexpr uint32_t kQueuedResult = 0x1;
    // Open flag: read access only (files of others, read-only media).
    static constexpr uint32_t kReadOnly = 0x4;

    // Closed, no manager, one reference.
    NWAsyncFile();

    // Opens for reading and writing (with the creation flags given), or for reading with kReadOnly. 13 when no descriptor can
    // be had, 34 on any other failure; the object then stays closed with its creator.
    int Open(NWFileIOManager* manager, const char* path, uint32_t flags);
    // Takes an open descriptor (opened as the flags say), which closes with the file.
    void Adopt(NWFileIOManager* manager, int fd, uint32_t flags);
    // Reads wanted bytes (0: the free space of the buffer's last chunk) at the offset into the
    // buffer. 12 when closed, else 0 (53 with option 0x1). The caller holds its reference for the
    // whole call.
    int Read(NWBuffer* buffer, uint32_t wanted, uint64_t offset, NWTask* task, NWFileIOContext* request,
             uint32_t options);
    // Completes once the length bytes at the offset are in memory, so that a socket can send them
    // from the file without waiting for the disk (m_done: how many the file holds). 12 when closed,
    // else 0.
    int Load(uint64_t offset, uint32_t length, NWTask* task, NWFileIOContext* request);
    // Writes the buffer's readable bytes at the offset. 12 when closed, 34 when it cannot be
    // issued, else 0. One write request per file at a time.
    int Write(NWBuffer* buffer, uint64_t offset, NWTask* task, NWFileIOContext* request);
    // Completes the pending requests of the kinds issued on the task (any when null) with 20.
    void Cancel(NWTask* task, uint32_t kinds);
    // The size of the open file, 0 when it cannot be had.
    uint64_t GetSize();
    // The size and modification time (ns) of the open file; false when they cannot be had.
    bool GetStamp(int64_t* size, int64_t* modified);
    static void Release(NWAsyncFile** file);
    // For tests: every read of the file with this device and inode fails with the errno value
    // (0 ends it).
    static void SetReadFault(uint64_t device, uint64_t inode, int error);

private:
    friend class NWFileIOManager;
    friend class NWSocket;

    ~NWAsyncFile() override;

    // Queues the request for a worker; 12 when the file is closed.
    int QueueRead(NWFileIOContext* request, NWTask* task);
    // Whether the page cache holds the range, as far as the file's mapping can tell.
    bool IsLoaded(uint64_t offset, uint32_t length);
    // The mapping, made at the first load; null when the file cannot be mapped.
    void* Map();

    // Locks the file and presets the request; false (unlocked) when the file is closed.
    bool BeginRequest(NWFileIOContext* request, NWBuffer* buffer, uint64_t offset);
    // The errno value that SetReadFault gives reads of the descriptor's file, else 0.
    static int ReadFault(int fd);
    // Tries the read without waiting for the disk; true when it is finished (its completion
    // posted), false when the rest must go to a worker.
    bool ReadNow(NWFileIOContext* request, NWTask* task);
    // File lock held for all of these.
    void IssueRead();
    // Hands one preadv or pwrite of the request to a worker; false without memory for it.
    bool Issue(uint32_t kind, NWFileIOContext* request, uint8_t* bytes, uint32_t length);
    NWFileOverlapped* NewOperation(uint32_t kind, NWFileIOContext* request);
    void Queue(NWFileOverlapped* operation);
    void OnComplete(NWFileOverlapped* operation);
    void OnRead(NWFileOverlapped* operation);
    void OnWrite(NWFileOverlapped* operation);
    void CompleteRecord(NWFileIOContext* request, int result);
    void CompleteAll(TNodeList<NWIOContext>& list, int result);
    void UnlockAndCheck();

    NWMagic m_magic{nw_fourcc("AFio")};
    NWFileIOManager* m_manager = nullptr;
    NWMutex m_lock;
    uint32_t m_refs = 1;
    // Read without the lock by ReadNow, whose caller's reference keeps the descriptor open.
    std::atomic<int> m_fd{-1};
    // Reads queued for the workers: while there are any, new reads queue behind them, so that one
    // task's reads of a file complete in order.
    std::atomic<uint32_t> m_queuedReads{0};
    // Cleared once the file system refuses reads that do not wait.
    std::atomic<bool> m_noWait{true};
    // Where the kernel cannot count a range's cached pages, a read-only file is mapped whole at
    // its first load, only to ask the page cache which of its pages it holds; m_mapLength is set
    // before m_map.
    std::atomic<void*> m_map{nullptr};
    uint64_t m_mapLength = 0;
    bool m_mapAllowed = false;  // file lock
    TNodeList<NWIOContext> m_writes;
    TNodeList<NWIOContext> m_reads;
    uint32_t m_inFlight = 0;
    NWFileOverlapped* m_readInFlight = nullptr;
    NWFileOverlapped* m_writeInFlight = nullptr;
    bool m_attached = false;
};

}  // namespace NW
