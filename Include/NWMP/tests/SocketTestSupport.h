#pragma once
// Helpers of the socket and file tests: a task that collects completions, plain POSIX loopback
// peers and a count of the process's open descriptors.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

#include "NWMP/NWAsyncFile.h"
#include "NWMP/NWSockAddr.h"
#include "NWMP/NWSocket.h"
#include "NWMP/NWTask.h"
#include "NWMP/NWTaskMgr.h"

namespace NW::test {

// The sanitizer runtimes need descriptors of their own while they report, so tests that use up
// the process's descriptors do not run under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerBuild = true;
#else
inline constexpr bool kSanitizerBuild = false;
#endif

struct Completion {
    uint32_t code = 0;
    int result = -1;
    uint32_t done = 0;
    uint64_t offset = 0;
    void* target = nullptr;
    const void* record = nullptr;  // the request record (accept and connect records are gone)
    NWSocket* accepted = nullptr;  // holds the accepted socket's reference
};

// A task whose completions are collected in arrival order.
class CompletionCatcher {
public:
    explicit CompletionCatcher(NWTaskMgr* manager)
    {
        m_task = new NWTask;
        m_task->Bind(manager, 0);
    }
    ~CompletionCatcher()
    {
        for (Completion& c : m_completions) NWSocket::Release(&c.accepted);
        NWTask::Release(&m_task);
    }
    CompletionCatcher(const CompletionCatcher&) = delete;
    CompletionCatcher& operator=(const CompletionCatcher&) = delete;

    NWTask* Task() const { return m_task; }
    static void Catch(NWTask*, NWIOContext* record)
    {
        auto* self = static_cast<CompletionCatcher*>(record->m_context);
        Completion c;
        c.code = record->m_code;
        c.target = record->m_target;
        c.record = record;
        switch (record->m_code) {
        case NW_EVENT_SOCKET_ACCEPT: {
            auto* accept = static_cast<NWSockAcceptContext*>(record);
            c.result = accept->m_result;
            c.accepted = accept->m_socket;
            delete accept;
            break;
        }
        case NW_EVENT_SOCKET_CONNECT: {
            auto* connect = static_cast<NWSockConnectContext*>(record);
            c.result = connect->m_result;
            delete connect;
            break;
        }
        case kFileCode: {
            auto* file = static_cast<NWFileIOContext*>(record);
            c.result = file->m_result;
            c.done = file->m_done;
            c.offset = file->m_offset;
            break;
        }
        default: {
            auto* io = static_cast<NWSockIOContext*>(record);
            c.result = io->m_result;
            c.done = io->m_done;
            break;
        }
        }
        std::lock_guard<std::mutex> hold(self->m_mutex);
        self->m_completions.push_back(c);
        self->m_cond.notify_all();
    }
    // The next completion; false when none comes within the limit.
    bool Next(Completion* out, std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
    {
        std::unique_lock<std::mutex> hold(m_mutex);
        if (!m_cond.wait_for(hold, limit, [this] { return !m_completions.empty(); })) return false;
        *out = m_completions.front();
        m_completions.pop_front();
        return true;
    }
    size_t Pending()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_completions.size();
    }

    static constexpr uint32_t kFileCode = 0x7100;

private:
    NWTask* m_task = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::deque<Completion> m_completions;
};

inline NWSockAddr LoopbackAddress(bool ipv6, uint16_t port)
{
    NWSockAddr address;
    if (ipv6) {
        uint8_t bytes[16] = {};
        bytes[15] = 1;
        nw_sockaddr_init_ipv6(&address, bytes, port);
    } else {
        const uint8_t bytes[4] = {127, 0, 0, 1};
        nw_sockaddr_init_ipv4(&address, bytes, port);
    }
    return address;
}

// A plain listening socket on 127.0.0.1 with a free port.
class RawListener {
public:
    explicit RawListener(int backlog = 64)
    {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
        listen(m_fd, backlog);
        socklen_t length = sizeof in;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&in), &length);
        m_port = ntohs(in.sin_port);
    }
    ~RawListener() { Close(); }
    void Close()
    {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }
    int Accept() { return accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC); }
    uint16_t Port() const { return m_port; }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

inline int CountOpenFds()
{
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        closedir(dir);
    }
    return count - 1;  // the directory's own descriptor
}

}  // namespace NW::test
