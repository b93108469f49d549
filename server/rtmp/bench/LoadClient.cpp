// Load client of the live fan-out benchmark: thousands of RTMP players in one process on one
// epoll set. Each player does the plain handshake, "connect", "createStream" and "play",
// acknowledges the server's window, and counts its bytes, its audio/video messages and the time
// to its first media message. The phases before it show where that time goes: the end of the
// handshake (S0S1S2 received), the first command reply (the connect's "_result") and the play's
// "NetStream.Play.Start". Prints one summary line for all players.
//   rtmp_load_client PORT APP STREAM PLAYERS SECONDS
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// AMF0 text without a type marker: a two-byte big-endian length, then the bytes. Object property
// names use this form directly, and PutString adds the marker for values. The length field holds
// at most 65535.
void PutText(std::vector<uint8_t>& out, const std::string& text)
{
    out.push_back(uint8_t(text.size() >> 8));
    out.push_back(uint8_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

void PutString(std::vector<uint8_t>& out, const std::string& text)
{
    out.push_back(2);
    PutText(out, text);
}

void PutNumber(std::vector<uint8_t>& out, double value)
{
    // AMF0 numbers are eight-byte doubles, high byte first. Shifting the copied bits gives that
    // order whatever the host's byte order is.
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    out.push_back(0);
    for (int i = 7; i >= 0; --i) out.push_back(uint8_t(bits >> (8 * i)));
}

// One message in chunks of 128 bytes (the client never changes its chunk size).
void PutMessage(std::vector<uint8_t>& out, uint32_t channel, uint8_t type, uint32_t streamId,
                const std::vector<uint8_t>& payload)
{
    uint32_t length = uint32_t(payload.size());
    // A full (format 0) header with timestamp 0. The length is big-endian, but RTMP sends the
    // stream id low byte first. The channel must be 2 to 63 to fit the one-byte form.
    uint8_t header[12] = {uint8_t(channel), 0, 0, 0, uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length),
                          type, uint8_t(streamId), uint8_t(streamId >> 8), uint8_t(streamId >> 16),
                          uint8_t(streamId >> 24)};
    out.insert(out.end(), header, header + 12);
    for (size_t at = 0; at < payload.size(); at += 128) {
        // Each further chunk starts with a single format 3 byte. A payload of 300 bytes goes out
        // as 128, 128 and 44, so 12 + 300 + 2 = 314 bytes in all.
        if (at > 0) out.push_back(uint8_t(0xC0 | channel));
        out.insert(out.end(), payload.begin() + long(at), payload.begin() + long(std::min(payload.size(), at + 128)));
    }
}

// Builds all three commands once, and every player sends the same bytes in one go after its
// handshake, without waiting for replies. That is why the play has to assume its stream id instead
// of reading it from the createStream reply.
std::vector<uint8_t> Requests(uint16_t port, const std::string& app, const std::string& stream)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> p;
    PutString(p, "connect");
    PutNumber(p, 1);
    p.push_back(3);
    PutText(p, "app");
    PutString(p, app);
    PutText(p, "tcUrl");
    PutString(p, "rtmp://127.0.0.1:" + std::to_string(port) + "/" + app);
    // An empty property name followed by marker 9 closes the object opened by marker 3.
    p.insert(p.end(), {0, 0, 9});
    PutMessage(out, 3, 20, 0, p);
    p.clear();
    PutString(p, "createStream");
    PutNumber(p, 2);
    p.push_back(5);
    PutMessage(out, 3, 20, 0, p);
    p.clear();
    // Servers number the first stream of a connection 1.
    PutString(p, "play");
    PutNumber(p, 0);
    p.push_back(5);
    PutString(p, stream);
    PutMessage(out, 8, 20, 1, p);
    return out;
}

// What must be remembered per channel between chunks, as later headers leave out fields that did
// not change and messages of different channels may interleave.
struct ChunkStream {
    uint32_t length = 0;
    uint8_t type = 0;
    uint32_t done = 0;
    bool extended = false;
    // Payload of a control or command message being collected.
    std::vector<uint8_t> body;
};

// Chunk size (1), window size (5) and AMF0 commands (20) are the types whose content matters.
// Other payloads are only counted, which keeps the client cheap with many players.
bool Collected(uint8_t type) { return type == 1 || type == 5 || type == 20; }

// Looks for the text in the raw bytes, which spares decoding the AMF of a status message.
bool Contains(const std::vector<uint8_t>& bytes, const char* text)
{
    size_t length = std::strlen(text);
    return std::search(bytes.begin(), bytes.end(), text, text + length) != bytes.end();
}

struct Player {
    int fd = -1;
    enum { kHandshake, kStreaming, kClosed } phase = kHandshake;
    std::vector<uint8_t> out;
    // Bytes of out already sent; out is emptied only when this reaches its end.
    size_t outAt = 0;
    std::vector<uint8_t> in;
    Clock::time_point start;
    // Times in milliseconds since start; -1 means the phase was not reached and keeps the player
    // out of that median.
    double handshakeMs = -1;
    double replyMs = -1;
    double playStartMs = -1;
    double firstMediaMs = -1;
    uint64_t bytes = 0;
    uint64_t sinceAck = 0;
    uint64_t media = 0;
    uint64_t mediaBytes = 0;
    uint64_t mediaBytesAtMark = 0;
    // The RTMP default, valid until the server sends a type 1 message.
    uint32_t chunkSize = 128;
    uint32_t window = 2500000;
    std::map<uint32_t, ChunkStream> streams;
};

double SinceStart(const Player& player)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - player.start).count();
}

uint32_t Be(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

void Flush(Player& player)
{
    while (player.outAt < player.out.size()) {
        ssize_t n = send(player.fd, player.out.data() + player.outAt, player.out.size() - player.outAt, MSG_NOSIGNAL);
        // The rest stays queued at outAt and goes out on a later event of this socket. A broken
        // connection is noticed by the receive loop, not here.
        if (n <= 0) return;
        player.outAt += size_t(n);
    }
    player.out.clear();
    player.outAt = 0;
}

// Parses whole chunks; false on a protocol error.
bool Parse(Player& player, const std::vector<uint8_t>& requests)
{
    // Consumes what is complete and leaves the remainder in player.in for the next call. A chunk
    // changes the channel's state only once its header and payload are both there, so a break
    // halfway lets the same chunk be read again from its first byte.
    std::vector<uint8_t>& in = player.in;
    size_t at = 0;
    if (player.phase == Player::kHandshake) {
        // S0 is one byte, S1 and S2 are 1536 each, so nothing happens below 3073 bytes. Bytes
        // after that already belong to the chunk stream and are parsed below.
        if (in.size() < 1 + 2 * 1536) return true;
        // C2 echoes S1, then the requests.
        player.out.insert(player.out.end(), in.begin() + 1, in.begin() + 1 + 1536);
        player.out.insert(player.out.end(), requests.begin(), requests.end());
        at = 1 + 2 * 1536;
        player.phase = Player::kStreaming;
        player.handshakeMs = SinceStart(player);
    }
    for (;;) {
        size_t p = at;
        if (p >= in.size()) break;
        uint8_t basic = in[p++];
        uint32_t format = basic >> 6;
        uint32_t channel = basic & 0x3f;
        if (channel < 2) {
            // The values 0 and 1 announce one or two more bytes for larger channel ids. The bytes
            // 0x00 0x0A give 64 + 10 = 74, and 0x01 0x0A 0x01 give 64 + 10 + 256 = 330.
            size_t extra = channel == 0 ? 1 : 2;
            if (p + extra > in.size()) break;
            channel = 64 + in[p] + (channel == 1 ? in[p + 1] * 256u : 0u);
            p += extra;
        }
        // Header bytes after the basic header, by format: 11 is the full header, 7 drops the
        // stream id, 3 has the timestamp alone, and 0 repeats everything.
        static const size_t kSizes[4] = {11, 7, 3, 0};
        if (p + kSizes[format] > in.size()) break;
        ChunkStream& cs = player.streams[channel];
        // Work on copies; the channel's own values are replaced after the last length check.
        bool extended = cs.extended;
        uint32_t length = cs.length;
        uint8_t type = cs.type;
        if (format < 3) extended = Be(&in[p], 3) == 0xFFFFFF;
        if (format <= 1) {
            length = Be(&in[p + 3], 3);
            type = in[p + 6];
        }
        p += kSizes[format];
        // A timestamp field of 0xFFFFFF puts four more bytes after the header. Format 3 chunks
        // repeat them, so the flag is carried over from the channel; missing them would shift all
        // the parsing that follows.
        if (extended) {
            if (p + 4 > in.size()) break;
            p += 4;
        }
        // Formats 0 to 2 start a message. Format 3 continues one, or starts another with the same
        // header when the last one was finished and done is 0.
        uint32_t done = format < 3 ? 0 : cs.done;
        // With length 300 and chunk size 128, the third chunk has done at 256 and takes the
        // remaining 44 bytes.
        uint32_t n = std::min(length - done, player.chunkSize);
        if (p + n > in.size()) break;
        if (Collected(type)) {
            if (done == 0) cs.body.clear();
            cs.body.insert(cs.body.end(), in.begin() + long(p), in.begin() + long(p + n));
        }
        cs.extended = extended;
        cs.length = length;
        cs.type = type;
        cs.done = done + n;
        p += n;
        at = p;
        if (cs.done < cs.length) continue;
        cs.done = 0;
        // The top bit of the field is reserved, so it is masked off. The new size applies from the
        // next chunk in this same loop.
        if (type == 1 && cs.body.size() >= 4) player.chunkSize = Be(cs.body.data(), 4) & 0x7FFFFFFF;
        if (type == 5 && cs.body.size() >= 4) player.window = Be(cs.body.data(), 4);
        if (type == 20) {
            if (player.replyMs < 0) player.replyMs = SinceStart(player);
            if (player.playStartMs < 0 && Contains(cs.body, "NetStream.Play.Start")) player.playStartMs = SinceStart(player);
        }
        if (Collected(type)) cs.body.clear();
        if ((type == 8 || type == 9) && length > 0) {
            ++player.media;
            player.mediaBytes += length;
            if (player.firstMediaMs < 0) player.firstMediaMs = SinceStart(player);
        }
        // With a chunk size of 0 no message could ever advance, so the connection is given up.
        if (player.chunkSize == 0) return false;
    }
    // One erase for all parsed chunks, instead of moving the buffer's tail for each of them.
    in.erase(in.begin(), in.begin() + long(at));
    return true;
}

void Acknowledge(Player& player)
{
    // Reports at half the window, well before a server that limits unacknowledged data would
    // stall. With a window of 2500000 that is after 1250000 bytes.
    if (player.window == 0 || player.sinceAck < player.window / 2) return;
    player.sinceAck = 0;
    // The field has 32 bits, so the running total wraps after 4 GiB.
    uint32_t total = uint32_t(player.bytes);
    std::vector<uint8_t> ack{uint8_t(total >> 24), uint8_t(total >> 16), uint8_t(total >> 8), uint8_t(total)};
    PutMessage(player.out, 2, 3, 0, ack);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s PORT APP STREAM PLAYERS SECONDS\n", argv[0]);
        return 2;
    }
    uint16_t port = uint16_t(std::atoi(argv[1]));
    std::string app = argv[2];
    std::string stream = argv[3];
    int count = std::atoi(argv[4]);
    double seconds = std::atof(argv[5]);
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    // Each player needs its own descriptor, so the soft limit is raised to the hard one.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    std::vector<uint8_t> requests = Requests(port, app, stream);
    std::vector<Player> players(static_cast<size_t>(count));
    int epoll = epoll_create1(0);
    std::vector<uint8_t> c0c1(1 + 1536, 0);
    c0c1[0] = 3;
    // Version 3, then four bytes of time and four zero bytes; the filler starts at byte 9.
    for (size_t i = 9; i < c0c1.size(); ++i) c0c1[i] = uint8_t(i * 13);
    auto begin = Clock::now();
    for (int i = 0; i < count; ++i) {
        Player& player = players[size_t(i)];
        player.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        player.start = Clock::now();
        // A non-blocking connect normally reports EINPROGRESS; other errors drop the player at
        // once.
        if (connect(player.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
            player.phase = Player::kClosed;
            continue;
        }
        // Queued before the connection stands; the first writable event sends it.
        player.out = c0c1;
        epoll_event event{};
        // Edge-triggered: an event comes only on a change, so each one must read until the socket
        // is empty and try to send everything queued.
        event.events = EPOLLIN | EPOLLOUT | EPOLLET;
        event.data.u32 = uint32_t(i);
        epoll_ctl(epoll, EPOLL_CTL_ADD, player.fd, &event);
    }
    std::vector<epoll_event> events(1024);
    std::vector<uint8_t> buffer(256 * 1024);
    auto end = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // Rates are measured from a third of the run on: the start's burst of kept packets is left out.
    auto mark = begin + (end - begin) / 3;
    bool marked = false;
    while (Clock::now() < end) {
        if (!marked && Clock::now() >= mark) {
            marked = true;
            // Moved to the real moment of the snapshot, so the bytes and the time of the rate
            // cover the same span.
            mark = Clock::now();
            for (Player& player : players) player.mediaBytesAtMark = player.mediaBytes;
        }
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
        // At least 1 ms, because a negative timeout would wait without end; at most 100 ms, so
        // that mark and end are noticed even when no socket has events.
        int n = epoll_wait(epoll, events.data(), int(events.size()), std::max(1, std::min(left, 100)));
        for (int e = 0; e < n; ++e) {
            Player& player = players[events[size_t(e)].data.u32];
            if (player.phase == Player::kClosed) continue;
            bool closed = false;
            for (;;) {
                ssize_t got = recv(player.fd, buffer.data(), buffer.size(), 0);
                if (got > 0) {
                    player.bytes += uint64_t(got);
                    player.sinceAck += uint64_t(got);
                    player.in.insert(player.in.end(), buffer.begin(), buffer.begin() + got);
                    continue;
                }
                closed = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                break;
            }
            // Runs even when the peer has closed, so that the last bytes received still count.
            if (!Parse(player, requests)) closed = true;
            Acknowledge(player);
            Flush(player);
            if (closed) {
                close(player.fd);
                player.phase = Player::kClosed;
            }
        }
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
    std::vector<double> firsts;
    std::vector<double> handshakes;
    std::vector<double> replies;
    std::vector<double> playStarts;
    uint64_t bytes = 0;
    uint64_t mediaBytes = 0;
    int withMedia = 0;
    int closed = 0;
    int handshaking = 0;
    for (Player& player : players) {
        closed += player.phase == Player::kClosed ? 1 : 0;
        handshaking += player.phase == Player::kHandshake ? 1 : 0;
        bytes += player.bytes;
        mediaBytes += player.mediaBytes;
        if (player.handshakeMs >= 0) handshakes.push_back(player.handshakeMs);
        if (player.replyMs >= 0) replies.push_back(player.replyMs);
        if (player.playStartMs >= 0) playStarts.push_back(player.playStartMs);
        if (player.media > 0) {
            ++withMedia;
            firsts.push_back(player.firstMediaMs);
        }
        if (player.phase != Player::kClosed) close(player.fd);
    }
    // Sorts in place and takes the upper middle: of four values, the third. Without values it
    // gives -1.
    auto median = [](std::vector<double>& values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? -1 : values[values.size() / 2];
    };
    // Media bit rate each player got, in kbit/s, over the last two thirds of the run (the lowest
    // tenth shows starvation).
    double measured = std::max(0.001, std::chrono::duration<double>(Clock::now() - mark).count());
    std::vector<double> rates;
    // 1500000 bytes over 6 seconds give 12000 kbit / 6 = 2000 kbit/s. Players without media enter
    // as 0 and pull the lowest figures down.
    for (Player& player : players) rates.push_back((player.mediaBytes - player.mediaBytesAtMark) * 8 / 1000.0 / measured);
    std::sort(rates.begin(), rates.end());
    double average = 0;
    for (double r : rates) average += r;
    average /= std::max<size_t>(1, rates.size());
    // The tenth percentile is read by index from the sorted rates: with 50 players rates[5], the
    // sixth lowest.
    std::printf("players=%d closed=%d handshaking=%d with_media=%d bytes=%llu media_bytes=%llu seconds=%.2f handshake_median_ms=%.0f "
                "reply_median_ms=%.0f play_start_median_ms=%.0f first_media_median_ms=%.0f rate_avg_kbps=%.0f rate_p10_kbps=%.0f rate_min_kbps=%.0f\n",
                count, closed, handshaking, withMedia, static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(mediaBytes),
                elapsed, median(handshakes), median(replies), median(playStarts), median(firsts), average, rates.empty() ? 0 : rates[rates.size() / 10],
                rates.empty() ? 0 : rates.front());
    return 0;
}
