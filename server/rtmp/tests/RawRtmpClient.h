#pragma once
// A blocking loopback RTMP client for tests: plain handshake, raw chunk writing (one chunk per
// message) and a small chunk reader for the server's messages.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <vector>

namespace RawRtmp {

// A port that was free a moment ago on every address. Taken at random below the kernel's
// ephemeral range, so the client sockets of tests running alongside never land on it, and never
// the same port twice in one process.
inline uint16_t FreePort()
{
    static std::mutex lock;
    static std::set<uint16_t> given;
    static std::mt19937 random(uint32_t(getpid()) * 2654435761u ^
                               uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::lock_guard<std::mutex> hold(lock);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        uint16_t port = uint16_t(std::uniform_int_distribution<int>(20000, 32767)(random));
        if (given.count(port)) continue;
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = htons(port);
        bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (free) {
            given.insert(port);
            return port;
        }
    }
    return 0;
}

struct Message {
    uint32_t channel = 0;
    uint32_t type = 0;
    uint32_t streamId = 0;
    // Absolute, from the chunk headers' times and increments.
    uint32_t timestamp = 0;
    std::vector<uint8_t> payload;

    uint32_t U32(size_t at) const
    {
        return uint32_t(payload[at]) << 24 | uint32_t(payload[at + 1]) << 16 | uint32_t(payload[at + 2]) << 8 |
               payload[at + 3];
    }
    uint16_t U16(size_t at) const { return uint16_t(payload[at] << 8 | payload[at + 1]); }
    // A text of the AMF0 payload, found byte for byte.
    bool Contains(const char* text) const
    {
        size_t n = std::strlen(text);
        for (size_t i = 0; i + n <= payload.size(); ++i)
            if (std::memcmp(payload.data() + i, text, n) == 0) return true;
        return false;
    }
};

class Client {
public:
    enum Read { kMessage, kClosed, kTimeout };

    ~Client() { Close(); }

    bool Connect(uint16_t port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    // Speaks over a socket accepted elsewhere (a test playing the server), which it then owns.
    void Adopt(int fd) { m_fd = fd; }
    void Close()
    {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

    // Between these, what is sent is collected and goes to the socket in one write.
    void HoldSends() { m_holding = true; }
    bool FlushSends()
    {
        m_holding = false;
        std::vector<uint8_t> held;
        held.swap(m_held);
        return SendBytes(held.data(), held.size());
    }

    bool SendBytes(const void* bytes, size_t length)
    {
        const uint8_t* p = static_cast<const uint8_t*>(bytes);
        if (m_holding) {
            m_held.insert(m_held.end(), p, p + length);
            return true;
        }
        while (length > 0) {
            ssize_t n = send(m_fd, p, length, MSG_NOSIGNAL);
            if (n <= 0) return false;
            p += n;
            length -= size_t(n);
        }
        return true;
    }

    // Exactly n bytes, or false on close or time-out.
    bool ReceiveBytes(uint8_t* out, size_t n, int timeoutMs)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (n > 0) {
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now())
                               .count());
            pollfd entry{m_fd, POLLIN, 0};
            if (left <= 0 || poll(&entry, 1, left) <= 0) {
                m_lastRead = kTimeout;
                return false;
            }
            ssize_t got = recv(m_fd, out, n, 0);
            if (got <= 0) {
                m_lastRead = kClosed;
                return false;
            }
            out += got;
            n -= size_t(got);
        }
        return true;
    }

    // True when the server closes the connection within the time, having sent nothing more.
    bool ClosedWithoutBytes(int timeoutMs)
    {
        uint8_t byte;
        return !ReceiveBytes(&byte, 1, timeoutMs) && m_lastRead == kClosed;
    }

    bool Handshake(uint8_t version = 3)
    {
        std::vector<uint8_t> c0c1(1 + 1536, 0);
        c0c1[0] = version;
        for (size_t i = 9; i < c0c1.size(); ++i) c0c1[i] = uint8_t(i * 7);
        if (!SendBytes(c0c1.data(), c0c1.size())) return false;
        std::vector<uint8_t> s(1 + 2 * 1536);
        if (!ReceiveBytes(s.data(), s.size(), 5000)) return false;
        return SendBytes(s.data() + 1, 1536); // C2 echoes S1
    }

    // One message in a single format-0 chunk (the caller keeps it within the chunk size).
    bool SendMessage(uint32_t channel, uint32_t type, uint32_t streamId, const std::vector<uint8_t>& payload,
                     uint32_t timestamp = 0)
    {
        return SendChunked(channel, type, streamId, payload, timestamp, UINT32_MAX);
    }

    // One message cut into chunks of the size: a format-0 chunk, then format-3 ones.
    bool SendChunked(uint32_t channel, uint32_t type, uint32_t streamId, const std::vector<uint8_t>& payload,
                     uint32_t timestamp, uint32_t chunkSize)
    {
        std::vector<uint8_t> bytes;
        // The first chunk announces the whole length.
        uint32_t length = uint32_t(payload.size());
        uint8_t header[12] = {uint8_t(channel & 0x3f), uint8_t(timestamp >> 16), uint8_t(timestamp >> 8),
                              uint8_t(timestamp), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length),
                              uint8_t(type), uint8_t(streamId), uint8_t(streamId >> 8), uint8_t(streamId >> 16),
                              uint8_t(streamId >> 24)};
        bytes.insert(bytes.end(), header, header + 12);
        for (size_t at = 0; at < payload.size(); at += chunkSize) {
            if (at > 0) bytes.push_back(uint8_t(0xC0 | (channel & 0x3f)));
            size_t n = payload.size() - at < chunkSize ? payload.size() - at : chunkSize;
            bytes.insert(bytes.end(), payload.begin() + long(at), payload.begin() + long(at + n));
        }
        return SendBytes(bytes.data(), bytes.size());
    }

    bool SetChunkSize(uint32_t size)
    {
        return SendMessage(2, 1, 0, {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)});
    }

    // An AMF0 "connect" command with an "app" property.
    bool SendConnect(const char* app)
    {
        std::vector<uint8_t> p = CommandStart("connect");
        p.push_back(3);
        AppendText(p, "app");
        p.push_back(2);
        AppendText(p, app);
        p.push_back(0);
        p.push_back(0);
        p.push_back(9);
        return SendMessage(3, 20, 0, p);
    }

    // An AMF0 command with a null command object and string arguments, in one chunk.
    bool SendCommand(const char* name, const std::vector<std::string>& arguments)
    {
        std::vector<uint8_t> p = CommandStart(name);
        p.push_back(5);
        for (const std::string& argument : arguments) {
            p.push_back(2);
            AppendText(p, argument.c_str());
        }
        return SendMessage(3, 20, 0, p);
    }
    bool SendCommand(const char* name, const std::string& argument)
    {
        return SendCommand(name, std::vector<std::string>{argument});
    }

    // The next complete message from the server (chunk size 128 unless the server sets another).
    Read ReadMessage(Message& message, int timeoutMs)
    {
        m_lastRead = kMessage;
        for (;;) {
            uint8_t basic;
            if (!ReceiveBytes(&basic, 1, timeoutMs)) return m_lastRead;
            uint32_t format = basic >> 6;
            uint32_t channel = basic & 0x3f;
            if (channel == 0 || channel == 1) {
                uint8_t extra[2] = {};
                if (!ReceiveBytes(extra, channel == 0 ? 1 : 2, timeoutMs)) return m_lastRead;
                channel = 64 + extra[0] + (channel == 1 ? extra[1] * 256u : 0u);
            }
            Partial& partial = m_partial[channel];
            static const size_t kHeaderSizes[4] = {11, 7, 3, 0};
            uint8_t h[11];
            if (!ReceiveBytes(h, kHeaderSizes[format], timeoutMs) && kHeaderSizes[format] > 0) return m_lastRead;
            uint32_t stamp = format < 3 ? uint32_t(h[0] << 16 | h[1] << 8 | h[2]) : 0;
            if (format <= 1) {
                partial.length = uint32_t(h[3] << 16 | h[4] << 8 | h[5]);
                partial.type = h[6];
            }
            if (format == 0) partial.streamId = uint32_t(h[7] | h[8] << 8 | h[9] << 16 | h[10] << 24);
            if (format < 3 && stamp == 0xffffff) {
                uint8_t ext[4];
                if (!ReceiveBytes(ext, 4, timeoutMs)) return m_lastRead;
                stamp = uint32_t(ext[0]) << 24 | uint32_t(ext[1]) << 16 | uint32_t(ext[2]) << 8 | ext[3];
            }
            if (partial.data.empty()) {
                // After a format-0 header its time is the increment a format-3 start repeats.
                if (format == 0) partial.timestamp = partial.delta = stamp;
                else if (format == 3) partial.timestamp += partial.delta;
                else partial.timestamp += partial.delta = stamp;
            }
            uint32_t left = partial.length - uint32_t(partial.data.size());
            uint32_t n = left < m_chunkSize ? left : m_chunkSize;
            size_t at = partial.data.size();
            partial.data.resize(at + n);
            if (n > 0 && !ReceiveBytes(partial.data.data() + at, n, timeoutMs)) return m_lastRead;
            if (partial.data.size() < partial.length) continue;
            message.channel = channel;
            message.type = partial.type;
            message.streamId = partial.streamId;
            message.timestamp = partial.timestamp;
            message.payload.swap(partial.data);
            partial.data.clear();
            if (message.type == 1 && message.payload.size() == 4) m_chunkSize = message.U32(0);
            return kMessage;
        }
    }

    // Reads until a message of the type arrives; false on close or time-out.
    bool WaitFor(uint32_t type, Message& message, int timeoutMs)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now())
                               .count());
            if (left <= 0 || ReadMessage(message, left) != kMessage) return false;
            if (message.type == type) return true;
        }
    }

    Read LastRead() const { return m_lastRead; }
    int Fd() const { return m_fd; }

private:
    static void AppendText(std::vector<uint8_t>& p, const char* s)
    {
        size_t n = std::strlen(s);
        p.push_back(uint8_t(n >> 8));
        p.push_back(uint8_t(n));
        p.insert(p.end(), s, s + n);
    }
    // Name and transaction id 1.
    static std::vector<uint8_t> CommandStart(const char* name)
    {
        std::vector<uint8_t> p{2};
        AppendText(p, name);
        const uint8_t one[9] = {0, 0x3f, 0xf0, 0, 0, 0, 0, 0, 0};
        p.insert(p.end(), one, one + 9);
        return p;
    }

    struct Partial {
        uint32_t length = 0;
        uint32_t type = 0;
        uint32_t streamId = 0;
        uint32_t timestamp = 0;
        uint32_t delta = 0;
        std::vector<uint8_t> data;
    };
    int m_fd = -1;
    bool m_holding = false;
    std::vector<uint8_t> m_held;
    uint32_t m_chunkSize = 128;
    std::map<uint32_t, Partial> m_partial;
    Read m_lastRead = kMessage;
};

} // namespace RawRtmp
