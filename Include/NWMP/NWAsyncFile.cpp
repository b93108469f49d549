/*
 * Reads, writes and preloads file ranges for tasks, using blocking calls on a pool of worker
 * threads. A read is first tried on the caller's thread without waiting for the disk; what that
 * cannot finish joins the file's list, from which one read at a time goes to the manager's shared
 * queue. A worker runs the call and OnComplete then finishes the request or issues the next piece,
 * and results reach the task as posted records. The file's lock is taken before the manager's,
 * never the other way round. References and operations in flight together keep the file alive, and
 * UnlockAndCheck closes and deletes it when both are gone.
 */
#include "NWMP/NWAsyncFile.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWErrorCodes.h"
#include "NWMP/NWOpenFile.h"
#include "NWMP/NWTask.h"

namespace NW {
namespace {

// Marks a read request that waits in the file's list for a worker.
constexpr uint32_t kQueuedRead = 1u << 1;
// The page cache's count of a file range's pages (Linux 6.5); the same number on every architecture.
constexpr long kCachestat = 451;

// Reads the range through a scratch block so that the page cache holds it; the bytes the file
// has there, or -1 with errno.
ssize_t LoadRange(int fd, uint64_t offset, uint32_t length)
{
    // One block per thread, so workers never share it; the bytes themselves are thrown away. A
    // length of 150000 is read as 65536, 65536 and 18928.
    static thread_local uint8_t scratch[65536];
    ssize_t total = 0;
    while (uint32_t(total) < length) {
        ssize_t n = pread(fd, scratch, std::min<size_t>(sizeof scratch, length - uint32_t(total)), off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        // The file ends inside the range: the shorter total is returned, not an error.
        if (n == 0) break;
        total += n;
        offset += uint64_t(n);
    }
    return total;
}

}  // namespace

// The condition is tied to the manager's lock, so the workers' test of the queue and their wait
// are one step for Queue and WakeWorkers.
NWFileIOManager::NWFileIOManager() { m_work.Init(&m_lock); }

NWFileIOManager::~NWFileIOManager() = default;

int NWFileIOManager::Start(int flag)
{
    // Any flag but 0 is refused before a worker is started.
    if (flag != 0) return 27;
    StartWorkers();
    return 0;
}

void NWFileIOManager::Destroy(NWFileIOManager** manager)
{
    NWFileIOManager* destroyed = *manager;
    *manager = nullptr;
    if (destroyed != nullptr) DestroyPool(destroyed);
}

void NWFileIOManager::Attach(NWAsyncFile* file)
{
    NWMutexLock hold(m_lock);
    AttachLocked(file);
    file->m_attached = true;
}

void NWFileIOManager::Queue(NWFileOverlapped* operation)
{
    // Counts reads and loads that needed a worker; those served from memory in ReadNow or Load
    // never come here.
    if (operation->m_kind != NWFileOverlapped::kWrite) m_workerReads.fetch_add(1, std::memory_order_relaxed);
    NWMutexLock hold(m_lock);
    m_queue.AddTail(operation);
    m_work.Signal();
}

void NWFileIOManager::WorkerLoop()
{
    for (;;) {
        NWFileOverlapped* operation;
        {
            NWMutexLock hold(m_lock);
            while (m_queue.IsEmpty() && !m_stopping) m_work.Wait();
            // A stop takes effect only on an empty queue, so operations queued before it still run
            // and their requests complete.
            if (m_queue.IsEmpty()) return;
            operation = m_queue.RemoveHead();
        }
        NWAsyncFile* file = operation->m_file;
        // Read without the file's lock: the operation is counted in m_inFlight, and the descriptor
        // is not closed while that count is above 0.
        int fd = file->m_fd.load(std::memory_order_relaxed);
        ssize_t n;
        if (operation->m_kind == NWFileOverlapped::kLoad) {
            n = LoadRange(fd, operation->m_offset, operation->m_length);
        } else {
            // A set fault applies to reads but not to loads or writes; it stands in for the system
            // call's own error.
            int fault = operation->m_kind == NWFileOverlapped::kRead ? NWAsyncFile::ReadFault(fd) : 0;
            do {
                n = fault != 0 ? (errno = fault, -1)
                    : operation->m_kind == NWFileOverlapped::kRead
                        ? preadv(fd, operation->m_pieces, int(operation->m_count), off_t(operation->m_offset))
                        : pwrite(fd, operation->m_bytes, operation->m_length, off_t(operation->m_offset));
            } while (n < 0 && errno == EINTR);
        }
        operation->m_transferred = long(n);
        operation->m_error = n < 0 ? errno : 0;
        // The file may delete itself inside this call, so it must not be used afterwards. The
        // operation still belongs to the worker, and the file has dropped its pointer to it by
        // then.
        file->OnComplete(operation);
        delete operation;
    }
}

void NWFileIOManager::WakeWorkers()
{
    // With the lock held, no worker can be between finding the queue empty and starting to wait,
    // so none misses the broadcast.
    NWMutexLock hold(m_lock);
    m_work.Broadcast();
}

NWAsyncFile::NWAsyncFile() = default;

NWAsyncFile::~NWAsyncFile()
{
    // The mapping lasts until here, longer than the descriptor, which UnlockAndCheck normally
    // closes first.
    if (void* map = m_map.load(std::memory_order_relaxed)) munmap(map, size_t(m_mapLength));
    if (m_fd >= 0) close(m_fd);
}

int NWAsyncFile::Open(NWFileIOManager* manager, const char* path, uint32_t flags)
{
    uint32_t access = (flags & kReadOnly) != 0 ? 0u : static_cast<uint32_t>(NW_FILE_READ_WRITE);
    // kReadOnly is this class's own flag: it is taken out here and decides the access instead.
    int fd = nw_open_file(path, (flags & ~kReadOnly) | NW_FILE_OVERLAPPED | access, 1, nullptr);
    // Running out of descriptors or memory gives 13, every other failure 34. The file is unchanged
    // in both cases.
    if (fd < 0) return (errno == EMFILE || errno == ENFILE || errno == ENOMEM) ? 13 : 34;
    Adopt(manager, fd, flags);
    return 0;
}

// The file owns the descriptor from here on and closes it itself. Only a read-only file may later
// be mapped by Map.
void NWAsyncFile::Adopt(NWFileIOManager* manager, int fd, uint32_t flags)
{
    {
        NWMutexLock hold(m_lock);
        m_fd = fd;
        m_manager = manager;
        m_mapAllowed = (flags & kReadOnly) != 0;
    }
    manager->Attach(this);
}

// On true the lock is still held and the caller must release it; on false it is already released.
// The request is filled in either way.
bool NWAsyncFile::BeginRequest(NWFileIOContext* request, NWBuffer* buffer, uint64_t offset)
{
    m_lock.Lock();
    request->Preset(this, buffer);
    request->m_offset = offset;
    if (m_fd >= 0 && m_refs > 0) return true;
    m_lock.Unlock();
    return false;
}

int NWAsyncFile::Read(NWBuffer* buffer, uint32_t wanted, uint64_t offset, NWTask* task, NWFileIOContext* request,
                      uint32_t options)
{
    uint32_t queued = (options & kQueuedResult) ? 53 : 0;
    if (m_fd.load(std::memory_order_relaxed) < 0) return 12;
    request->Preset(this, buffer);
    request->m_offset = offset;
    // Asks for what is left of the buffer's last block: with 100 bytes in it, kBlockSize - 100; at
    // a block boundary, a whole block.
    if (wanted == 0) wanted = NWBuffer::kBlockSize - (buffer->GetLength() & NWBuffer::kBlockMask);
    request->m_wanted = wanted;
    request->m_load = false;
    // Both ways deliver the outcome through the task. 53 merely replaces the 0 of a success when
    // kQueuedResult is set, even if the read is already done.
    if (ReadNow(request, task)) return int(queued);
    // ReadNow may have read a part; m_offset and m_done have moved on, so the worker goes on with
    // the rest.
    int result = QueueRead(request, task);
    return result != 0 ? result : int(queued);
}

int NWAsyncFile::Load(uint64_t offset, uint32_t length, NWTask* task, NWFileIOContext* request)
{
    if (m_fd.load(std::memory_order_relaxed) < 0) return 12;
    request->Preset(this, nullptr);
    request->m_offset = offset;
    request->m_wanted = length;
    request->m_load = true;
    // With reads waiting the load queues behind them; otherwise a range that is wholly in memory
    // completes here without a worker.
    if (m_queuedReads.load(std::memory_order_relaxed) == 0 && IsLoaded(offset, length)) {
        request->m_done = length;
        request->m_result = 0;
        NWIOContext* record = request;
        task->Post(&record);
        return 0;
    }
    return QueueRead(request, task);
}

void* NWAsyncFile::Map()
{
    // Pairs with the release store below: a thread that sees the pointer without the lock also
    // sees m_mapLength, which is written first.
    if (void* map = m_map.load(std::memory_order_acquire)) return map;
    NWMutexLock hold(m_lock);
    struct stat info;
    // Tested again under the lock, as another thread may have mapped the file meanwhile. An empty
    // file is not mapped.
    if (m_mapAllowed && m_map.load(std::memory_order_relaxed) == nullptr && fstat(m_fd, &info) == 0 &&
        info.st_size > 0) {
        void* map = mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, m_fd, 0);
        if (map != MAP_FAILED) {
            m_mapLength = uint64_t(info.st_size);
            m_map.store(map, std::memory_order_release);
        }
    }
    // Tried once: a file that cannot be mapped has its loads read by a worker.
    m_mapAllowed = false;
    return m_map.load(std::memory_order_relaxed);
}

bool NWAsyncFile::IsLoaded(uint64_t offset, uint32_t length)
{
    if (length == 0) return false;
    static const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
    // One question to the page cache where the kernel has it; else the pages of a mapping.
    static std::atomic<bool> cachestatWorks{true};
    if (cachestatWorks.load(std::memory_order_relaxed)) {
        struct {
            uint64_t offset;
            uint64_t length;
        } range{offset, length};
        // The kernel fills these counters by position, so their order and width must stay as they
        // are.
        struct {
            uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
        } counts{};
        // The range counts as loaded only if every page it touches is cached. With 4096-byte
        // pages, offset 4000 and length 200 touch 8295 / 4096 - 0 = 2 pages.
        if (syscall(kCachestat, m_fd.load(std::memory_order_relaxed), &range, &counts, 0) == 0)
            return counts.cached == (offset + length + page - 1) / page - offset / page;
        if (errno != ENOSYS) return false;
        // The kernel lacks the call, which holds for the whole process: later checks on any file
        // go straight to the mapping.
        cachestatWorks.store(false, std::memory_order_relaxed);
    }
    void* map = Map();
    // The mapping has the size the file had when it was made; a range beyond that is reported as
    // not loaded and goes to a worker.
    if (map == nullptr || offset + length > m_mapLength) return false;
    // mincore needs a page-aligned start, so the first page is taken whole.
    uint64_t first = offset / page * page;
    uint64_t end = offset + length;
    constexpr uint64_t kPagesPerCall = 320;  // a piece of 1 MiB at any offset in one call
    unsigned char resident[kPagesPerCall];
    for (uint64_t at = first; at < end; at += kPagesPerCall * page) {
        uint64_t span = std::min(end - at, kPagesPerCall * page);
        if (mincore(static_cast<uint8_t*>(map) + at, size_t(span), resident) != 0) return false;
        for (uint64_t i = 0; i < (span + page - 1) / page; ++i)
            if ((resident[i] & 1) == 0) return false;
    }
    return true;
}

int NWAsyncFile::QueueRead(NWFileIOContext* request, NWTask* task)
{
    m_lock.Lock();
    // Tested again because Read and Load looked at the descriptor without the lock. A refusal
    // comes before the task is taken, so no completion follows it.
    if (m_fd < 0 || m_refs == 0) {
        m_lock.Unlock();
        return 12;
    }
    nw_take_task(request, task);
    // Marks the request as counted in m_queuedReads, so CompleteRecord takes it off that count
    // exactly once.
    request->m_flags |= kQueuedRead;
    m_reads.AddTail(request);
    m_queuedReads.fetch_add(1, std::memory_order_relaxed);
    IssueRead();
    UnlockAndCheck();
    return 0;
}

bool NWAsyncFile::ReadNow(NWFileIOContext* request, NWTask* task)
{
    // A new read must not overtake those already waiting, so the direct way is open only while
    // none is queued.
    if (m_queuedReads.load(std::memory_order_relaxed) != 0 || !m_noWait.load(std::memory_order_relaxed)) return false;
    int fd = m_fd.load(std::memory_order_relaxed);
    ssize_t n;
    for (;;) {
        if (int fault = ReadFault(fd); fault != 0) {
            errno = fault;
            n = -1;
            break;
        }
        iovec pieces[NWFileOverlapped::kMaxPieces];
        uint32_t count = request->m_buffer->GetWriteVector(request->m_wanted - request->m_done, pieces,
                                                           NWFileOverlapped::kMaxPieces);
        size_t asked = 0;
        for (uint32_t i = 0; i < count; ++i) asked += pieces[i].iov_len;
        do {
            n = preadv2(fd, pieces, int(count), off_t(request->m_offset), RWF_NOWAIT);
        } while (n < 0 && errno == EINTR);
        // This file does not support reads that refuse to wait; later reads skip the attempt.
        // EAGAIN only means that these bytes are not in memory now.
        if (n < 0 && errno == EOPNOTSUPP) m_noWait.store(false, std::memory_order_relaxed);
        if (n < 0 && (errno == EOPNOTSUPP || errno == EAGAIN)) return false;
        if (n <= 0) break;
        request->m_buffer->AdvanceWrite(uint32_t(n));
        request->m_offset += uint64_t(n);
        request->m_done += uint32_t(n);
        if (request->m_done >= request->m_wanted) break;
        // Part of it is not in memory, or the file ends short of it: a worker finds which.
        if (size_t(n) < asked) return false;
    }
    // Nothing read means the end of the file, 14, even if earlier turns of the loop already put
    // bytes into the buffer.
    request->m_result = n < 0 ? nw_map_errno(errno, __FILE__, __LINE__) : n == 0 ? 14 : 0;
    NWIOContext* record = request;
    task->Post(&record);
    return true;
}

void NWAsyncFile::IssueRead()
{
    // One read per file is with a worker at a time, so reads finish in list order. The request
    // stays at the head of the list until it is complete.
    if (m_readInFlight != nullptr || m_reads.IsEmpty()) return;
    auto* request = static_cast<NWFileIOContext*>(m_reads.Begin());
    NWFileOverlapped* operation =
        NewOperation(request->m_load ? NWFileOverlapped::kLoad : NWFileOverlapped::kRead, request);
    if (operation == nullptr) {
        // Without memory for the operation no completion would ever restart the list, so every
        // waiting read fails with 1.
        CompleteAll(m_reads, 1);
        return;
    }
    if (request->m_load) {
        operation->m_length = request->m_wanted;
        Queue(operation);
        return;
    }
    operation->m_count = request->m_buffer->GetWriteVector(request->m_wanted - request->m_done, operation->m_pieces,
                                                           NWFileOverlapped::kMaxPieces);
    Queue(operation);
}

int NWAsyncFile::Write(NWBuffer* buffer, uint64_t offset, NWTask* task, NWFileIOContext* request)
{
    if (!BeginRequest(request, buffer, offset)) return 12;
    uint32_t length = 0;
    uint8_t* piece = buffer->ReadPtr(NWBuffer::kBlockSize, length);
    // The worker may finish before the request is in the list, but OnComplete then waits for the
    // lock held here. If nothing could be issued, the caller gets 34 and no completion is posted.
    if (piece != nullptr && !Issue(NWFileOverlapped::kWrite, request, piece, length)) {
        m_lock.Unlock();
        return 34;
    }
    nw_take_task(request, task);
    m_writes.AddTail(request);
    if (piece == nullptr) CompleteRecord(request, 0);  // nothing to write
    UnlockAndCheck();
    return 0;
}

NWFileOverlapped* NWAsyncFile::NewOperation(uint32_t kind, NWFileIOContext* request)
{
    NWFileOverlapped* operation;
    try {
        operation = new NWFileOverlapped;
    } catch (...) {
        return nullptr;
    }
    operation->m_file = this;
    operation->m_request = request;
    operation->m_kind = kind;
    operation->m_offset = request->m_offset;
    return operation;
}

void NWAsyncFile::Queue(NWFileOverlapped* operation)
{
    (operation->m_kind == NWFileOverlapped::kWrite ? m_writeInFlight : m_readInFlight) = operation;
    // Keeps the descriptor open and the file alive until OnComplete counts down.
    ++m_inFlight;
    m_manager->Queue(operation);
}

bool NWAsyncFile::Issue(uint32_t kind, NWFileIOContext* request, uint8_t* bytes, uint32_t length)
{
    NWFileOverlapped* operation = NewOperation(kind, request);
    if (operation == nullptr) return false;
    operation->m_bytes = bytes;
    operation->m_length = length;
    Queue(operation);
    return true;
}

void NWAsyncFile::OnComplete(NWFileOverlapped* operation)
{
    m_lock.Lock();
    --m_inFlight;
    if (operation->m_kind != NWFileOverlapped::kWrite) {
        m_readInFlight = nullptr;
        OnRead(operation);
    } else {
        m_writeInFlight = nullptr;
        OnWrite(operation);
    }
    UnlockAndCheck();
}

void NWAsyncFile::OnRead(NWFileOverlapped* operation)
{
    NWFileIOContext* request = operation->m_request;
    if (operation->m_transferred < 0) {
        // An error ends every waiting read with the same code, not only the one that met it; the
        // end of the file below does so too.
        CompleteAll(m_reads, nw_map_errno(operation->m_error, __FILE__, __LINE__));
        return;
    }
    if (operation->m_transferred == 0) {
        CompleteAll(m_reads, 14);  // the end of the file
        return;
    }
    // A request cancelled meanwhile gets nothing: its bytes were never counted in its buffer.
    if (request != nullptr && operation->m_kind == NWFileOverlapped::kLoad) {
        // A load is complete after one operation, even when the file ends short of the range;
        // m_done tells how much there was.
        request->m_done = uint32_t(operation->m_transferred);
        CompleteRecord(request, 0);
    } else if (request != nullptr) {
        uint32_t n = uint32_t(operation->m_transferred);
        request->m_buffer->AdvanceWrite(n);
        request->m_offset += n;
        request->m_done += n;
        // A short read stays at the head for another turn: with 10000 wanted and 4096 read, the
        // next operation asks for 5904 bytes at the advanced offset.
        if (request->m_done >= request->m_wanted) CompleteRecord(request, 0);
    }
    // Continues the unfinished head or starts the next request, also after a cancelled one. A
    // released file starts nothing new.
    if (m_fd >= 0 && m_refs > 0) IssueRead();
}

void NWAsyncFile::OnWrite(NWFileOverlapped* operation)
{
    NWFileIOContext* request = operation->m_request;
    if (request == nullptr) return;
    if (operation->m_transferred <= 0) {
        // A write that moves no bytes sets no error of its own and is reported as a full disk.
        int err = operation->m_transferred < 0 ? operation->m_error : ENOSPC;
        CompleteRecord(request, nw_map_errno(err, __FILE__, __LINE__));
        return;
    }
    uint32_t n = uint32_t(operation->m_transferred);
    request->m_done += n;
    request->m_offset += n;
    bool issued;
    if (n < operation->m_length) {
        // A short write: the rest of the piece goes next, at the new offset.
        issued = Issue(NWFileOverlapped::kWrite, request, operation->m_bytes + n, operation->m_length - n);
    } else {
        uint32_t length = 0;
        uint8_t* piece = request->m_buffer->ReadPtr(NWBuffer::kBlockSize, length);
        if (piece == nullptr) {
            CompleteRecord(request, 0);
            return;
        }
        issued = Issue(NWFileOverlapped::kWrite, request, piece, length);
    }
    // Earlier pieces may already be in the file; m_done tells how many bytes.
    if (!issued) CompleteRecord(request, 34);
}

void NWAsyncFile::CompleteRecord(NWFileIOContext* request, int result)
{
    if (request->m_flags & kQueuedRead) {
        request->m_flags &= ~kQueuedRead;
        m_queuedReads.fetch_sub(1, std::memory_order_relaxed);
    }
    // A worker may still be busy with this request. Clearing the link makes OnRead or OnWrite
    // ignore the result, and must come before the post, after which the task may have the request.
    if (m_readInFlight != nullptr && m_readInFlight->m_request == request) m_readInFlight->m_request = nullptr;
    if (m_writeInFlight != nullptr && m_writeInFlight->m_request == request) m_writeInFlight->m_request = nullptr;
    request->m_result = result;
    nw_post_completion(request, this);
}

void NWAsyncFile::CompleteAll(TNodeList<NWIOContext>& list, int result)
{
    while (!list.IsEmpty()) CompleteRecord(static_cast<NWFileIOContext*>(list.Begin()), result);
}

void NWAsyncFile::Cancel(NWTask* task, uint32_t kinds)
{
    m_lock.Lock();
    for (TNodeList<NWIOContext>* list : {&m_reads, &m_writes}) {
        if (!(kinds & (list == &m_reads ? kReads : kWrites))) continue;
        for (NWIOContext* record = list->IsEmpty() ? nullptr : list->Begin(); record != nullptr;) {
            // Fetched first, because completing the record takes it out of the list.
            NWIOContext* next = list->NextOf(record);
            // A null task matches every record. A system call already running is not interrupted;
            // when it returns, OnRead issues the next waiting read.
            if (task == nullptr || record->m_target == task) CompleteRecord(static_cast<NWFileIOContext*>(record), 20);
            record = next;
        }
    }
    UnlockAndCheck();
}

uint64_t NWAsyncFile::GetSize()
{
    // The lock keeps the descriptor from being closed between the test and fstat. 0 stands for a
    // failure as well as for an empty file.
    NWMutexLock hold(m_lock);
    struct stat info;
    if (m_fd < 0 || fstat(m_fd, &info) != 0) return 0;
    return uint64_t(info.st_size);
}

namespace {

// One setting for the whole process, found by device and inode, so it applies to a file however it
// was opened.
struct ReadFaultSetting {
    std::atomic<bool> set{false};
    NWMutex lock;
    uint64_t device = 0;
    uint64_t inode = 0;
    int error = 0;
};

ReadFaultSetting& read_fault()
{
    static ReadFaultSetting setting;
    return setting;
}

}  // namespace

void NWAsyncFile::SetReadFault(uint64_t device, uint64_t inode, int error)
{
    ReadFaultSetting& fault = read_fault();
    NWMutexLock hold(fault.lock);
    fault.device = device;
    fault.inode = inode;
    fault.error = error;
    // An error of 0 switches the fault off.
    fault.set.store(error != 0, std::memory_order_release);
}

int NWAsyncFile::ReadFault(int fd)
{
    ReadFaultSetting& fault = read_fault();
    // Checked before the lock and fstat, so reads pay only for one atomic load while no fault is
    // set.
    if (!fault.set.load(std::memory_order_acquire)) return 0;
    struct stat info;
    if (fstat(fd, &info) != 0) return 0;
    NWMutexLock hold(fault.lock);
    return uint64_t(info.st_dev) == fault.device && uint64_t(info.st_ino) == fault.inode ? fault.error : 0;
}

bool NWAsyncFile::GetStamp(int64_t* size, int64_t* modified)
{
    struct stat info;
    int fd = m_fd.load(std::memory_order_relaxed);
    // On failure neither output is written. The time is in nanoseconds: 2 s and 5 ns give
    // 2000000005.
    if (fd < 0 || fstat(fd, &info) != 0) return false;
    *size = int64_t(info.st_size);
    *modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

void NWAsyncFile::Release(NWAsyncFile** file)
{
    NWAsyncFile* released = *file;
    *file = nullptr;
    if (released == nullptr) return;
    released->m_lock.Lock();
    // Waiting requests complete now, but an operation still with a worker keeps the file; the last
    // OnComplete then deletes it.
    if (--released->m_refs == 0) {
        // What is still pending is aborted by the close.
        int aborted = nw_map_os_error(NW_ERROR_OPERATION_ABORTED, __FILE__, __LINE__);
        released->CompleteAll(released->m_reads, aborted);
        released->CompleteAll(released->m_writes, aborted);
    }
    released->UnlockAndCheck();
}

// Called with the lock held, as the last step of an operation on the file. The object may be gone
// when it returns, so callers must not touch members after it.
void NWAsyncFile::UnlockAndCheck()
{
    // The descriptor closes only once no worker can still be using it.
    if (m_refs == 0 && m_inFlight == 0 && m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
    bool finished = m_refs == 0 && m_inFlight == 0 && m_fd < 0 && m_reads.IsEmpty() && m_writes.IsEmpty();
    if (!finished) {
        m_lock.Unlock();
        return;
    }
    // A file that was never opened has no manager to leave. Taking the manager's lock inside the
    // file's follows the same order as Queue.
    if (m_attached) {
        NWMutexLock hold(m_manager->m_lock);
        m_manager->DetachLocked(this);
    }
    // The lock is a member, so it has to be released before the object is deleted.
    m_lock.Unlock();
    delete this;
}

}  // namespace NW
