// ffmpeg as the client of the RTMP server: it completes the handshake, reads the window sizes,
// connects and publishes one second of video, and ends without an error.
#include "RTMPServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "RawRtmpClient.h"
#include "support/ChildProcess.h"

namespace {

// A derived server stops in its own destructor, before its part of the object is gone.
class PeerServer : public RTMP::RTMPServer {
public:
    ~PeerServer() override { Stop(); }
};

TEST(RTMPServerPeer, FfmpegReadsTheWindowSizesAndPublishes)
{
    ASSERT_EQ(RTMPTest::MissingPrograms({"ffmpeg"}), "");
    PeerServer server;
    ASSERT_EQ(server.Init(2, 10, 0, false), 0);
    uint16_t port = RawRtmp::FreePort();
    ASSERT_EQ(server.Start(nullptr, port), 0);

    std::string command = "timeout 30 ffmpeg -nostdin -hide_banner -loglevel debug -f lavfi "
                          "-i testsrc=size=160x120:rate=10 -t 1 -c:v flv1 -f flv rtmp://127.0.0.1:" +
                          std::to_string(port) + "/live/test 2>&1";
    FILE* ffmpeg = popen(command.c_str(), "r");
    ASSERT_NE(ffmpeg, nullptr);
    std::string output;
    char line[1024];
    while (std::fgets(line, sizeof line, ffmpeg) != nullptr) output += line;
    int status = pclose(ffmpeg);

    EXPECT_NE(output.find("Window acknowledgement size = 2500000"), std::string::npos) << output;
    EXPECT_NE(output.find("Max sent, unacked = 2500000"), std::string::npos) << output;
    EXPECT_EQ(status, 0) << output;
}

} // namespace
