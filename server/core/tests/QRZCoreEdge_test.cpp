// A source and an edge QRZCore as processes: the edge learns the source's live streams over
// LiveSync and pulls each one; ffmpeg publishes to the source and plays from the edge.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CoreProcess.h"
#include "PeerTools.h"
#include "IRDServer.h"
#include "TempFolder.h"
#include "TestTokenService.h"

using namespace CoreTest;

namespace {

// Builds the preference lines for either role. Both sides must get the same token and sync port to
// find and accept each other; servicePort is written for an edge only, so a source may pass 0.
std::string SyncLines(bool source, bool edge, uint16_t syncPort, uint16_t servicePort, const std::string& token)
{
    std::string lines;
    if (source)
        lines += "<PrefItem name=\"EnableSourceServer\" type=\"Bool16\">true</PrefItem>\n"
                 "<PrefItem name=\"LocalServerSyncToken\">" + token + "</PrefItem>\n";
    if (edge)
        lines += "<PrefItem name=\"EnableEdgeServer\" type=\"Bool16\">true</PrefItem>\n"
                 "<PrefItem name=\"SourceServerSyncToken\">" + token + "</PrefItem>\n"
                 "<PrefListItem name=\"SourceServerServicePort\" type=\"UInt16\"><ValueItem>" +
                 std::to_string(servicePort) + "</ValueItem></PrefListItem>\n";
    return lines + "<PrefListItem name=\"SourceServerSyncPort\" type=\"UInt16\"><ValueItem>" +
           std::to_string(syncPort) + "</ValueItem></PrefListItem>\n";
}

std::string Url(uint16_t port, const std::string& name) { return "rtmp://127.0.0.1:" + std::to_string(port) + "/live/" + name; }

// ffprobe's codec names of the stream, "" when it cannot be read; a token goes in the
// application's query.
std::string Codecs(uint16_t port, const std::string& name, const std::string& token = "")
{
    // With a token the application and play path are given as options, so that the query belongs
    // to the application and not to the stream name.
    std::string app = token.empty() ? "" : " -rtmp_app 'live?token=" + token + "' -rtmp_playpath " + name;
    // Sorting makes the result independent of the stream order, and tr turns the last line break
    // into a space too: a stream with both tracks gives exactly "aac h264 ". A probe that hangs is
    // ended after 10 s and killed 2 s later.
    return RTMPTest::RunCapture("timeout -k 2 10 ffprobe -v error -show_entries stream=codec_name "
                                "-of csv=p=0" + app + " " + Url(port, name) + " 2>/dev/null | sort | tr '\\n' ' '");
}

// The limit is checked only before each probe, so a probe begun just in time can overrun it by its
// own timeout.
bool WaitForCodecs(uint16_t port, const std::string& name, std::chrono::seconds limit, const std::string& token = "")
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Codecs(port, name, token) == "aac h264 ") return true;
        std::this_thread::sleep_for(300ms);
    }
    return false;
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Runs one source and one edge that share a sync port and token. SetUp writes only the source's
// configuration; StartSource must come before StartEdge, which needs the source's port. The
// folders are declared before the processes, so the processes are destroyed first.
class EdgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RTMPTest::MissingPrograms({"ffmpeg", "ffprobe"}), "");
        ASSERT_TRUE(RTMPTest::MakeClip(m_clip, 30, true, true));
        m_syncPort = RawRtmp::FreePort();
        m_source.WriteConfig(SyncLines(true, false, m_syncPort, 0, "shared-token"));
    }
    void StartSource()
    {
        // A new Process for each start lets a test bring the source back after killing it, while
        // the edge keeps running.
        m_sourceProcess = std::make_unique<Process>();
        ASSERT_TRUE(m_source.Start(*m_sourceProcess));
    }
    void StartEdge()
    {
        // Written now: the source's port is known once it listens.
        m_edge.WriteConfig(SyncLines(false, true, m_syncPort, m_source.m_port, "shared-token"));
        ASSERT_TRUE(m_edge.Start(m_edgeProcess));
    }
    // The caller owns the publisher and ends the stream by resetting the pointer. With -re ffmpeg
    // sends the clip at its own pace, so the stream stays live while the test runs.
    std::unique_ptr<RTMPTest::ChildProcess> Publish(const std::string& name, const std::string& token = "")
    {
        std::vector<std::string> argv{"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-i", m_clip, "-c", "copy",
                                      "-f", "flv"};
        // These options must stand before the output URL, since ffmpeg applies options to the next
        // file named.
        if (!token.empty()) argv.insert(argv.end(), {"-rtmp_app", "live?token=" + token, "-rtmp_playpath", name});
        argv.push_back(Url(m_source.m_port, name));
        auto publisher = std::make_unique<RTMPTest::ChildProcess>();
        // An ASSERT can't be used here because it returns without a value; a failed start is
        // recorded and the test goes on.
        EXPECT_TRUE(publisher->Start(argv));
        return publisher;
    }

    NW::test::ScopedEnvFolder m_runtime{"XDG_RUNTIME_DIR"};
    NW::test::TempFolder m_work;
    // Initialised from m_work, so it must stay declared after it.
    std::string m_clip = m_work.Path() + "/clip.flv";
    CoreFolder m_source;
    CoreFolder m_edge;
    uint16_t m_syncPort = 0;
    std::unique_ptr<Process> m_sourceProcess;
    Process m_edgeProcess;
};

TEST_F(EdgeTest, StreamsLiveBeforeTheEdgeStartsArePulledAndPlayFromTheEdge)
{
    StartSource();
    std::vector<std::unique_ptr<RTMPTest::ChildProcess>> publishers;
    for (const char* name : {"cam", "cam2", "cam3"}) publishers.push_back(Publish(name));
    // The edge starts only once a stream is live, so it has to learn of streams that already exist
    // and not just of new ones.
    ASSERT_TRUE(WaitForCodecs(m_source.m_port, "cam", 10s));
    StartEdge();
    for (const char* name : {"cam", "cam2", "cam3"}) EXPECT_TRUE(WaitForCodecs(m_edge.m_port, name, 15s)) << name;

    std::string out = m_work.Path() + "/out.flv";
    RTMPTest::RunCapture("timeout 20 ffmpeg -nostdin -loglevel error -i " + Url(m_edge.m_port, "cam") +
                         " -c copy -t 5 -y " + out);
    EXPECT_TRUE(RTMPTest::DecodesCleanly(out));
    std::vector<RTMPTest::FlvTag> tags;
    ASSERT_TRUE(RTMPTest::ReadFlvTags(out, tags));
    ASSERT_GT(tags.size(), 50u);
    // FLV tag type 18 is script data, 9 video and 8 audio.
    EXPECT_EQ(tags[0].type, 18u);
    std::string metadata(tags[0].body.begin(), tags[0].body.end());
    EXPECT_NE(metadata.find("onMetaData"), std::string::npos);
    bool videoHeader = false, audioHeader = false;
    for (const RTMPTest::FlvTag& tag : tags) {
        // The checks below read the first two bytes of the body.
        if (tag.body.size() < 2) continue;
        if (tag.type == 9 && !videoHeader) {
            // The first video tag is the configuration, the next a key frame.
            EXPECT_EQ(tag.body[0], 0x17);
            EXPECT_EQ(tag.body[1], 0);
            videoHeader = true;
        } else if (tag.type == 8 && !audioHeader) {
            EXPECT_EQ(tag.body[1], 0) << "the AAC configuration comes first";
            audioHeader = true;
        }
    }
    EXPECT_TRUE(videoHeader && audioHeader);
    // Packet type 1 is picture data, so the loop passes over the configuration and checks only the
    // first real picture. An inter frame there, 0x27, would give 2 and fail: a player can't start
    // decoding from it.
    for (const RTMPTest::FlvTag& tag : tags)
        if (tag.type == 9 && tag.body.size() > 1 && tag.body[1] == 1) {
            EXPECT_EQ(tag.body[0] >> 4, 1) << "the first picture is a key frame";
            break;
        }
}

TEST_F(EdgeTest, EndOfThePublisherEndsTheEdgeStreamAndANewPublishIsPulledAgain)
{
    StartSource();
    StartEdge();
    auto publisher = Publish("cam");
    ASSERT_TRUE(WaitForCodecs(m_edge.m_port, "cam", 15s));
    // A player on the edge ends when the source's stream does.
    RTMPTest::ChildProcess player;
    std::string out = m_work.Path() + "/edge-player.flv";
    ASSERT_TRUE(player.Start({"ffmpeg", "-nostdin", "-loglevel", "error", "-i", Url(m_edge.m_port, "cam"), "-c",
                              "copy", "-y", out}));
    // Gives the player time to connect and receive data, so that its end is caused by the end of
    // the stream.
    std::this_thread::sleep_for(2s);
    publisher.reset();
    auto stopped = std::chrono::steady_clock::now();
    EXPECT_TRUE(player.Wait(10000)) << "the edge player did not end";
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 10s);
    EXPECT_NE(Codecs(m_edge.m_port, "cam"), "aac h264 ") << "the edge's stream is gone";

    // The same name again: the edge must not hold on to the state of the stream that ended.
    publisher = Publish("cam");
    EXPECT_TRUE(WaitForCodecs(m_edge.m_port, "cam", 15s));
}

TEST_F(EdgeTest, EdgeRetriesWhileTheSourceIsDownAndPullsWhenItIsBack)
{
    StartSource();
    StartEdge();
    auto publisher = Publish("cam");
    ASSERT_TRUE(WaitForCodecs(m_edge.m_port, "cam", 15s));
    m_sourceProcess->Kill();
    publisher.reset();
    // Pauses of 250, 500 and 1000 ms add up to 1.75 s, so 4 s leaves room for at least three
    // tries.
    std::this_thread::sleep_for(4s);
    std::string log = m_edge.Log();
    size_t tries = Count(log, "trying again in");
    EXPECT_GE(tries, 3u) << log;
    // The pauses grow: 250, 500, 1000 ms...
    EXPECT_NE(log.find("trying again in 500 ms"), std::string::npos) << log;
    EXPECT_NE(log.find("trying again in 1000 ms"), std::string::npos) << log;

    // The edge isn't restarted or configured again; it has to reach the new source process by its
    // own retries.
    StartSource();
    publisher = Publish("cam");
    EXPECT_TRUE(WaitForCodecs(m_edge.m_port, "cam", 20s)) << m_edge.Log();
}

} // namespace

namespace {

TEST_F(EdgeTest, SourceWithMediaAccessAdmitsItsEdgeByProofAndPlayersOnlyWithAToken)
{
    const std::string token = "TokenForLive0001";
    TestTokenService service("service-token",
                             {TestTokenService::Wire(token, 600, 4294967295u, "live")});
    // Declared after service, to which it is given a pointer, so it is destroyed first.
    IRD::IRDServer server;
    uint16_t servicePort = RawRtmp::FreePort();
    ASSERT_EQ(server.Init(1, false, &service), 0);
    ASSERT_EQ(server.Start(servicePort), 0);
    // Replaces the configuration from SetUp and must be written before the source starts. The sync
    // lines stay the same, so the edge still matches.
    m_source.WriteConfig(SyncLines(true, false, m_syncPort, 0, "shared-token") +
                             "<PrefItem name=\"EnableMediaAccess\" type=\"Bool16\">true</PrefItem>\n"
                             "<PrefItem name=\"MediaAccessServerToken\">service-token</PrefItem>\n"
                             "<PrefListItem name=\"MediaAccessServerPort\" type=\"UInt16\"><ValueItem>" +
                             std::to_string(servicePort) + "</ValueItem></PrefListItem>\n");
    StartSource();
    // Publishing needs the token as well, and Publish makes a single attempt, so the source must
    // have reached the service first.
    ASSERT_TRUE(service.WaitForConnect(10s));
    auto publisher = Publish("cam", token);
    ASSERT_TRUE(WaitForCodecs(m_source.m_port, "cam", 15s, token)) << m_source.Log();
    EXPECT_EQ(Codecs(m_source.m_port, "cam"), "") << "no token, no proof";
    // This token differs from the pushed one in its last digit only.
    EXPECT_EQ(Codecs(m_source.m_port, "cam", "TokenForLive0002"), "") << "a token the service did not push";
    StartEdge();
    // The edge's configuration holds the sync token but no media access, so its pull is admitted
    // by the sync token alone and its players need none.
    EXPECT_TRUE(WaitForCodecs(m_edge.m_port, "cam", 15s)) << m_source.Log();
    EXPECT_NE(m_source.Log().find("no valid media-access token"), std::string::npos);
}

} // namespace
