// The core server's HTTP side in this process (QRZServer with its two filters on the RTMP
// runtime) against curl, ffmpeg and ffprobe: HLS from two media folders, the folder search and
// path rules, byte ranges, shared files under many slow readers, and readers that stall while
// HTTP and RTMP clients are served.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "HTTPConnMgr.h"
#include "HTTPFileTable.h"
#include "LiveStreams.h"
#include "NWMP/NWAsyncFile.h"
#include "NWMP/NWBlockReader.h"
#include "PeerTools.h"
#include "QRZServer.h"
#include "RawHttpClient.h"
#include "RawRtmpClient.h"
#include "SystemCallTrace.h"
#include "TempFolder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using RTMPTest::ChildProcess;
using RTMPTest::RunCapture;
using RTMPTest::WaitUntil;

namespace {

std::vector<std::string> g_folders;

const char* Folder(uint32_t index) { return index < g_folders.size() ? g_folders[index].c_str() : nullptr; }

void WriteFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Bytes(size_t n)
{
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Kilobytes of resident memory of this process.
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Descriptors of this process open on the path.
int DescriptorsOn(const std::string& path)
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error))
        if (fs::read_symlink(entry.path(), error) == fs::path(path)) ++count;
    return count;
}

// Established connections that this machine accepted on the local port.
int ConnectionsTo(uint16_t port)
{
    return int(RTMPTest::TcpSockets(port, "01").size());
}

// Clients that each fetch the path from the port the given number of times, one connection per
// request, all at once; the count of answers longer than the body (its head and all its bytes).
int FetchTogether(uint16_t port, const std::string& path, size_t body, int clients, int each)
{
    std::vector<std::thread> threads;
    std::atomic<int> whole{0};
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            for (int i = 0; i < each; ++i) {
                HTTPTest::RawHttpClient client;
                if (!client.Connect(port) || !client.Send("GET " + path + " HTTP/1.0\r\n\r\n"))
                    continue;
                if (client.ReadAll(20000).size() > body) ++whole;
            }
        });
    for (std::thread& thread : threads) thread.join();
    return whole.load();
}

class FileStreamerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new NW::test::TempFolder;
        g_folders = {s_dir->File("Video") + "/", s_dir->File("Archive")};
        std::string hls = s_dir->File("Video/live");
        fs::create_directories(hls);
        RunCapture("ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine "
                   "-t 6 -c:v libx264 -g 25 -preset ultrafast -c:a aac -f hls -hls_time 2 -hls_list_size 0 "
                   "-hls_segment_filename " + hls + "/a%d.ts " + hls + "/a.m3u8");
        WriteFile(s_dir->File("Archive/live/a.m3u8"), "#EXTM3U\n# the second folder's copy\n");
        WriteFile(s_dir->File("Archive/live/b.m3u8"), "#EXTM3U\n# only in the second folder\n");
        WriteFile(s_dir->File("Archive/x.TS"), "upper-case extension");
        WriteFile(s_dir->File("Archive/a.mp4"), "not served");
        WriteFile(s_dir->File("Video/r.ts"), Bytes(1000));
        WriteFile(s_dir->File("Video/empty.ts"), "");
        WriteFile(s_dir->File("Video/big.ts"), Bytes(8 << 20));
        WriteFile(s_dir->File("Video/huge.ts"), Bytes(48 << 20));
        WriteFile(s_dir->File("secret.m3u8"), "outside every media folder");
        fs::create_symlink("/etc/passwd", s_dir->File("Video/passwd.ts"));
        fs::create_symlink("../secret.m3u8", s_dir->File("Video/secret.m3u8"));
        fs::create_symlink("../../Archive/x.TS", s_dir->File("Video/live/other.ts"));
        fs::create_symlink("../r.ts", s_dir->File("Video/live/inside.ts"));
        fs::create_symlink(fs::absolute(s_dir->File("Video/r.ts")), s_dir->File("Video/live/absolute.ts"));
        fs::create_symlink("/proc/self/root" + fs::absolute(s_dir->File("Video/r.ts")).string(),
                           s_dir->File("Video/live/proc.ts"));
        fs::create_symlink("live", s_dir->File("Video/folder.ts"));

        s_server = new QRZServer;
        ASSERT_EQ(s_server->Init(getpid(), 2, 100, 0, false), 0);
        s_server->SetFolderEnumerator(Folder);
        s_httpPort = RawRtmp::FreePort();
        s_rtmpPort = RawRtmp::FreePort();
        s_server->SetHttpPort(s_httpPort);
        ASSERT_EQ(s_server->Start(nullptr, s_rtmpPort), 0);
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        delete s_dir;
    }
    static std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(s_httpPort) + path; }
    // The server's system calls named (strace's list) while clients fetch a new file of the size
    // below the first folder together, after one fetch that opened everything the server opens
    // once; false when strace cannot attach to this process.
    static bool TraceFetches(const std::string& name, size_t size, const std::string& traced, int clients, int each,
                             std::vector<HTTPTest::SystemCallTrace::Call>* calls)
    {
        WriteFile(s_dir->File(("Video/" + name).c_str()), Bytes(size));
        EXPECT_EQ(RunCapture("curl -s -o /dev/null -w '%{http_code}' " + Url("/" + name)), "200");
        HTTPTest::SystemCallTrace trace(traced);
        if (!trace.Attached()) return false;
        EXPECT_EQ(FetchTogether(s_httpPort, "/" + name, size, clients, each), clients * each);
        *calls = trace.Stop();
        return true;
    }
    // The status code of a curl request for the path as given.
    static std::string StatusOf(const std::string& path)
    {
        return RunCapture("curl -s --path-as-is -o /dev/null -w '%{http_code}' '" + Url(path) + "'");
    }

    static NW::test::TempFolder* s_dir;
    static QRZServer* s_server;
    static uint16_t s_httpPort;
    static uint16_t s_rtmpPort;
};

NW::test::TempFolder* FileStreamerTest::s_dir = nullptr;
QRZServer* FileStreamerTest::s_server = nullptr;
uint16_t FileStreamerTest::s_httpPort = 0;
uint16_t FileStreamerTest::s_rtmpPort = 0;

TEST_F(FileStreamerTest, FfmpegReadsEveryHlsSegmentAndFfprobeThePlaylist)
{
    std::string read = RunCapture("ffmpeg -nostdin -loglevel error -i " + Url("/live/a.m3u8") +
                                  " -c copy -f null - 2>&1 && echo READ-OK");
    EXPECT_NE(read.find("READ-OK"), std::string::npos) << read;
    EXPECT_EQ(read.find("rror"), std::string::npos) << read;
    std::string probe = RunCapture("ffprobe -v error -show_entries format=format_name,duration -of csv=p=0 " +
                                   Url("/live/a.m3u8"));
    EXPECT_NE(probe.find("hls"), std::string::npos) << probe;
    EXPECT_NEAR(std::stod(probe.substr(probe.find(',') + 1)), 6.0, 0.2) << probe;
}

TEST_F(FileStreamerTest, FolderSearchAndPathRules)
{
    struct Case {
        const char* path;
        const char* status;
    };
    const std::vector<Case> cases = {
        {"/live/a.m3u8", "200"},           {"/live/b.m3u8", "200"},
        {"/x.TS", "200"},                  {"/a.mp4", "404"},
        {"/missing.ts", "404"},            {"/../Video/r.ts", "404"},
        {"/live/../r.ts", "404"},          {"/%2e%2e/Video/r.ts", "404"},
        {"/live/%2E%2E/r.ts", "404"},      {"/live", "404"},
        // Links: only those that stay inside the folder they were found in.
        {"/passwd.ts", "404"},             {"/secret.m3u8", "404"},
        {"/live/other.ts", "404"},         {"/live/inside.ts", "200"},
        // An absolute link into the folder, also by way of /proc; a link to a folder.
        {"/live/absolute.ts", "200"},      {"/live/proc.ts", "200"},
        {"/folder.ts", "404"},             {"//live//inside.ts", "200"},
    };
    for (const Case& c : cases) EXPECT_EQ(StatusOf(c.path), c.status) << c.path;
    // The first folder holding the path wins.
    std::string playlist = RunCapture("curl -s " + Url("/live/a.m3u8"));
    EXPECT_NE(playlist.find("#EXT-X-ENDLIST"), std::string::npos) << playlist;
    EXPECT_EQ(RunCapture("curl -s " + Url("/live/b.m3u8")), "#EXTM3U\n# only in the second folder\n");
}

// Realtime: an empty file is answered within 2 s of wall time; run few at a time, curl gets the CPU it needs.
TEST_F(FileStreamerTest, ByteRanges)
{
    struct Case {
        const char* range;  // empty: no Range header
        const char* status;
        size_t first, length;
        const char* contentRange;  // null: no such header
    };
    const std::vector<Case> cases = {
        {"", "200", 0, 1000, nullptr},
        {"100-199", "206", 100, 100, "bytes 100-199/1000"},
        {"900-", "206", 900, 100, "bytes 900-999/1000"},
        {"-300", "206", 700, 300, "bytes 700-999/1000"},
        {"0-0", "206", 0, 1, "bytes 0-0/1000"},
        {"5-9,20-30", "206", 5, 5, "bytes 5-9/1000"},
        {"0-5000", "206", 0, 1000, "bytes 0-999/1000"},
        {"1000-", "416", 0, 0, "bytes */1000"},
        {"300-200", "416", 0, 0, "bytes */1000"},
        {"0--1", "416", 0, 0, "bytes */1000"},
        {"-1-5", "416", 0, 0, "bytes */1000"},
        {"abc", "416", 0, 0, "bytes */1000"},
    };
    const std::string bytes = ReadFile(s_dir->File("Video/r.ts"));
    const std::string head = s_dir->File("head.txt"), body = s_dir->File("body.bin");
    for (const Case& c : cases) {
        std::string range = *c.range != '\0' ? std::string(" -H 'Range: bytes=") + c.range + "'" : "";
        std::string status =
            RunCapture("curl -s -D " + head + " -o " + body + range + " -w '%{http_code}' " + Url("/r.ts"));
        EXPECT_EQ(status, c.status) << c.range;
        std::string headers = ReadFile(head);
        EXPECT_NE(headers.find("Content-Length: " + std::to_string(c.length) + "\r\n"), std::string::npos)
            << c.range << headers;
        EXPECT_NE(headers.find("Connection: close\r\n"), std::string::npos) << c.range;
        if (c.contentRange != nullptr)
            EXPECT_NE(headers.find(std::string("Content-Range: ") + c.contentRange + "\r\n"), std::string::npos)
                << c.range << headers;
        else
            EXPECT_NE(headers.find("Accept-Ranges: bytes\r\n"), std::string::npos) << headers;
        EXPECT_EQ(ReadFile(body), bytes.substr(c.first, c.length)) << c.range;
    }
    std::string compared = RunCapture("curl -s -r 100-199 -o " + body + " " + Url("/r.ts") + " && dd if=" +
                                      s_dir->File("Video/r.ts") + " bs=1 skip=100 count=100 2>/dev/null | cmp - " +
                                      body + " && echo SAME");
    EXPECT_EQ(compared, "SAME\n");
    // Ranges of a file larger than the piece that leaves with the head: the rest comes from the
    // page cache in pieces, from offsets inside a page.
    const std::string big = ReadFile(s_dir->File("Video/big.ts"));
    const size_t size = big.size();
    const std::vector<Case> large = {
        {"", "200", 0, size, nullptr},
        {"0-0", "206", 0, 1, "bytes 0-0/8388608"},
        {"12345-3000000", "206", 12345, 3000000 - 12345 + 1, "bytes 12345-3000000/8388608"},
        {"-2000001", "206", size - 2000001, 2000001, "bytes 6388607-8388607/8388608"},
        {"8388608-", "416", 0, 0, "bytes */8388608"},
    };
    for (const Case& c : large) {
        std::string range = *c.range != '\0' ? std::string(" -r ") + c.range : "";
        EXPECT_EQ(RunCapture("curl -s -D " + head + " -o " + body + range + " -w '%{http_code}' " + Url("/big.ts")),
                  c.status)
            << c.range;
        std::string headers = ReadFile(head);
        if (c.contentRange != nullptr) {
            EXPECT_NE(headers.find(std::string("Content-Range: ") + c.contentRange + "\r\n"), std::string::npos)
                << c.range << headers;
        }
        EXPECT_TRUE(ReadFile(body) == big.substr(c.first, c.length)) << c.range;
    }
    // An empty file is answered and closed at once.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(StatusOf("/empty.ts"), "200");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(FileStreamerTest, SlowReadersShareOneDescriptorAndOnePieceEach)
{
    const std::string big = s_dir->File("Video/huge.ts");
    long before = ResidentKiB();
    NW::NWBlockReader::Counters readsBefore = NW::NWBlockReader::GetCounters();
    std::vector<std::unique_ptr<ChildProcess>> readers;
    for (int i = 0; i < 20; ++i) {
        readers.push_back(std::make_unique<ChildProcess>());
        readers.back()->Start({"curl", "-s", "--limit-rate", "200k", "-o", "/dev/null", Url("/huge.ts")});
    }
    // Every reader connected and reading (a loaded machine starts 20 programs slowly); at 200 KiB/s
    // none is through the 48 MiB file before the checks, nor can the socket buffers hold the rest.
    ASSERT_TRUE(WaitUntil([&] { return ConnectionsTo(s_httpPort) >= 20; }, 30s)) << ConnectionsTo(s_httpPort);
    ASSERT_TRUE(WaitUntil([] { return HTTP::HTTPFileTable::GetOpenCount() != 0; }, 10s));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(HTTP::HTTPFileTable::GetOpenCount(), 1u);
    EXPECT_EQ(DescriptorsOn(big), 1);
    // Each first piece is a copy of the file's first block, read from the file once.
    auto firstPieces = [&] { return NW::NWBlockReader::GetCounters().requests - readsBefore.requests; };
    EXPECT_TRUE(WaitUntil([&] { return firstPieces() >= 20; }, 10s)) << firstPieces();
    NW::NWBlockReader::Counters readsDuring = NW::NWBlockReader::GetCounters();
    EXPECT_EQ(readsDuring.requests - readsBefore.requests, 20u);
    EXPECT_EQ(readsDuring.fileReads - readsBefore.fileReads, 1u);
    long during = ResidentKiB();
    // 20 first pieces of 8 KiB (the rest goes from the page cache) and the socket buffers (and
    // a sanitizer's shadow of them), far from 20 copies of the file.
    EXPECT_LT(during - before, 40 * 1024) << before << " KiB before, " << during << " KiB during";
    readers.clear();
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (HTTP::HTTPFileTable::GetOpenCount() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(HTTP::HTTPFileTable::GetOpenCount(), 0u);
    EXPECT_EQ(DescriptorsOn(big), 0);
}

// A segment cut short while it is being sent (rewritten in place) ends that answer short, and
// the server goes on serving the file as it now is.
TEST_F(FileStreamerTest, AFileThatShrinksEndsItsAnswerShortWhileOthersAreServed)
{
    const std::string path = s_dir->File("Video/shrinks.ts");
    WriteFile(path, Bytes(16 << 20));
    const std::string body = s_dir->File("shrinks.bin");
    std::string exitCode;
    std::thread reader([&] {
        exitCode = RunCapture("curl -s --limit-rate 1M -o " + body + " " + Url("/shrinks.ts") + "; echo $?");
    });
    bool started = WaitUntil([&] { return fs::exists(body) && fs::file_size(body) > (1u << 20); }, 30s);
    fs::resize_file(path, 2 << 20);
    reader.join();
    ASSERT_TRUE(started);
    // curl's "transferred a partial file".
    EXPECT_EQ(exitCode, "18\n");
    EXPECT_LT(fs::file_size(body), size_t(16) << 20);
    EXPECT_EQ(RunCapture("curl -s -o /dev/null -w '%{http_code} %{size_download}' " + Url("/shrinks.ts")),
              "200 " + std::to_string(2 << 20));
    EXPECT_EQ(RunCapture("curl -s -o /dev/null -w '%{http_code} %{size_download}' " + Url("/live/a0.ts")),
              "200 " + std::to_string(fs::file_size(s_dir->File("Video/live/a0.ts"))));
}

// A file whose reads fail ends its answer (nothing of it is sent) while the others are served;
// once it reads again it is served whole.
TEST_F(FileStreamerTest, AFileWhoseReadsFailEndsItsAnswerWhileOthersAreServed)
{
    const std::string path = s_dir->File("Video/faulty.ts");
    WriteFile(path, Bytes(1 << 20));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    NW::NWAsyncFile::SetReadFault(uint64_t(info.st_dev), uint64_t(info.st_ino), EIO);
    std::string failed = RunCapture("curl -s -o /dev/null -w '%{http_code} %{size_download}' " + Url("/faulty.ts") +
                                    "; echo \" $?\"");
    std::string other = RunCapture("curl -s -o /dev/null -w '%{http_code} %{size_download}' " + Url("/live/a0.ts"));
    NW::NWAsyncFile::SetReadFault(0, 0, 0);
    // curl's "empty reply from server".
    EXPECT_EQ(failed, "000 0 52\n");
    EXPECT_EQ(other, "200 " + std::to_string(fs::file_size(s_dir->File("Video/live/a0.ts"))));
    EXPECT_EQ(RunCapture("curl -s -o /dev/null -w '%{http_code} %{size_download}' " + Url("/faulty.ts")),
              "200 " + std::to_string(1 << 20));
}

// A file renamed over a path (as a live playlist is rewritten) is what the next request gets,
// even while a request of the old file still holds it open; that request keeps the old file.
TEST_F(FileStreamerTest, AFileRenamedOverAnOpenPathIsServedToTheNextRequest)
{
    const std::string path = s_dir->File("Video/renamed.ts");
    WriteFile(path, Bytes(24 << 20));
    HTTPTest::RawHttpClient stalled;
    ASSERT_TRUE(stalled.Connect(s_httpPort));
    int small = 4096;
    setsockopt(stalled.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    stalled.Send("GET /renamed.ts HTTP/1.0\r\n\r\n");
    ASSERT_TRUE(WaitUntil([&] { return DescriptorsOn(path) == 1; }, 10s));
    const std::string replacement = s_dir->File("Video/renamed.next");
    WriteFile(replacement, "#EXTM3U\n# the new one\n");
    fs::rename(replacement, path);
    const std::string body = s_dir->File("renamed.bin");
    EXPECT_EQ(RunCapture("curl -s -o " + body + " -w '%{http_code}' " + Url("/renamed.ts")), "200");
    EXPECT_EQ(fs::file_size(body), std::string("#EXTM3U\n# the new one\n").size());
    EXPECT_TRUE(ReadFile(body) == "#EXTM3U\n# the new one\n");
    // The stalled request still reads the old file, now nameless.
    std::string head = stalled.ReadAll(200);
    EXPECT_NE(head.find("Content-Length: " + std::to_string(24 << 20) + "\r\n"), std::string::npos) << head;
    stalled.Close();
    EXPECT_TRUE(WaitUntil([] { return HTTP::HTTPFileTable::GetOpenCount() == 0; }, 10s));
}

// A client that ends its side and then drops the connection while a body is still going out
// makes the next sendfile fail with EPIPE (the socket was half closed when the reset came):
// that answer ends, and the process, which has not set SIGPIPE aside, goes on serving.
TEST_F(FileStreamerTest, AClientThatHangsUpDuringTheBodyEndsOnlyItsAnswer)
{
    for (int i = 0; i < 3; ++i) {
        HTTPTest::RawHttpClient client;
        ASSERT_TRUE(client.Connect(s_httpPort));
        int small = 4096;
        setsockopt(client.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ASSERT_TRUE(client.Send("GET /big.ts HTTP/1.0\r\n\r\n"));
        shutdown(client.Fd(), SHUT_WR);
        // The body fills the socket; the server waits for room when the reset comes.
        EXPECT_FALSE(client.ReadAll(200).empty());
        client.Close();
    }
    EXPECT_EQ(RunCapture("curl -s -o /dev/null -w '%{http_code} %{size_download}' " + Url("/r.ts")), "200 1000");
    EXPECT_TRUE(WaitUntil([] { return HTTP::HTTPFileTable::GetOpenCount() == 0; }, 10s));
}

// The system calls of the server's threads while clients fetch a segment: each request takes
// one fstat (its file's, when the search opens it), and the body's first sendfile runs on the
// thread that sent the head, in the same turn, with no hand-off to another worker between them.
TEST_F(FileStreamerTest, EachRequestTakesOneFstatAndBeginsItsBodyOnTheThreadThatSentTheHead)
{
    constexpr int kClients = 16, kEach = 12;
    std::vector<HTTPTest::SystemCallTrace::Call> calls;
    if (!TraceFetches("traced.ts", 256 << 10, "newfstatat,fstat,statx,sendmsg,sendfile", kClients, kEach, &calls))
        GTEST_SKIP() << "strace cannot attach to this process";
    int stats = 0, heads = 0, bodies = 0;
    // A socket's head went on this thread; the socket's descriptor may be reused by a later
    // request once its first body send was seen.
    std::map<std::string, std::string> headThread;
    for (const HTTPTest::SystemCallTrace::Call& call : calls) {
        if (call.name == "newfstatat" || call.name == "fstat" || call.name == "statx") ++stats;
        if (call.name == "sendmsg" && call.arguments.find("HTTP/1.1 200 OK") != std::string::npos) {
            headThread[call.Descriptor()] = call.thread;
            ++heads;
        }
        if (call.name == "sendfile" && headThread.count(call.Descriptor()) != 0) {
            EXPECT_EQ(call.thread, headThread[call.Descriptor()]) << call.arguments;
            headThread.erase(call.Descriptor());
            ++bodies;
        }
    }
    EXPECT_EQ(heads, kClients * kEach);
    EXPECT_EQ(bodies, kClients * kEach);
    EXPECT_EQ(stats, kClients * kEach);
}

// A connection's socket joins the epoll set only once a receive or a send on it has had to wait
// (answered EAGAIN): a request whose bytes are there when it is read and whose answer fits the
// socket's room costs no epoll_ctl, neither to add it nor to take it out at the close.
TEST_F(FileStreamerTest, ASocketJoinsTheEpollSetOnlyWhenSomethingWaitsOnIt)
{
    constexpr int kClients = 8, kEach = 12;
    std::vector<HTTPTest::SystemCallTrace::Call> calls;
    if (!TraceFetches("watched.ts", 64 << 10, "accept4,recvfrom,sendmsg,sendfile,epoll_ctl", kClients, kEach, &calls))
        GTEST_SKIP() << "strace cannot attach to this process";
    int accepted = 0, added = 0, waits = 0;
    // Whether each accepted socket has had a call answer EAGAIN since its accept (a descriptor
    // is reused by later accepts).
    std::map<std::string, bool> waited;
    for (const HTTPTest::SystemCallTrace::Call& call : calls) {
        std::string result = call.Result();
        if (call.name == "accept4" && !result.empty() && result[0] != '-') {
            waited[result] = false;
            ++accepted;
        } else if (call.name == "epoll_ctl" && call.Argument(1) == "EPOLL_CTL_ADD" && waited.count(call.Argument(2))) {
            EXPECT_TRUE(waited[call.Argument(2)]) << call.arguments;
            ++added;
        } else if (waited.count(call.Descriptor()) && result.find("EAGAIN") != std::string::npos) {
            if (!waited[call.Descriptor()]) ++waits;
            waited[call.Descriptor()] = true;
        }
    }
    EXPECT_GE(accepted, kClients * kEach);
    EXPECT_LE(added, waits);
}

// 64 clients at once, half of them fetching a segment whole again and again, half leaving
// each answer after its first bytes: every whole fetch is whole, and once all have gone the
// server holds no connection, no open file and no descriptor more than before.
TEST_F(FileStreamerTest, SixtyFourClientsJoiningAndLeavingLeaveNothingOpen)
{
    WriteFile(s_dir->File("Video/crowd.ts"), Bytes(512 << 10));
    int descriptors = HTTPTest::OpenDescriptors();
    std::vector<std::thread> leavers;
    for (int c = 0; c < 32; ++c)
        leavers.emplace_back([] {
            for (int i = 0; i < 5; ++i) {
                HTTPTest::RawHttpClient client;
                if (client.Connect(s_httpPort) && client.Send("GET /crowd.ts HTTP/1.0\r\n\r\n")) client.ReadAll(0);
            }
        });
    EXPECT_EQ(FetchTogether(s_httpPort, "/crowd.ts", 512 << 10, 32, 5), 32 * 5);
    for (std::thread& leaver : leavers) leaver.join();
    HTTP::HTTPConnMgr* connections = s_server->GetHttpServer()->GetConnMgr();
    EXPECT_TRUE(WaitUntil([&] { return connections->GetConnectionCount() == 0; }, 10s))
        << connections->GetConnectionCount();
    EXPECT_TRUE(WaitUntil([] { return HTTP::HTTPFileTable::GetOpenCount() == 0; }, 10s));
    EXPECT_TRUE(WaitUntil([&] { return HTTPTest::OpenDescriptors() <= descriptors; }, 10s))
        << HTTPTest::OpenDescriptors() << " descriptors, " << descriptors << " before";
}

TEST_F(FileStreamerTest, StalledReadersEndWhileCurlAndAnRtmpPlayAreServed)
{
    HTTP::HTTPServer* http = s_server->GetHttpServer();
    http->SetIdleLimit(2);
    http->SetCheckPeriod(200);
    int descriptors = HTTPTest::OpenDescriptors();
    // Readers that ask for the big segment and never read: their sends stall.
    std::vector<std::unique_ptr<HTTPTest::RawHttpClient>> stalled;
    for (int i = 0; i < 10; ++i) {
        stalled.push_back(std::make_unique<HTTPTest::RawHttpClient>());
        ASSERT_TRUE(stalled.back()->Connect(s_httpPort));
        int small = 4096;
        setsockopt(stalled.back()->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        stalled.back()->Send("GET /big.ts HTTP/1.0\r\n\r\n");
    }
    std::string rtmp = "rtmp://127.0.0.1:" + std::to_string(s_rtmpPort) + "/live/stall";
    ChildProcess publisher;
    publisher.Start({"ffmpeg", "-nostdin", "-re", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=15", "-t", "8",
                     "-c:v", "libx264", "-g", "15", "-preset", "ultrafast", "-f", "flv", rtmp});
    for (auto until = std::chrono::steady_clock::now() + 15s;
         !RTMP::LiveStreamExists("stall.flv") && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(50ms);
    std::string played = RunCapture("ffmpeg -nostdin -loglevel error -i " + rtmp +
                                    " -t 2 -c copy -f null - 2>&1 && echo PLAYED");
    EXPECT_NE(played.find("PLAYED"), std::string::npos) << played;
    EXPECT_EQ(RunCapture("curl -s -o /dev/null -w '%{http_code} %{size_download}' " + Url("/live/a0.ts")),
              "200 " + std::to_string(fs::file_size(s_dir->File("Video/live/a0.ts"))));
    // The idle check closes the stalled connections on the server side.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (http->GetConnMgr()->GetConnectionCount() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(http->GetConnMgr()->GetConnectionCount(), 0u);
    publisher.Finish(0);
    stalled.clear();
    http->SetIdleLimit(60);
    deadline = std::chrono::steady_clock::now() + 5s;
    while (HTTPTest::OpenDescriptors() > descriptors && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(HTTPTest::OpenDescriptors(), descriptors);
}

} // namespace
