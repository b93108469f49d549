#pragma once
// One file request of the file streamer: the found path, its fstat and its open descriptor until
// the sender takes it, the range, what is left to send, and the sender that reads the file.
// Stored as the connection's filter context.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "HTTPConn.h"
#include "HTTPFile.h"
#include "HTTPFileSender.h"
#include "HTTPFileStreamer.h"
#include "HTTPMsg.h"

namespace HTTP {

class HTTPFSCtx : public HTTPFileHandler {
public:
    enum State : uint32_t { kCreated = 0, kHeadQueued = 4, kSendingBody = 5 };
    enum FilterEvent : uint8_t { kEvSendHeaders = 1, kEvFileReady = 2 };

    HTTPFSCtx(HTTPConn* connection, const HTTPFileStreamer::Found& found, const HTTPRange& range)
        : m_connection(connection), m_path(found.path), m_info(found.info), m_range(range), m_sender(connection, this),
          m_fd(found.fd)
    {
    }
    ~HTTPFSCtx() override
    {
        if (m_fd >= 0) close(m_fd);
    }
    HTTPFSCtx(const HTTPFSCtx&) = delete;
    HTTPFSCtx& operator=(const HTTPFSCtx&) = delete;

    int TakeDescriptor() { return std::exchange(m_fd, -1); }

    void OnFileReady() override { m_connection->PostFilterEvent(kEvFileReady, nullptr, 0); }

    HTTPConn* m_connection;
    std::string m_path;
    // The found file's fstat.
    struct stat m_info;
    HTTPRange m_range;
    uint64_t m_remaining = 0;
    uint32_t m_state = kCreated;
    HTTPFileSender m_sender;

private:
    int m_fd;
};

} // namespace HTTP
