#include "NWMP/NWSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "NWMP/NWAsyncFile.h"
#include "NWMP/NWBuffer.h"
#include "NWMP/NWErrorCodes.h"
#include "NWMP/NWIOManager.h"
#include "NWMP/NWIOWorkerPool.h"
#include "NWMP/NWSendList.h"
#include "NWMP/NWTask.h"

namespace NW {

namespace {

// Pieces handed to one sendmsg; a longer buffer goes in several calls.
constexpr int kSendPieces = 64;
// ICMP errors of earlier datagrams that a datagram receive skips, at most this many in a row.
constexpr uint32_t kDatagramRetries = 20;

int SystemFamily(int family) { return family == NW_AF_INET6 ? AF_INET6 : AF_INET; }

// Receive buffers in use at once are few (one a worker, and those holding unclaimed bytes).
NWFixedAlloc* RecvBufferPool()
{
    static NWFixedAlloc* pool = NWFixedAlloc::GetPool(NWSocket::kRecvBufferSize, 16);
    return pool;
}

int BindError(int err)
{
    switch (err) {
    case EACCES: case EPERM: return 6;
    case EINVAL: return 15;
    case EADDRINUSE: return 5;
    case EADDRNOTAVAIL: return 4;
    default: return 34;
    }
}

bool DatagramRetryError(int err) { return err == ECONNREFUSED || err == ECONNRESET || err == ENETRESET || err == EHOSTUNREACH; }

// A pooled object, or null when no memory can be had.
template <class T, class... Args>
T* TryNew(Args... args)
{
    try {
        return new T(args...);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

NWSocket::NWSocket() = default;

NWSocket::~NWSocket()
{
    if (m_fd >= 0) close(m_fd);
    ReleaseRecvBuffer();
}

void NWSocket::ReleaseRecvBuffer()
{
    if (m_recvBuffer == nullptr) return;
    NWFixedAlloc::Free(RecvBufferPool(), m_recvBuffer);
    m_recvBuffer = nullptr;
    m_recvStart = m_recvCount = 0;
}

int NWSocket::Open(NWIOManager* manager, int family, uint32_t type)
{
    if ((family != NW_AF_INET && family != NW_AF_INET6) || (type != kDatagram && type != kStream)) return 48;
    int kind = type == kDatagram ? SOCK_DGRAM : SOCK_STREAM;
    int fd = socket(SystemFamily(family), kind | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        int err = errno;
        if (err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM) return 13;
        if (err == EAFNOSUPPORT || err == EPROTONOSUPPORT || err == ESOCKTNOSUPPORT) return 48;
        return 34;
    }
    int on = 1;
    // As on Windows, an IPv6 socket carries IPv6 only, so IPv4 and IPv6 listeners share a port.
    if (family == NW_AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (type == kDatagram) {
        int size = 0;
        socklen_t length = sizeof size;
        if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length) == 0 && size < 32768) {
            size = 32768;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        }
    }
    {
        NWMutexLock hold(m_lock);
        m_fd = fd;
        m_family = uint16_t(family);
        m_type = type;
        m_manager = manager;
    }
    manager->Attach(this);
    return 0;
}

int NWSocket::Bind(const NWSockAddr* address, uint32_t options)
{
    NWMutexLock hold(m_lock);
    if (m_fd < 0) return 12;
    if (address->family != m_family) return 47;
    if ((options & kReuseAddress) && address->port != 0) {
        int on = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_storage system;
    uint32_t length;
    if (!nw_sockaddr_to_system(address, reinterpret_cast<sockaddr*>(&system), &length)) return 47;
    if (bind(m_fd, reinterpret_cast<sockaddr*>(&system), length) != 0) return BindError(errno);
    m_flags |= kBound;
    return 0;
}

int NWSocket::Listen(int backlog)
{
    NWMutexLock hold(m_lock);
    if (m_fd < 0) return 12;
    if (listen(m_fd, backlog == 0 ? SOMAXCONN : backlog) != 0) return 34;
    // An accept that finds the backlog empty waits for the event of the next connection.
    if (WatchForEvents() != 0) return 34;
    m_flags |= kListening;
    return 0;
}

int NWSocket::Connect(const NWSockAddr* address, NWTask* task, NWIOContext::Callback callback, void* context)
{
    if (nw_sockaddr_is_multicast(address)) return 43;
    m_lock.Lock();
    if (m_fd < 0) {
        m_lock.Unlock();
        return 12;
    }
    if (!(m_flags & kBound)) {
        NWSockAddr any;
        nw_sockaddr_init_any(&any, m_family);
        sockaddr_storage system;
        uint32_t length;
        nw_sockaddr_to_system(&any, reinterpret_cast<sockaddr*>(&system), &length);
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&system), length) != 0) {
            int code = BindError(errno);
            m_lock.Unlock();
            return code;
        }
        m_flags |= kBound;
    }
    NWSockConnectContext* record = TryNew<NWSockConnectContext>(callback, context);
    if (record == nullptr) {
        m_lock.Unlock();
        return 1;
    }
    sockaddr_storage system;
    uint32_t length = 0;
    nw_sockaddr_to_system(address, reinterpret_cast<sockaddr*>(&system), &length);
    int result = connect(m_fd, reinterpret_cast<sockaddr*>(&system), length);
    int err = result == 0 ? 0 : errno;
    if (m_type == kStream) m_peer = *address;
    nw_take_task(record, task);
    if (err == EINPROGRESS || err == EINTR) {
        m_flags |= kConnecting;
        m_connect = record;
    } else {
        // Done at once, or failed at once: either way the completion comes now.
        if (err == 0) m_flags |= kConnected;
        if (m_type == kDatagram) m_peer = *address;
        CompleteRecord(record, err == 0 ? 0 : nw_map_errno(err, __FILE__, __LINE__));
    }
    UnlockAndCheck();
    return 0;
}

int NWSocket::Accept(NWTask* task, NWIOContext::Callback callback, void* context)
{
    m_lock.Lock();
    if (m_fd < 0) {
        m_lock.Unlock();
        return 12;
    }
    NWSockAcceptContext* record = TryNew<NWSockAcceptContext>(callback, context);
    NWSocket* prepared = record != nullptr ? Prepare() : nullptr;
    if (prepared == nullptr) {
        delete record;
        m_lock.Unlock();
        return 1;
    }
    record->m_socket = prepared;
    nw_take_task(record, task);
    m_accepts.AddTail(record);
    PumpAccept();
    UnlockAndCheck();
    return 0;
}

int NWSocket::AcceptWaiting(NWSocket** accepted)
{
    *accepted = nullptr;
    m_lock.Lock();
    int code = 53;
    if (m_fd < 0) {
        code = 12;
    } else if (m_accepts.IsEmpty() && !m_backlogEmpty) {
        NWSocket* prepared = Prepare();
        for (code = prepared != nullptr ? 53 : 1; prepared != nullptr;) {
            NWSockAddr peer;
            int err = AcceptInto(prepared, &peer, false);
            if (err == 0) {
                *accepted = prepared;
                code = 0;
                break;
            }
            if (err == EINTR || err == ECONNABORTED || err == EPROTO) continue;
            if (err == EAGAIN || err == EWOULDBLOCK) m_backlogEmpty = true;
            else code = nw_map_errno(err, __FILE__, __LINE__);
            DestroyPrepared(prepared);
            break;
        }
    }
    NWIOManager* manager = m_manager;
    UnlockAndCheck();
    // The new socket is nobody else's yet: it joins the manager (its lock and slot) after the
    // listening socket's lock is left, which the I/O workers take for every connection's event.
    if (*accepted != nullptr) manager->Attach(*accepted);
    return code;
}

NWSocket* NWSocket::Prepare()
{
    NWSocket* prepared = TryNew<NWSocket>();
    if (prepared == nullptr) return nullptr;
    prepared->m_manager = m_manager;
    prepared->m_type = m_type;
    prepared->m_family = m_family;
    return prepared;
}

bool NWSocket::BeginRequest(NWSockIOContext* request, NWBuffer* buffer)
{
    m_lock.Lock();
    request->Preset(this, buffer);
    if (m_fd >= 0) return true;
    m_lock.Unlock();
    return false;
}

int NWSocket::Send(NWBuffer* buffer, NWTask* task, const NWSockAddr* destination, NWSockIOContext* request)
{
    if (!BeginRequest(request, buffer)) return 12;
    request->m_list = nullptr;
    request->m_file = nullptr;
    request->m_peer = (m_type == kDatagram && destination != nullptr) ? *destination : m_peer;
    return QueueSend(task, request);
}

int NWSocket::Send(const NWSendList* list, NWTask* task, NWSockIOContext* request)
{
    if (!BeginRequest(request, nullptr)) return 12;
    request->m_list = list;
    request->m_file = nullptr;
    request->m_peer = m_peer;
    return QueueSend(task, request);
}

int NWSocket::Send(NWAsyncFile* file, uint64_t offset, uint32_t length, NWTask* task, NWSockIOContext* request)
{
    if (!BeginRequest(request, nullptr)) return 12;
    request->m_list = nullptr;
    request->m_file = file;
    request->m_fileOffset = offset;
    request->m_fileLength = length;
    request->m_peer = m_peer;
    return QueueSend(task, request);
}

int NWSocket::QueueSend(NWTask* task, NWSockIOContext* request)
{
    bool tried = m_sends.IsEmpty();
    if (tried) {
        // Nothing ahead of it: try at once. A failure here is the caller's to see.
        int err = TrySend(request);
        if (err != 0) {
            m_lock.Unlock();
            return 34;
        }
    }
    nw_take_task(request, task);
    m_sends.AddTail(request);
    // What is left of a send just tried waits for room: no second call before the writable event.
    if (!tried || request->m_done >= SendLength(request)) PumpSend();
    UnlockAndCheck();
    return 0;
}

int NWSocket::Recv(NWBuffer* buffer, uint32_t wanted, NWTask* task, NWSockIOContext* request, uint32_t options)
{
    if (!BeginRequest(request, buffer)) return 12;
    request->m_block = nullptr;
    request->m_blockSize = 0;
    if (wanted == 0) wanted = NWBuffer::kBlockSize - (buffer->GetLength() & NWBuffer::kBlockMask);
    request->m_wanted = wanted;
    return QueueRecv(task, request, options);
}

int NWSocket::RecvFrom(uint8_t* block, uint32_t size, uint32_t wanted, NWTask* task, NWSockIOContext* request,
                       uint32_t options)
{
    if (!BeginRequest(request, nullptr)) return 12;
    request->m_block = block;
    request->m_blockSize = size;
    request->m_wanted = (wanted == 0 || wanted > size) ? size : wanted;
    return QueueRecv(task, request, options);
}

int NWSocket::QueueRecv(NWTask* task, NWSockIOContext* request, uint32_t options)
{
    if (m_type == kDatagram) request->m_wanted = 1;
    nw_take_task(request, task);
    m_recvs.AddTail(request);
    Deliver();
    PumpReceive();
    UnlockAndCheck();
    return (options & kQueuedResult) ? 53 : 0;
}

void NWSocket::Cancel(NWTask* task, uint32_t kinds)
{
    m_lock.Lock();
    if (kinds == 0 || m_fd < 0) {
        m_lock.Unlock();
        return;
    }
    auto cancel = [&](TNodeList<NWIOContext>& list) {
        for (NWIOContext* record = list.IsEmpty() ? nullptr : list.Begin(); record != nullptr;) {
            NWIOContext* next = list.NextOf(record);
            if (task == nullptr || record->m_target == task) {
                if (&list == &m_accepts) {
                    auto* accept = static_cast<NWSockAcceptContext*>(record);
                    DestroyPrepared(accept->m_socket);
                    accept->m_socket = nullptr;
                }
                CompleteRecord(record, 20);
            }
            record = next;
        }
    };
    if (kinds & kRecvs) cancel(m_recvs);
    if (kinds & kSends) cancel(m_sends);
    if (kinds & kAccepts) cancel(m_accepts);
    if ((kinds & kConnect) && m_connect != nullptr && (task == nullptr || m_connect->m_target == task)) {
        NWSockConnectContext* record = m_connect;
        m_connect = nullptr;
        m_flags &= ~kConnecting;
        CompleteRecord(record, 20);
        CloseHandle();
    }
    UnlockAndCheck();
}

void NWSocket::AddRef(NWSocket** out)
{
    {
        NWMutexLock hold(m_lock);
        ++m_refs;
    }
    *out = this;
}

void NWSocket::Release(NWSocket** socket)
{
    NWSocket* released = *socket;
    *socket = nullptr;
    if (released == nullptr) return;
    released->m_lock.Lock();
    if (--released->m_refs == 0 && released->m_fd >= 0) released->CloseHandle();
    released->UnlockAndCheck();
}

void NWSocket::ReserveHandles(uint64_t count)
{
    // The kernel doubles the table when a new handle does not fit, and in a process with threads
    // each growth waits for an RCU grace period inside that accept4 (tens of ms on a loaded
    // machine), with every connection behind it. A handle placed at the top grows it once, now;
    // the table never shrinks.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    uint64_t top = std::min<uint64_t>(count, limit.rlim_cur);
    if (top < 2) return;
    int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (probe < 0) return;
    int high = fcntl(probe, F_DUPFD_CLOEXEC, int(top - 1));
    if (high >= 0) close(high);
    close(probe);
}

int NWSocket::GetPeerAddress(NWSockAddr* out)
{
    NWMutexLock hold(m_lock);
    if (!(m_flags & kConnected)) return 40;
    *out = m_peer;
    return 0;
}

int NWSocket::GetLocalAddress(NWSockAddr* out)
{
    NWMutexLock hold(m_lock);
    if (!(m_flags & kBound) || m_fd < 0) return 21;
    sockaddr_storage system;
    socklen_t length = sizeof system;
    if (getsockname(m_fd, reinterpret_cast<sockaddr*>(&system), &length) != 0 ||
        !nw_sockaddr_from_system(out, reinterpret_cast<sockaddr*>(&system), length))
        return 34;
    return 0;
}

uint32_t NWSocket::GetFlags()
{
    NWMutexLock hold(m_lock);
    return m_flags;
}

void NWSocket::OnEvents(uint32_t events)
{
    if (m_fd < 0) return;
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
        if (m_flags & kListening) {
            // A connection came: the backlog is worth asking again.
            m_backlogEmpty = false;
            PumpAccept();
        } else
            PumpReceive();
    }
    if (events & (EPOLLOUT | EPOLLHUP | EPOLLERR)) {
        if (m_flags & kConnecting) FinishConnect();
        PumpSend();
    }
}

void NWSocket::CompleteRecord(NWIOContext* record, int result)
{
    switch (record->m_code) {
    case NW_EVENT_SOCKET_ACCEPT: static_cast<NWSockAcceptContext*>(record)->m_result = result; break;
    case NW_EVENT_SOCKET_CONNECT: static_cast<NWSockConnectContext*>(record)->m_result = result; break;
    default: static_cast<NWIORequest*>(record)->m_result = result; break;
    }
    nw_post_completion(record, this);
}

void NWSocket::CompleteAll(TNodeList<NWIOContext>& list, int result)
{
    while (!list.IsEmpty()) CompleteRecord(list.Begin(), result);
}

void NWSocket::CompleteAccepts(int result)
{
    while (!m_accepts.IsEmpty()) {
        auto* record = static_cast<NWSockAcceptContext*>(m_accepts.Begin());
        DestroyPrepared(record->m_socket);
        record->m_socket = nullptr;
        CompleteRecord(record, result);
    }
}

void NWSocket::Deliver()
{
    while (m_recvCount > 0 && !m_recvs.IsEmpty()) {
        auto* request = static_cast<NWSockIOContext*>(m_recvs.Begin());
        const uint8_t* bytes = m_recvBuffer + m_recvStart;
        uint32_t copied;
        if (m_type == kDatagram) {
            request->m_peer = m_source;
            if (m_source.port == 0) {  // no sender to answer: dropped
                m_recvCount = 0;
                break;
            }
        } else {
            request->m_peer = m_peer;
        }
        if (request->m_buffer != nullptr) {
            copied = request->m_buffer->Write(bytes, m_recvCount);
        } else {
            copied = std::min(m_recvCount, request->m_blockSize - request->m_done);
            std::memcpy(request->m_block + request->m_done, bytes, copied);
        }
        request->m_done += copied;
        if (m_type == kDatagram) {
            m_recvCount = 0;  // what did not fit of the datagram is gone
        } else {
            m_recvStart += copied;
            m_recvCount -= copied;
        }
        if (request->m_done >= request->m_wanted) CompleteRecord(request, 0);
        else if (copied == 0) break;
    }
}

void NWSocket::PumpReceive()
{
    ReceiveIntoBuffer();
    if (m_recvCount == 0) ReleaseRecvBuffer();
}

void NWSocket::ReceiveIntoBuffer()
{
    while (m_fd >= 0 && m_recvCount == 0 && !m_recvs.IsEmpty()) {
        if (m_recvBuffer == nullptr) {
            try {
                m_recvBuffer = static_cast<uint8_t*>(NWFixedAlloc::Alloc(RecvBufferPool()));
            } catch (...) {
                CompleteAll(m_recvs, 13);
                return;
            }
        }
        sockaddr_storage source;
        socklen_t sourceLength = sizeof source;
        const bool datagram = m_type == kDatagram;
        ssize_t n = recvfrom(m_fd, m_recvBuffer, kRecvBufferSize, 0,
                             datagram ? reinterpret_cast<sockaddr*>(&source) : nullptr,
                             datagram ? &sourceLength : nullptr);
        if (n > 0 || (n == 0 && m_type == kDatagram)) {
            m_recvStart = 0;
            m_recvCount = uint32_t(n);
            m_retries = 0;
            if (m_type == kDatagram && !nw_sockaddr_from_system(&m_source, reinterpret_cast<sockaddr*>(&source),
                                                                sourceLength))
                m_source = NWSockAddr{};
            if (m_type == kDatagram && n == 0) continue;  // an empty datagram fills no request
            Deliver();
            continue;
        }
        if (n == 0) {  // the peer closed the stream
            CompleteAll(m_recvs, 14);
            return;
        }
        int err = errno;
        if (err == EAGAIN || err == EWOULDBLOCK) {
            // A worker goes on when bytes arrive.
            if (int code = WatchForEvents()) CompleteAll(m_recvs, code);
            return;
        }
        if (err == EINTR) continue;
        if (m_type == kDatagram && DatagramRetryError(err)) {
            if (++m_retries <= kDatagramRetries) continue;
            m_retries = 0;
            CompleteAll(m_recvs, 34);
            return;
        }
        CompleteAll(m_recvs, nw_map_errno(err, __FILE__, __LINE__));
        return;
    }
}

uint32_t NWSocket::SendLength(const NWSockIOContext* request)
{
    if (request->m_file != nullptr) return request->m_fileLength;
    return request->m_list != nullptr ? request->m_list->GetLength() : request->m_buffer->GetLength();
}

int NWSocket::TrySendFile(NWSockIOContext* request)
{
    // sendfile has no MSG_NOSIGNAL: a peer that has closed makes it raise SIGPIPE, which would end
    // the process. The thread that sends keeps the signal blocked (set once per thread) and takes
    // back the one an EPIPE left pending.
    static thread_local bool pipeBlocked = false;
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    if (!pipeBlocked) pipeBlocked = pthread_sigmask(SIG_BLOCK, &pipe, nullptr) == 0;
    int source = request->m_file->m_fd.load(std::memory_order_relaxed);
    while (request->m_done < request->m_fileLength) {
        off_t offset = off_t(request->m_fileOffset + request->m_done);
        uint32_t asked = request->m_fileLength - request->m_done;
        ssize_t n = sendfile(m_fd, source, &offset, asked);
        if (n > 0) {
            // Short: the socket is full, or the file ended early (it shrank). Only the next call
            // tells which, and only a send that found the socket full is sure of a writable event.
            request->m_done += uint32_t(n);
            continue;
        }
        // The file ended before the range did.
        if (n == 0) return EIO;
        int err = errno;
        if (err == EAGAIN || err == EWOULDBLOCK) return 0;
        if (err == EPIPE) {
            timespec now{};
            sigtimedwait(&pipe, nullptr, &now);
        }
        if (err != EINTR) return err;
    }
    return 0;
}

int NWSocket::TrySend(NWSockIOContext* request)
{
    if (request->m_file != nullptr) return TrySendFile(request);
    NWBuffer* buffer = request->m_buffer;
    const NWSendList* list = request->m_list;
    uint32_t total = SendLength(request);
    while (request->m_done < total) {
        iovec pieces[kSendPieces];
        int count = 0;
        if (list != nullptr) {
            count = list->Pieces(request->m_done, pieces, kSendPieces);
        } else {
            buffer->Rewind();
            buffer->Skip(request->m_done);
            uint32_t length;
            while (count < kSendPieces) {
                uint8_t* p = buffer->ReadPtr(NWBuffer::kBlockSize, length);
                if (p == nullptr) break;
                pieces[count++] = iovec{p, length};
            }
            buffer->Rewind();
            buffer->Skip(request->m_done);
        }
        sockaddr_storage destination;
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = size_t(count);
        if (m_type == kDatagram) {
            uint32_t destinationLength = 0;
            if (nw_sockaddr_to_system(&request->m_peer, reinterpret_cast<sockaddr*>(&destination), &destinationLength)) {
                message.msg_name = &destination;
                message.msg_namelen = destinationLength;
            }
        }
        ssize_t n = sendmsg(m_fd, &message, MSG_NOSIGNAL | (request->m_more ? MSG_MORE : 0));
        int err = n < 0 ? errno : 0;
        if (n >= 0) {
            // A datagram goes whole or not at all.
            request->m_done = m_type == kDatagram ? total : request->m_done + uint32_t(n);
            if (buffer != nullptr) buffer->Skip(uint32_t(n));
            continue;
        }
        if (err == EAGAIN || err == EWOULDBLOCK) return 0;
        if (err == EINTR) continue;
        return err;
    }
    return 0;
}

void NWSocket::PumpSend()
{
    while (m_fd >= 0 && !m_sends.IsEmpty()) {
        auto* request = static_cast<NWSockIOContext*>(m_sends.Begin());
        int err = TrySend(request);
        if (err != 0) {
            CompleteRecord(request, nw_map_errno(err, __FILE__, __LINE__));
            continue;
        }
        if (request->m_done < SendLength(request)) return;  // waits for room
        CompleteRecord(request, 0);
    }
}

void NWSocket::PumpAccept()
{
    while (m_fd >= 0 && !m_backlogEmpty && !m_accepts.IsEmpty()) {
        auto* record = static_cast<NWSockAcceptContext*>(m_accepts.Begin());
        int err = AcceptInto(record->m_socket, &record->m_peer, true);
        if (err == EAGAIN || err == EWOULDBLOCK) {
            m_backlogEmpty = true;
            return;
        }
        // A connection that went before it was taken: take the next one.
        if (err == EINTR || err == ECONNABORTED || err == EPROTO) continue;
        if (err != 0) {
            DestroyPrepared(record->m_socket);
            record->m_socket = nullptr;
        }
        CompleteRecord(record, err == 0 ? 0 : nw_map_errno(err, __FILE__, __LINE__));
    }
}

int NWSocket::AcceptInto(NWSocket* prepared, NWSockAddr* peer, bool attach)
{
    sockaddr_storage remote;
    socklen_t remoteLength = sizeof remote;
    int fd = accept4(m_fd, reinterpret_cast<sockaddr*>(&remote), &remoteLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return errno;
    *peer = NWSockAddr{};
    nw_sockaddr_from_system(peer, reinterpret_cast<sockaddr*>(&remote), remoteLength);
    {
        NWMutexLock hold(prepared->m_lock);
        prepared->m_fd = fd;
        prepared->m_peer = *peer;
        prepared->m_family = peer->family;
        prepared->m_flags = kConnected | kBound;
    }
    if (attach) m_manager->Attach(prepared);
    return 0;
}

void NWSocket::FinishConnect()
{
    int err = 0;
    socklen_t length = sizeof err;
    if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &length) != 0) err = errno;
    if (err == 0) {
        // Writable with no error means connected; anything else is still under way.
        sockaddr_storage peer;
        socklen_t peerLength = sizeof peer;
        if (getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
            if (errno == ENOTCONN) return;
            err = errno;
        }
    }
    m_flags &= ~kConnecting;
    if (m_connect == nullptr) return;
    NWSockConnectContext* record = m_connect;
    m_connect = nullptr;
    if (err == 0) m_flags |= kConnected;
    CompleteRecord(record, err == 0 ? 0 : nw_map_errno(err, __FILE__, __LINE__));
}

void NWSocket::CloseHandle()
{
    // Out of the epoll set before the close: a close alone drops the handle from the set only with
    // the file's last reference, and a worker whose epoll_wait is polling the handle at that moment
    // holds one. Its release then waits until that worker next returns from epoll_wait (the
    // kernel defers it to the thread's way back), so an idle worker kept the connection open,
    // its FIN unsent, with no descriptor left to close. An event already on its way carries the
    // socket's key, which finds nothing once the socket has finished.
    if (m_watched) {
        epoll_event none{};
        epoll_ctl(m_manager->m_epoll, EPOLL_CTL_DEL, m_fd, &none);
        m_watched = false;
    }
    close(m_fd);
    m_fd = -1;
    // What was still pending is aborted by the close.
    int aborted = nw_map_os_error(NW_ERROR_OPERATION_ABORTED, __FILE__, __LINE__);
    CompleteAll(m_recvs, aborted);
    CompleteAll(m_sends, aborted);
    CompleteAccepts(aborted);
    CompleteConnect(aborted);
}

void NWSocket::CompleteConnect(int result)
{
    if (m_connect == nullptr) return;
    NWSockConnectContext* record = m_connect;
    m_connect = nullptr;
    m_flags &= ~kConnecting;
    CompleteRecord(record, result);
}

void NWSocket::DestroyPrepared(NWSocket* prepared)
{
    if (prepared == nullptr) return;
    // Never attached and never shared: nothing else can reach it.
    delete prepared;
}

void NWSocket::UpdateWriteWatch()
{
    if (m_fd < 0 || !m_attached) return;
    // Sends that went whole complete before this runs, so one still queued waits for room.
    bool wanted = (m_flags & kConnecting) != 0 || !m_sends.IsEmpty();
    // A socket not yet in the epoll set reports nothing: only a wait for room adds it.
    if (wanted == m_watchingWrite || (!wanted && !m_watched)) return;
    int err = m_manager->Watch(this, wanted);
    // Without the event nothing would wake what waits: it fails instead of hanging. A watch that
    // cannot be dropped only costs spare wake-ups.
    if (err != 0 && wanted) {
        int code = nw_map_errno(err, __FILE__, __LINE__);
        CompleteAll(m_sends, code);
        CompleteConnect(code);
    }
}

int NWSocket::WatchForEvents()
{
    if (m_watched || m_fd < 0 || !m_attached) return 0;
    int err = m_manager->Watch(this, m_watchingWrite);
    return err == 0 ? 0 : nw_map_errno(err, __FILE__, __LINE__);
}

void NWSocket::UnlockAndCheck()
{
    UpdateWriteWatch();
    bool finished = m_refs == 0 && m_fd < 0 && !(m_flags & kConnecting) && m_connect == nullptr &&
                    m_recvs.IsEmpty() && m_sends.IsEmpty() && m_accepts.IsEmpty();
    if (!finished) {
        m_lock.Unlock();
        return;
    }
    // A worker still handling an event of this socket runs the check again when it is done.
    if (m_attached && !m_manager->Vacate(this)) {
        m_lock.Unlock();
        return;
    }
    m_lock.Unlock();
    delete this;
}

}  // namespace NW
