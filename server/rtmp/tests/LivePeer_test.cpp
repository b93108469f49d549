// Live publish and play end to end with outside clients on loopback: ffmpeg publishes a clip,
// ffmpeg and rtmpdump play it, late joiners start at a key frame with the headers, a second
// publisher is refused, a record-mode publish writes its file, and fifty players at once all
// get the stream and leave nothing behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "LiveStreams.h"
#include "NetConnMgr.h"
#include "PeerTools.h"
#include "TempFolder.h"
#include "RawRtmpClient.h"
#include "RTMPServer.h"
#include "RecordRoot.h"

namespace {

using namespace RTMP;
using namespace RTMPTest;
using namespace std::chrono_literals;
using RawRtmp::FreePort;

struct ProbePacket {
    int stream = 0;
    long pts = 0;
    bool key = false;
};

// Packets of a file as ffprobe lists them, in file order; stream 0 is video when the file has it.
std::vector<ProbePacket> ProbePackets(const std::string& path)
{
    std::istringstream lines(RunCapture("ffprobe -v error -show_entries packet=stream_index,pts,flags -of csv=p=0 '" +
                                        path + "'"));
    std::vector<ProbePacket> packets;
    std::string line;
    while (std::getline(lines, line)) {
        ProbePacket packet;
        char flags[8] = {};
        if (std::sscanf(line.c_str(), "%d,%ld,%7s", &packet.stream, &packet.pts, flags) >= 2) {
            packet.key = flags[0] == 'K';
            packets.push_back(packet);
        }
    }
    return packets;
}

std::string Codecs(const std::string& path)
{
    return RunCapture("ffprobe -v error -show_entries stream=codec_name,profile -of csv=p=0 '" + path + "'");
}

long ResidentKiB()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = 0;
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmRSS: %ld", &kib) == 1) break;
    if (status != nullptr) std::fclose(status);
    return kib;
}

class LivePeerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new NW::test::TempFolder;
        if (ProgramAvailable("ffmpeg")) MakeClip(s_dir->File("clip.flv"), 10, true, true);
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        // The set-up script installs the peers: a missing one fails the test rather than skipping it.
        ASSERT_EQ(MissingPrograms({"ffmpeg", "ffprobe", "rtmpdump"}), "");
        SetRecordRoot(m_dir.File(""));
        ASSERT_EQ(m_server.Init(4, 1000, 0, false), 0);
        m_port = FreePort();
        ASSERT_EQ(m_server.Start(nullptr, m_port), 0);
    }
    void TearDown() override { m_server.Stop(); }

    std::string Url(const std::string& name, const char* scheme = "rtmp") const
    {
        std::string url = scheme;
        url += "://127.0.0.1:";
        url += std::to_string(m_port);
        url += "/live/";
        url += name;
        return url;
    }
    // ffmpeg publishing the clip in real time, with a title in its metadata when one is given.
    void StartPublisher(ChildProcess& process, const std::string& name, bool loop = false,
                        const std::string& title = "")
    {
        std::vector<std::string> arguments{"ffmpeg", "-nostdin", "-re", "-stream_loop", loop ? "-1" : "0", "-i",
                                           s_dir->File("clip.flv"), "-c", "copy"};
        if (!title.empty()) arguments.insert(arguments.end(), {"-metadata", "title=" + title});
        arguments.insert(arguments.end(), {"-f", "flv", Url(name)});
        ASSERT_TRUE(process.Start(arguments));
    }
    bool WaitForLive(const char* name, bool live = true)
    {
        for (int i = 0; i < 1000 && LiveStreamExists(name) != live; ++i) std::this_thread::sleep_for(10ms);
        return LiveStreamExists(name) == live;
    }
    int Play(const std::string& name, const std::string& out, int seconds)
    {
        std::string command = "timeout 30 ffmpeg -nostdin -v error -y -i '" + Url(name) + "' -c copy -t " +
                              std::to_string(seconds) + " '" + out + "' >/dev/null 2>&1";
        return std::system(command.c_str());
    }
    std::string PlayerFile(int i) const
    {
        std::string name = "p";
        name += std::to_string(i);
        name += ".flv";
        return m_dir.File(name.c_str());
    }
    static void ExpectStartsAtAKeyFrameWithBothCodecs(const std::string& path)
    {
        std::string codecs = Codecs(path);
        EXPECT_NE(codecs.find("h264,"), std::string::npos) << codecs;
        EXPECT_EQ(codecs.find("unknown"), std::string::npos) << codecs;
        EXPECT_NE(codecs.find("aac,LC"), std::string::npos) << codecs;
        std::vector<ProbePacket> packets = ProbePackets(path);
        ASSERT_FALSE(packets.empty());
        auto firstVideo = std::find_if(packets.begin(), packets.end(), [](const ProbePacket& p) { return p.stream == 0; });
        ASSERT_NE(firstVideo, packets.end());
        EXPECT_TRUE(firstVideo->key);
    }

    static NW::test::TempFolder* s_dir;
    NW::test::TempFolder m_dir;
    RTMPServer m_server;
    uint16_t m_port = 0;
};

NW::test::TempFolder* LivePeerTest::s_dir = nullptr;

// rtmpdump plays over the plain and over the encrypted (RTMPE) handshake.
TEST_F(LivePeerTest, FfmpegPublishesAndFfmpegAndRtmpdumpPlay)
{
    ChildProcess publisher;
    StartPublisher(publisher, "cam");
    ASSERT_TRUE(WaitForLive("cam.flv"));
    // Every player at once, so that a slow start on a busy machine still finds the clip running.
    struct Dump {
        const char* scheme;
        std::string file;
        std::future<int> status;
    } dumps[] = {{"rtmp", m_dir.File("dumped.flv"), {}}, {"rtmpe", m_dir.File("dumped-rtmpe.flv"), {}}};
    for (Dump& d : dumps) {
        std::string command =
            "timeout 20 rtmpdump -q -v -r '" + Url("cam", d.scheme) + "' -B 2 -o '" + d.file + "' >/dev/null 2>&1";
        d.status = std::async(std::launch::async, [command] { return std::system(command.c_str()); });
    }
    std::string out = m_dir.File("out.flv");
    ASSERT_EQ(Play("cam", out, 5), 0);
    ExpectStartsAtAKeyFrameWithBothCodecs(out);
    // The video times follow the source's 25 frames a second.
    std::vector<ProbePacket> packets = ProbePackets(out);
    std::vector<long> video;
    for (const ProbePacket& p : packets)
        if (p.stream == 0) video.push_back(p.pts);
    ASSERT_GT(video.size(), 100u);
    std::sort(video.begin(), video.end());
    for (size_t i = 1; i < video.size(); ++i) EXPECT_EQ(video[i] - video[i - 1], 40) << "at " << i;

    for (Dump& d : dumps) {
        SCOPED_TRACE(d.scheme);
        int status = d.status.get();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        ExpectStartsAtAKeyFrameWithBothCodecs(d.file);
    }
    publisher.Finish(15000);
    EXPECT_TRUE(WaitForLive("cam.flv", false));
}

TEST_F(LivePeerTest, LateJoinerStartsAtAKeyFrameWithMetadataAndHeaders)
{
    // A title of this run's own: ffmpeg writes its encoder tag into every file, the title only
    // when it came with the stream.
    std::random_device random;
    const std::string title = "late-joiner-" + std::to_string(random()) + std::to_string(random());
    ChildProcess publisher;
    StartPublisher(publisher, "late", true, title);  // still live when ffprobe asks, however slow the run
    ASSERT_TRUE(WaitForLive("late.flv"));
    // The publisher keeps about five seconds: a player that comes seven seconds in starts later.
    std::this_thread::sleep_for(7000ms);
    std::string out = m_dir.File("late.flv");
    ASSERT_EQ(Play("late", out, 2), 0);
    ExpectStartsAtAKeyFrameWithBothCodecs(out);
    // It joined in the middle: the stream it gets starts seconds after the source's start (the
    // player's own file is rebased to 0, so ask ffprobe about the stream itself).
    double start = std::atof(
        RunCapture("ffprobe -v error -show_entries format=start_time -of csv=p=0 '" + Url("late") + "'").c_str());
    EXPECT_GT(start, 1.0);
    std::string metadata = RunCapture("ffprobe -v error -show_entries format_tags=title -of csv=p=0 '" + out + "'");
    EXPECT_NE(metadata.find(title), std::string::npos) << metadata;
}

TEST_F(LivePeerTest, SecondPublisherOfTheNameIsRefused)
{
    ChildProcess publisher;
    StartPublisher(publisher, "busy");
    ASSERT_TRUE(WaitForLive("busy.flv"));
    std::string output = RunCapture("ffmpeg -nostdin -re -i '" + s_dir->File("clip.flv") + "' -t 2 -c copy -f flv '" +
                                    Url("busy") + "' 2>&1");
    EXPECT_NE(output.find("NetStream.Publish.BadName"), std::string::npos) << output;
    EXPECT_TRUE(LiveStreamExists("busy.flv"));
}

TEST_F(LivePeerTest, RecordModePublishWritesTheStreamsFile)
{
    std::string command = "timeout 30 ffmpeg -nostdin -v error -re -i '" + s_dir->File("clip.flv") +
                          "' -c copy -f flv '" + Url("cam?mode=1") + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string path = m_dir.File("Apps/live/streams/cam.flv");
    std::vector<ProbePacket> source = ProbePackets(s_dir->File("clip.flv"));
    std::vector<ProbePacket> recorded;
    for (int i = 0; i < 500; ++i) {
        recorded = ProbePackets(path);
        if (!recorded.empty() && recorded.back().pts == source.back().pts) break;
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(recorded.empty());
    // The same last packet, and the same video packets: the duration is the source's.
    EXPECT_EQ(recorded.back().pts, source.back().pts);
    auto videoOf = [](const std::vector<ProbePacket>& packets) {
        std::vector<long> times;
        for (const ProbePacket& p : packets)
            if (p.stream == 0) times.push_back(p.pts);
        return times;
    };
    EXPECT_EQ(videoOf(recorded), videoOf(source));
    ExpectStartsAtAKeyFrameWithBothCodecs(path);
    EXPECT_TRUE(DecodesCleanly(path));
}

TEST_F(LivePeerTest, FiftyPlayersAllReceiveTheStreamAndLeaveNothingBehind)
{
    ChildProcess publisher;
    // Looped, so that it outlasts the players on a loaded machine.
    StartPublisher(publisher, "many", true);
    ASSERT_TRUE(WaitForLive("many.flv"));
    uint32_t before = m_server.GetConnMgr()->GetCount();
    long rssBefore = ResidentKiB();
    constexpr int kPlayers = 50;
    std::vector<std::unique_ptr<ChildProcess>> players;
    for (int i = 0; i < kPlayers; ++i) {
        players.push_back(std::make_unique<ChildProcess>());
        ASSERT_TRUE(players.back()->Start({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", Url("many"), "-c", "copy",
                                           "-t", "3", PlayerFile(i)}));
    }
    for (auto& player : players) player->Finish(30000);
    int received = 0;
    for (int i = 0; i < kPlayers; ++i) {
        std::vector<ProbePacket> packets = ProbePackets(PlayerFile(i));
        if (packets.size() > 50) ++received;
    }
    EXPECT_EQ(received, kPlayers);
    for (int i = 0; i < 500 && m_server.GetConnMgr()->GetCount() > before; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(m_server.GetConnMgr()->GetCount(), before);
    // Fifty connections' queues are gone again: the process has not grown by megabytes per player.
    EXPECT_LT(ResidentKiB() - rssBefore, 50 * 1024) << "RSS before " << rssBefore << " KiB";
}

} // namespace

namespace {

double Duration(const std::string& path)
{
    return std::atof(RunCapture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'").c_str());
}

} // namespace

// Players of a thin audio stream send nothing but their answers to the server's pings for longer
// than the idle time-out; they stay connected only because those answers count as activity.
TEST_F(LivePeerTest, PlayersAnswerPingsAndOutliveTheIdleTimeout)
{
    m_server.GetConnMgr()->SetCheckPeriod(200);
    m_server.SetActiveCheckInterval(1);
    m_server.SetRtmpTimeout(3);
    std::string clip = m_dir.File("thin.flv");
    ASSERT_TRUE(MakeClip(clip, 12, false, true));
    ChildProcess publisher;
    ASSERT_TRUE(publisher.Start({"ffmpeg", "-nostdin", "-re", "-i", clip, "-c:a", "aac", "-b:a", "24k", "-f", "flv",
                                 Url("thin")}));
    ASSERT_TRUE(WaitForLive("thin.flv"));
    std::string dumped = m_dir.File("thin-rtmpdump.flv");
    std::thread dump([&] {
        std::system(("timeout 8 rtmpdump -q -v -r '" + Url("thin") + "' -o '" + dumped + "' >/dev/null 2>&1").c_str());
    });
    std::string played = m_dir.File("thin-ffmpeg.flv");
    Play("thin", played, 7);
    dump.join();
    EXPECT_GT(Duration(dumped), 6.0);
    EXPECT_GT(Duration(played), 6.0);
}

// nginx pushes what ffmpeg publishes to it on at its own chunk size, above 65535: the server takes
// the size, and players get the stream.
TEST_F(LivePeerTest, ANginxPushWithAChunkSizeAbove65535IsPlayed)
{
    // nginx is a comparison peer the set-up script does not install.
    if (!ProgramAvailable("nginx") || !std::filesystem::exists("/usr/lib/nginx/modules/ngx_rtmp_module.so"))
        GTEST_SKIP() << "nginx with its RTMP module not installed";
    uint16_t nginxPort = FreePort();
    std::filesystem::create_directories(m_dir.File("logs"));
    std::ofstream(m_dir.File("nginx.conf"))
        << "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\ndaemon off;\nmaster_process off;\n"
        << "error_log " << m_dir.File("logs/error.log") << ";\npid " << m_dir.File("nginx.pid") << ";\n"
        << "events { worker_connections 64; }\nrtmp { server { listen 127.0.0.1:" << nginxPort
        << "; chunk_size 100000; application live { live on; push rtmp://127.0.0.1:" << m_port
        << "/live; } } }\n";
    ChildProcess nginx;
    ASSERT_TRUE(nginx.Start({"nginx", "-p", m_dir.File(""), "-c", m_dir.File("nginx.conf")}));
    for (int i = 0; i < 100; ++i) {
        RawRtmp::Client probe;
        if (probe.Connect(nginxPort)) break;
        std::this_thread::sleep_for(50ms);
    }
    ChildProcess publisher;
    ASSERT_TRUE(publisher.Start({"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-i", s_dir->File("clip.flv"),
                                 "-c", "copy", "-f", "flv",
                                 "rtmp://127.0.0.1:" + std::to_string(nginxPort) + "/live/pushed"}));
    ASSERT_TRUE(WaitForLive("pushed.flv"));
    std::string played = m_dir.File("pushed-ffmpeg.flv");
    // A player that comes in the push's first instant can miss its codec headers: it tries again.
    for (int attempt = 0; attempt < 3 && Duration(played) <= 3.0; ++attempt) Play("pushed", played, 4);
    EXPECT_GT(Duration(played), 3.0);
    ExpectStartsAtAKeyFrameWithBothCodecs(played);
}
