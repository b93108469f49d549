/*
 * Supplies live-streaming tests with views from outside the server: kernel socket tables, shell
 * commands, ffmpeg clips and a strict FLV reader. These helpers are independent functions that
 * report failure by false or an empty result. TaskRunner is the exception with state: it owns a
 * task manager, posts each function to it as an event and blocks until the function has run.
 */
#include "PeerTools.h"


#include <cstdio>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "NWMP/NWThread.h"

namespace RTMPTest {

std::set<std::string> TcpSockets(uint16_t localPort, const std::string& state)
{
    std::set<std::string> sockets;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        // The first line of each table holds the column titles.
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, lineState, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> lineState >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            std::size_t colon = local.rfind(':');
            // Addresses are written in hexadecimal with the port after the last colon:
            // "0100007F:078F" is port 1935.
            if (lineState == state && colon != std::string::npos &&
                std::stoul(local.substr(colon + 1), nullptr, 16) == localPort)
                sockets.insert("socket:[" + inode + "]");
        }
    }
    return sockets;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit,
               std::chrono::milliseconds every)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        // The condition is tested before the clock, so it is tried at least once even with a limit
        // of zero.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(every);
    }
    return true;
}

std::string RunCapture(const std::string& command)
{
    std::string full = "timeout 60 " + command;
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

bool MakeClip(const std::string& path, int seconds, bool video, bool audio)
{
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y";
    if (video) command += " -f lavfi -i testsrc=size=320x240:rate=25";
    if (audio) command += " -f lavfi -i sine=frequency=440:sample_rate=44100";
    command += " -t " + std::to_string(seconds);
    // At 25 frames per second, -g 25 puts keyframes at most one second apart.
    if (video) command += " -c:v libx264 -g 25 -pix_fmt yuv420p -preset ultrafast";
    if (audio) command += " -c:a aac -b:a 64k";
    command += " -f flv '" + path + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

bool DecodesCleanly(const std::string& path)
{
    // Decoded frames go to the null muxer, so no file is written; -xerror turns a decoding error
    // into a failing exit status.
    return std::system(("ffmpeg -nostdin -v error -xerror -i '" + path + "' -f null - 2>/dev/null").c_str()) == 0;
}

bool ReadFlvTags(const std::string& path, std::vector<FlvTag>& tags, uint8_t* flags)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    // The 9-byte FLV header and the 4-byte size before the first tag, which is zero in a regular
    // file, are read together.
    uint8_t header[13];
    bool ok = std::fread(header, 1, sizeof header, file) == sizeof header && header[0] == 'F' && header[1] == 'L' &&
              header[2] == 'V';
    if (ok && flags != nullptr) *flags = header[4];
    uint8_t h[11];
    while (ok && std::fread(h, 1, sizeof h, file) == sizeof h) {
        FlvTag tag;
        tag.type = h[0];
        uint32_t size = uint32_t(h[1] << 16 | h[2] << 8 | h[3]);
        // The low 24 bits come first and the top byte last: 00 30 39 00 is 12345, while 00 00 00
        // 01 is 16777216.
        tag.timestamp = uint32_t(h[4] << 16 | h[5] << 8 | h[6]) | uint32_t(h[7]) << 24;
        tag.body.resize(size);
        uint8_t previous[4];
        if (std::fread(tag.body.data(), 1, size, file) != size || std::fread(previous, 1, 4, file) != 4) {
            ok = false;
            break;
        }
        // The trailing size counts the 11 header bytes too, so a 4-byte body is followed by 15. A
        // mismatch makes the result false and stops the reading, but this tag is still kept for
        // the caller.
        if ((uint32_t(previous[0] << 24 | previous[1] << 16 | previous[2] << 8 | previous[3])) != size + 11) ok = false;
        tags.push_back(std::move(tag));
    }
    std::fclose(file);
    return ok;
}

TaskRunner::TaskRunner()
{
    m_tasks = new NW::NWTaskMgr;
    m_tasks->Start(1, 0, NW::THREAD_PRIORITY_NORMAL);
    Attach(m_tasks);
}

TaskRunner::~TaskRunner()
{
    // Detached first, because the manager it is attached to is destroyed next.
    Detach();
    NW::NWTaskMgr::Destroy(&m_tasks);
}

void TaskRunner::Run(const std::function<void()>& work)
{
    struct Job {
        std::function<void()> work;
        std::promise<void> done;
    };
    // The job lives on this stack frame and only its address is posted, so the wait below must not
    // be dropped. Calling Run from inside a running job would wait for a task that is itself busy
    // waiting.
    Job job{work, {}};
    std::future<void> done = job.done.get_future();
    PostEvent(1 << 16, &job, 0, 0, [](NW::NWEvent* event) {
        auto* posted = static_cast<Job*>(event->message);
        posted->work();
        posted->done.set_value();
    });
    done.wait();
}

} // namespace RTMPTest
