// HLS segment downloads from QRZCore and from nginx serving the same folder, in one run: N
// concurrent loopback clients fetch one segment again and again from each server in turn; the
// figures are throughput and the server process's CPU time per gigabyte, and their ratios.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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

constexpr int kClients = 8;
constexpr int kDownloadsPerClient = 12;
constexpr size_t kSegmentBytes = 4 << 20;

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

// User and system time of the process, in seconds.
double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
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
    double MBps() const { return static_cast<double>(bytes) / 1e6 / seconds; }
    double CpuPerGB() const { return cpu / (static_cast<double>(bytes) / 1e9); }
};

Figures Measure(pid_t server, uint16_t port)
{
    std::atomic<size_t> bytes{0};
    double cpuBefore = CpuSeconds(server);
    auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&] {
            for (int i = 0; i < kDownloadsPerClient; ++i) bytes += Download(port, "/live/seg0.ts");
        });
    for (std::thread& t : clients) t.join();
    Figures f;
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.cpu = CpuSeconds(server) - cpuBefore;
    f.bytes = bytes;
    return f;
}

} // namespace

int main()
{
    char pattern[] = "/tmp/http-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    fs::path root = pattern;
    fs::create_directories(root / "Config");
    fs::create_directories(root / "Video/live");
    fs::copy_file(QRZCORE_PATH, root / "QRZCore");
    {
        std::ofstream segment(root / "Video/live/seg0.ts", std::ios::binary);
        std::string bytes(kSegmentBytes, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 12));
        segment << bytes;
    }
    uint16_t corePort = RawRtmp::FreePort(), rtmpPort = RawRtmp::FreePort(), nginxPort = RawRtmp::FreePort();
    std::ofstream(root / "Config/QRZ_Configure.xml")
        << "<ConfigurationRoot><ServerRoot>\n<PrefItem name=\"RunNumberOfThreads\" type=\"UInt32\">4</PrefItem>\n"
        << "<PrefListItem name=\"RtmpServicePort\" type=\"UInt16\"><ValueItem>" << rtmpPort
        << "</ValueItem></PrefListItem>\n<PrefItem name=\"ConvServerPort\" type=\"UInt16\">" << corePort
        << "</PrefItem>\n</ServerRoot></ConfigurationRoot>\n";
    std::ofstream(root / "nginx.conf") << "daemon off; master_process off; user root; pid " << (root / "nginx.pid").string()
                                       << "; error_log " << (root / "nginx-error.log").string()
                                       << ";\nevents {}\nhttp { access_log off; server { listen 127.0.0.1:" << nginxPort
                                       << "; root " << (root / "Video").string() << "; } }\n";

    pid_t core = Spawn({(root / "QRZCore").string(), "-i", std::to_string(getpid())});
    pid_t nginx = Spawn({"nginx", "-p", root.string(), "-c", (root / "nginx.conf").string()});
    int status = 1;
    if (WaitForPort(corePort) && WaitForPort(nginxPort)) {
        Figures ours = Measure(core, corePort);
        Figures theirs = Measure(nginx, nginxPort);
        std::printf("%d clients x %d downloads of a %zu-byte segment\n", kClients, kDownloadsPerClient, kSegmentBytes);
        std::printf("QRZCore: %8.1f MB/s, %6.3f CPU s/GB\n", ours.MBps(), ours.CpuPerGB());
        std::printf("nginx:   %8.1f MB/s, %6.3f CPU s/GB\n", theirs.MBps(), theirs.CpuPerGB());
        std::printf("ratio QRZCore/nginx: throughput %.2f, CPU per GB %.2f\n", ours.MBps() / theirs.MBps(),
                    ours.CpuPerGB() / theirs.CpuPerGB());
        size_t expected = static_cast<size_t>(kClients) * kDownloadsPerClient * kSegmentBytes;
        status = ours.bytes >= expected && theirs.bytes >= expected ? 0 : 1;
    } else {
        std::fprintf(stderr, "a server did not start listening\n");
    }
    Stop(core);
    Stop(nginx);
    fs::remove_all(root);
    return status;
}
