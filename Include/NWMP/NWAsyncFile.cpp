#include "NWMP/NWAsyncFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWErrorCodes.h"
#include "NWMP/NWOpenFile.h"
#include "NWMP/NWTask.h"

namespace NW {

NWFileIOManager::NWFileIOManager() { m_work.Init(&m_lock); }

NWFileIOManager::~NWFileIOManager() = default;

int NWFileIOManager::Start(int flag)
{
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
            if (m_queue.IsEmpty()) return;
            operation = m_queue.RemoveHead();
        }
        NWAsyncFile* file = operation->m_file;
        ssize_t n;
        do {
            n = operation->m_kind == NWFileOverlapped::kRead
                    ? pread(file->m_fd, operation->m_bytes, operation->m_length, off_t(operation->m_offset))
                    : pwrite(file->m_fd, operation->m_bytes, operation->m_length, off_t(operation->m_offset));
        } while (n < 0 && errno == EINTR);
        operation->m_transferred = long(n);
        operation->m_error = n < 0 ? errno : 0;
        file->OnComplete(operation);
        delete operation;
    }
}

void NWFileIOManager::WakeWorkers()
{
    NWMutexLock hold(m_lock);
    m_work.Broadcast();
}

NWAsyncFile::NWAsyncFile() = default;

NWAsyncFile::~NWAsyncFile()
{
    if (m_fd >= 0) close(m_fd);
}

int NWAsyncFile::Open(NWFileIOManager* manager, const char* path, uint32_t flags)
{
    uint32_t access = (flags & kReadOnly) != 0 ? 0u : static_cast<uint32_t>(NW_FILE_READ_WRITE);
    int fd = nw_open_file(path, (flags & ~kReadOnly) | NW_FILE_OVERLAPPED | access, 1, nullptr);
    if (fd < 0) return (errno == EMFILE || errno == ENFILE || errno == ENOMEM) ? 13 : 34;
    {
        NWMutexLock hold(m_lock);
        m_fd = fd;
        m_manager = manager;
    }
    manager->Attach(this);
    return 0;
}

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
    if (!BeginRequest(request, buffer, offset)) return 12;
    if (wanted == 0) wanted = NWBuffer::kBlockSize - (buffer->GetLength() & NWBuffer::kBlockMask);
    request->m_wanted = wanted;
    nw_take_task(request, task);
    m_reads.AddTail(request);
    IssueRead();
    UnlockAndCheck();
    return (options & kQueuedResult) ? 53 : 0;
}

void NWAsyncFile::IssueRead()
{
    if (m_readInFlight != nullptr || m_reads.IsEmpty()) return;
    auto* request = static_cast<NWFileIOContext*>(m_reads.Begin());
    uint32_t room = request->m_wanted - request->m_done;
    uint8_t* space = request->m_buffer->GetWriteSpace(room);
    if (!Issue(NWFileOverlapped::kRead, request, space, room)) CompleteAll(m_reads, 1);
}

int NWAsyncFile::Write(NWBuffer* buffer, uint64_t offset, NWTask* task, NWFileIOContext* request)
{
    if (!BeginRequest(request, buffer, offset)) return 12;
    uint32_t length = 0;
    uint8_t* piece = buffer->ReadPtr(NWBuffer::kBlockSize, length);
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

bool NWAsyncFile::Issue(uint32_t kind, NWFileIOContext* request, uint8_t* bytes, uint32_t length)
{
    NWFileOverlapped* operation;
    try {
        operation = new NWFileOverlapped;
    } catch (...) {
        return false;
    }
    operation->m_file = this;
    operation->m_request = request;
    operation->m_kind = kind;
    operation->m_bytes = bytes;
    operation->m_length = length;
    operation->m_offset = request->m_offset;
    (kind == NWFileOverlapped::kRead ? m_readInFlight : m_writeInFlight) = operation;
    ++m_inFlight;
    m_manager->Queue(operation);
    return true;
}

void NWAsyncFile::OnComplete(NWFileOverlapped* operation)
{
    m_lock.Lock();
    --m_inFlight;
    if (operation->m_kind == NWFileOverlapped::kRead) {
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
        CompleteAll(m_reads, nw_map_errno(operation->m_error, __FILE__, __LINE__));
        return;
    }
    if (operation->m_transferred == 0) {
        CompleteAll(m_reads, 14);  // the end of the file
        return;
    }
    // A request cancelled meanwhile gets nothing: its bytes were never counted in its buffer.
    if (request != nullptr) {
        uint32_t n = uint32_t(operation->m_transferred);
        request->m_buffer->AdvanceWrite(n);
        request->m_offset += n;
        request->m_done += n;
        if (request->m_done >= request->m_wanted) CompleteRecord(request, 0);
    }
    if (m_fd >= 0 && m_refs > 0) IssueRead();
}

void NWAsyncFile::OnWrite(NWFileOverlapped* operation)
{
    NWFileIOContext* request = operation->m_request;
    if (request == nullptr) return;
    if (operation->m_transferred <= 0) {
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
    if (!issued) CompleteRecord(request, 34);
}

void NWAsyncFile::CompleteRecord(NWFileIOContext* request, int result)
{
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
            NWIOContext* next = list->NextOf(record);
            if (task == nullptr || record->m_target == task) CompleteRecord(static_cast<NWFileIOContext*>(record), 20);
            record = next;
        }
    }
    UnlockAndCheck();
}

uint64_t NWAsyncFile::GetSize()
{
    NWMutexLock hold(m_lock);
    struct stat info;
    if (m_fd < 0 || fstat(m_fd, &info) != 0) return 0;
    return uint64_t(info.st_size);
}

void NWAsyncFile::Release(NWAsyncFile** file)
{
    NWAsyncFile* released = *file;
    *file = nullptr;
    if (released == nullptr) return;
    released->m_lock.Lock();
    if (--released->m_refs == 0) {
        // What is still pending is aborted by the close.
        int aborted = nw_map_os_error(NW_ERROR_OPERATION_ABORTED, __FILE__, __LINE__);
        released->CompleteAll(released->m_reads, aborted);
        released->CompleteAll(released->m_writes, aborted);
    }
    released->UnlockAndCheck();
}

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
    if (m_attached) {
        NWMutexLock hold(m_manager->m_lock);
        m_manager->DetachLocked(this);
    }
    m_lock.Unlock();
    delete this;
}

}  // namespace NW
