// HLS downloads from QRZCore and from nginx (sendfile on, tcp_nopush on, one worker) serving
// the same folder, in one run: a real HLS set made by ffmpeg (720p at 2.5 Mbit/s, 4 s segments),
// and 8, then 64 concurrent loopback clients that each loop over the playlist and its segments
// with one connection per request, as HLS players do. Each client count runs in rounds that
// alternate which server goes first, so that a load the shared machine takes on or sheds during
// the run falls on both; every round is printed with the load average before it, then the sums
// of all rounds (throughput and the server process's CPU time per gigabyte) and their ratios.
//   HTTPStreaming_bench [--short]   (--short: the ctest run, a smaller set and fewer rounds)
//   PERF=1  also counts each server's system calls and context switches per MB (perf stat)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RawRtmpClient.h"

namespace fs = std::filesystem;

namespace {

// Bytes all clients fetch per run: the client counts share the same work. At several GB/s this
// is a few seconds of each server's CPU, far above the clock tick and a loaded machine's jitter.
constexpr double kBytesPerRun = 8e9;

pid_t Spawn(const std::vector<std::string>& argv)
{
    pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

void Stop(pid_t pid)
{
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The time the process's threads have run, in seconds: the sum of their schedstat run times
// (nanoseconds), so that a round's share stays far above the clock tick. Both servers keep their
// threads for the whole run.
double CpuSeconds(pid_t pid)
{
    unsigned long long total = 0;
    std::error_code error;
    for (const fs::directory_entry& thread : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream in(thread.path() / "schedstat");
        unsigned long long ran = 0;
        if (in >> ran) total += ran;
    }
    return static_cast<double>(total) / 1e9;
}

// Bytes of one download of the path, head included; 0 when the connection failed.
size_t Download(uint16_t port, const std::string& path)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size_t total = 0;
    if (connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0) {
        std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        static thread_local std::vector<char> block(1 << 16);
        for (ssize_t n; (n = recv(fd, block.data(), block.size(), 0)) > 0;) total += static_cast<size_t>(n);
    }
    close(fd);
    return total;
}

std::vector<std::string> Playlist(const fs::path& file)
{
    std::vector<std::string> paths{"/live/" + file.filename().string()};
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') paths.push_back("/live/" + line);
    return paths;
}

bool WaitForPort(uint16_t port)
{
    for (int i = 0; i < 500; ++i) {
        if (Download(port, "/none.ts") > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct Figures {
    double seconds = 0;
    double cpu = 0;
    size_t bytes = 0;
    std::string counts;
    void Add(const Figures& round)
    {
        seconds += round.seconds;
        cpu += round.cpu;
        bytes += round.bytes;
    }
    double MBps() const { return static_cast<double>(bytes) / 1e6 / seconds; }
    double CpuPerGB() const { return cpu / (static_cast<double>(bytes) / 1e9); }
};

// perf stat on the server while the clients run, with PERF=1.
class Counts {
public:
    Counts(pid_t server, const fs::path& output) : m_output(output)
    {
        const char* perf = std::getenv("PERF");
        if (perf == nullptr || std::string(perf) != "1") return;
        // Every system call of a request's road, so that what one server makes and the other
        // does not shows per MB.
        m_perf = Spawn({"perf", "stat", "-x,", "-e",
                        "syscalls:sys_enter_futex,syscalls:sys_enter_pread64,syscalls:sys_enter_preadv,"
                        "syscalls:sys_enter_preadv2,syscalls:sys_enter_sendmsg,syscalls:sys_enter_sendfile64,"
                        "syscalls:sys_enter_writev,syscalls:sys_enter_mincore,syscalls:sys_enter_accept4,"
                        "syscalls:sys_enter_epoll_ctl,syscalls:sys_enter_epoll_wait,syscalls:sys_enter_recvfrom,"
                        "syscalls:sys_enter_close,syscalls:sys_enter_readlink,syscalls:sys_enter_newfstatat,"
                        "syscalls:sys_enter_openat,syscalls:sys_enter_openat2,syscalls:sys_enter_setsockopt,"
                        "syscalls:sys_enter_getsockname,"
                        "context-switches",
                        "-p", std::to_string(server), "-o", output.string()});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Each event per delivered MB.
    std::string Stop(size_t bytes)
    {
        if (m_perf <= 0) return {};
        kill(m_perf, SIGINT);
        waitpid(m_perf, nullptr, 0);
        std::ifstream in(m_output);
        std::ostringstream out;
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string count, unit, event;
            if (!std::getline(fields, count, ',') || !std::getline(fields, unit, ',') || !std::getline(fields, event, ','))
                continue;
            if (count.empty() || !std::isdigit(static_cast<unsigned char>(count[0]))) continue;
            if (event.rfind("syscalls:sys_enter_", 0) == 0) event = event.substr(19);
            out << " " << event << "=" << count << " (" << std::stod(count) / (static_cast<double>(bytes) / 1e6)
                << "/MB)";
        }
        return out.str();
    }

private:
    fs::path m_output;
    pid_t m_perf = 0;
};

// Each client loops over the set until the clients together have fetched about the bytes asked.
Figures Measure(pid_t server, uint16_t port, const std::vector<std::string>& paths, size_t setBytes, int clients,
                const fs::path& root, double wanted)
{
    int loops = std::max(1, static_cast<int>(wanted / static_cast<double>(setBytes) / clients));
    std::atomic<size_t> bytes{0};
    Counts counts(server, root / "perf.txt");
    double cpuBefore = CpuSeconds(server);
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            for (int i = 0; i < loops; ++i)
                for (const std::string& path : paths) bytes += Download(port, path);
        });
    for (std::thread& t : threads) t.join();
    Figures f;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.cpu = CpuSeconds(server) - cpuBefore;
    f.bytes = bytes;
    f.counts = counts.Stop(f.bytes);
    return f;
}

// The 1, 5 and 15 minute load averages.
std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "load %.2f %.2f %.2f", one, five, fifteen);
    return text;
}

void Print(const char* name, const Figures& f)
{
    std::printf("  %-8s %8.1f MB/s, %6.3f CPU s/GB%s\n", name, f.MBps(), f.CpuPerGB(), f.counts.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    bool shortRun = argc > 1 && std::string(argv[1]) == "--short";
    char pattern[] = "/tmp/http-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    fs::path root = pattern;
    fs::create_directories(root / "Config");
    fs::create_directories(root / "Video/live");
    fs::copy_file(QRZCORE_PATH, root / "QRZCore");
    std::string seconds = shortRun ? "12" : "40";
    pid_t encoder = Spawn({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                           "testsrc2=size=1280x720:rate=25", "-f", "lavfi", "-i", "sine=frequency=440", "-t", seconds,
                           "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "2500k", "-maxrate", "2500k", "-bufsize",
                           "5000k", "-g", "50", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "128k", "-f", "hls",
                           "-hls_time", "4", "-hls_list_size", "0", (root / "Video/live/index.m3u8").string()});
    int encoded = -1;
    waitpid(encoder, &encoded, 0);
    if (!WIFEXITED(encoded) || WEXITSTATUS(encoded) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the HLS set\n");
        return 1;
    }
    std::vector<std::string> paths = Playlist(root / "Video/live/index.m3u8");
    size_t setBytes = 0;
    for (const std::string& path : paths) setBytes += fs::file_size(root / ("Video" + path));
    uint16_t corePort = RawRtmp::FreePort(), rtmpPort = RawRtmp::FreePort(), nginxPort = RawRtmp::FreePort();
    std::ofstream(root / "Config/QRZ_Configure.xml")
        << "<ConfigurationRoot><ServerRoot>\n<PrefItem name=\"RunNumberOfThreads\" type=\"UInt32\">4</PrefItem>\n"
        << "<PrefItem name=\"MaximumConnections\" type=\"SInt32\">2000</PrefItem>\n"
        << "<PrefListItem name=\"RtmpServicePort\" type=\"UInt16\"><ValueItem>" << rtmpPort
        << "</ValueItem></PrefListItem>\n<PrefItem name=\"ConvServerPort\" type=\"UInt16\">" << corePort
        << "</PrefItem>\n</ServerRoot></ConfigurationRoot>\n";
    std::ofstream(root / "nginx.conf") << "daemon off; master_process off; worker_processes 1; user root; pid "
                                       << (root / "nginx.pid").string() << "; error_log "
                                       << (root / "nginx-error.log").string()
                                       << ";\nevents { worker_connections 4096; }\nhttp { access_log off; sendfile on; "
                                          "tcp_nopush on; server { listen 127.0.0.1:"
                                       << nginxPort << "; root " << (root / "Video").string() << "; } }\n";

    pid_t core = Spawn({(root / "QRZCore").string(), "-i", std::to_string(getpid())});
    pid_t nginx = Spawn({"nginx", "-p", root.string(), "-c", (root / "nginx.conf").string()});
    int status = 1;
    if (WaitForPort(corePort) && WaitForPort(nginxPort)) {
        status = 0;
        std::printf("HLS set: %zu files, %zu bytes (playlist and segments)\n", paths.size(), setBytes);
        // Rounds alternate which server goes first; each fetches its share of the bytes.
        const int rounds = shortRun ? 2 : 4;
        const double wanted = kBytesPerRun / (shortRun ? 40 : 1) / rounds;
        for (int clients : {8, 64}) {
            std::printf("%d clients\n", clients);
            Figures ours, theirs;
            for (int round = 1; round <= rounds; ++round) {
                std::printf(" round %d (%s)\n", round, LoadAverage().c_str());
                Figures ourRound, theirRound;
                // Odd rounds run QRZCore first, even rounds nginx.
                for (int turn = 0; turn < 2; ++turn) {
                    if ((turn == 0) == (round % 2 == 1))
                        ourRound = Measure(core, corePort, paths, setBytes, clients, root, wanted);
                    else
                        theirRound = Measure(nginx, nginxPort, paths, setBytes, clients, root, wanted);
                }
                Print("QRZCore:", ourRound);
                Print("nginx:", theirRound);
                ours.Add(ourRound);
                theirs.Add(theirRound);
            }
            std::printf(" all %d rounds (%s)\n", rounds, LoadAverage().c_str());
            Print("QRZCore:", ours);
            Print("nginx:", theirs);
            std::printf("ratio QRZCore/nginx: throughput %.2f, CPU per GB %.2f\n", ours.MBps() / theirs.MBps(),
                        ours.CpuPerGB() / theirs.CpuPerGB());
            // Every download came whole from both: the heads add a little to each.
            if (ours.bytes < theirs.bytes * 99 / 100 || theirs.bytes < ours.bytes * 99 / 100) status = 1;
        }
    } else {
        std::fprintf(stderr, "a server did not start listening\n");
    }
    Stop(core);
    Stop(nginx);
    fs::remove_all(root);
    return status;
}
