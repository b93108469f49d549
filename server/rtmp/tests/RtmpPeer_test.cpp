// Outside RTMP clients against the wire layer on loopback: each completes the handshake and its
// "connect" command is reassembled and decoded.
#include <gtest/gtest.h>

#include "AMFString.h"
#include "AMFTable.h"
#include "MCommand.h"
#include "support/ChildProcess.h"
#include "support/LoopbackRtmpServer.h"

using namespace RTMPTest;

namespace {

// Longer than the 10 seconds that rtmpdump's -m and ffmpeg's -rw_timeout set below, so a stalled
// peer gives up first.
constexpr int kServeMs = 15000;

struct PeerCase {
    const char* name;
    std::vector<std::string> argv;  // "%u" stands for the URL
    const char* scheme;
    uint8_t expectedC0;
    bool expectSigned;
    bool expectEncrypted;
};

// Starts the server first, because its port goes into the peer's URL, then runs the peer and
// checks the handshake before the command, so a failure points to the earliest stage.
void RunPeer(const PeerCase& peer)
{
    ASSERT_EQ(MissingPrograms({peer.argv[0]}), "");
    LoopbackRtmpServer server;
    uint16_t port = server.Start(kServeMs);
    ASSERT_NE(port, 0);
    std::string url = std::string(peer.scheme) + "://127.0.0.1:" + std::to_string(port) + "/live/x";
    std::vector<std::string> argv = peer.argv;
    for (std::string& arg : argv) {
        if (arg == "%u")
            arg = url;
    }
    ChildProcess child;
    ASSERT_TRUE(child.Start(argv));
    // The server is joined before its fields are read and before the child is finished.
    bool decoded = server.Join();
    child.Finish(5000);

    ASSERT_EQ(server.m_handshakeResult, 0) << server.m_failure;
    EXPECT_EQ(server.m_clientVersion, peer.expectedC0);
    EXPECT_EQ(server.m_signed, peer.expectSigned);
    EXPECT_EQ(server.m_encrypted, peer.expectEncrypted);
    ASSERT_TRUE(decoded) << server.m_failure;
    // Valid only after the assertion that decoding succeeded.
    RTMP::MCommand& connect = *server.m_command;
    EXPECT_STREQ(connect.Name(), "connect");
    EXPECT_EQ(connect.m_code, RTMP::kCmdConnect);
    EXPECT_EQ(connect.TransactionId(), 1);
    AMFUtils::AMFVar* app = connect.FindCommandProperty("app");
    ASSERT_NE(app, nullptr);
    // The type is asserted before the static_cast, which checks nothing itself.
    ASSERT_EQ(app->TypeId(), AMFUtils::kAMFString);
    EXPECT_EQ(static_cast<AMFUtils::AMFString*>(app)->Text(), "live");
    AMFUtils::AMFVar* tcUrl = connect.FindCommandProperty("tcUrl");
    ASSERT_NE(tcUrl, nullptr);
    EXPECT_NE(static_cast<AMFUtils::AMFString*>(tcUrl)->Text().find("127.0.0.1"), std::string::npos);
}

} // namespace

TEST(RtmpPeer, RtmpdumpPlainHandshakeAndConnect)
{
    RunPeer({"rtmpdump", {"rtmpdump", "-q", "-m", "10", "-r", "%u", "-o", "/dev/null"}, "rtmp", 3, false, false});
}

TEST(RtmpPeer, RtmpdumpEncryptedHandshakeAndConnect)
{
    // The URL keeps the rtmp scheme; "-l 2" makes rtmpdump speak RTMPE, so the version byte is 6.
    RunPeer({"rtmpdump", {"rtmpdump", "-q", "-m", "10", "-l", "2", "-r", "%u", "-o", "/dev/null"}, "rtmp", 6, true,
             true});
}

TEST(RtmpPeer, FfmpegSignedHandshakeAndConnect)
{
    // The version byte stays 3 although the handshake is signed, so it alone does not tell the two
    // kinds apart.
    RunPeer({"ffmpeg", {"ffmpeg", "-nostdin", "-loglevel", "quiet", "-rw_timeout", "10000000", "-i", "%u", "-f", "null",
             "-"}, "rtmp", 3, true, false});
}
