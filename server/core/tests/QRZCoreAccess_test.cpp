// QRZAS and QRZCore as processes: the core server connects to the media access service, which
// pushes every token it issues; players and publishers connect with such a token only.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "ChildProcess.h"
#include "CoreProcess.h"
#include "PeerTools.h"
#include "TempFolder.h"

using namespace CoreTest;

namespace {

// ffprobe's codec names of the live stream "cam" with the token, "" when the connect is refused.
std::string Codecs(uint16_t port, const std::string& token)
{
    return RTMPTest::RunCapture("timeout 10 ffprobe -v error -rw_timeout 5000000 -show_entries stream=codec_name "
                                "-of csv=p=0 -rtmp_app 'live?token=" + token + "' -rtmp_playpath cam rtmp://127.0.0.1:" +
                                std::to_string(port) + "/live/cam 2>/dev/null | sort | tr '\\n' ' '");
}

class AccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"ffmpeg", "ffprobe", "curl"})
            if (!RTMPTest::ProgramAvailable(tool)) GTEST_SKIP() << tool << " missing";
        fs::create_directories(m_service.Path() + "/Config");
        fs::copy_file(QRZAS_PATH, m_service.Path() + "/QRZAS");
        std::ofstream(m_service.Path() + "/Config/QRZAS_Configure.xml")
            << "<ConfigurationRoot><ServerRoot>\n"
            << "<PrefListItem name=\"HttpServerPort\" type=\"UInt16\"><ValueItem>" << m_httpPort
            << "</ValueItem></PrefListItem>\n"
            << "<PrefItem name=\"HttpServerToken\">http-key</PrefItem>\n"
            << "<PrefListItem name=\"MediaAccessServerPort\" type=\"UInt16\"><ValueItem>" << m_irdPort
            << "</ValueItem></PrefListItem>\n"
            << "<PrefItem name=\"MediaAccessServerToken\">service-token</PrefItem>\n"
            << "</ServerRoot></ConfigurationRoot>\n";
        m_core.WriteConfig(m_core.m_port,
                           "<PrefItem name=\"EnableMediaAccess\" type=\"Bool16\">true</PrefItem>\n"
                           "<PrefItem name=\"MediaAccessServerToken\">service-token</PrefItem>\n"
                           "<PrefListItem name=\"MediaAccessServerPort\" type=\"UInt16\"><ValueItem>" +
                               std::to_string(m_irdPort) + "</ValueItem></PrefListItem>\n");
        ASSERT_TRUE(RTMPTest::MakeClip(m_clip, 20, true, true));
    }
    // A token from "/gettoken" (its 16 letters and digits), or "".
    std::string GetToken(const std::string& query)
    {
        std::string answer = RTMPTest::RunCapture("curl -s 'http://127.0.0.1:" + std::to_string(m_httpPort) +
                                                  "/gettoken?token=http-key" + query + "'");
        std::string token;
        for (char c : answer)
            if (std::isalnum(static_cast<unsigned char>(c))) token += c;
        return token.size() == 16 ? token : "";
    }

    NW::test::ScopedEnvFolder m_runtime{"XDG_RUNTIME_DIR"};
    NW::test::TempFolder m_service;
    std::string m_clip = m_service.Path() + "/clip.flv";
    uint16_t m_httpPort = RawRtmp::FreePort();
    uint16_t m_irdPort = RawRtmp::FreePort();
    CoreFolder m_core;
};

TEST_F(AccessTest, PushedTokensAdmitWithinTheirLimitAndOthersAreRejected)
{
    Process service;
    service.Start(m_service.Path() + "/QRZAS", {"-d"});
    std::string publishToken;
    for (int i = 0; i < 100 && publishToken.empty(); ++i) {
        publishToken = GetToken("&app=live");
        if (publishToken.empty()) std::this_thread::sleep_for(50ms);
    }
    ASSERT_FALSE(publishToken.empty()) << "QRZAS answers /gettoken";
    Process core;
    core.Start(m_core.m_program, {});
    ASSERT_TRUE(m_core.Listening());
    // The token issued before the core server connected comes with the table.
    RTMPTest::ChildProcess publisher;
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(publisher.Start({"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-i", m_clip, "-c", "copy", "-f",
                                 "flv", "-rtmp_app", "live?token=" + publishToken, "-rtmp_playpath", "cam",
                                 "rtmp://127.0.0.1:" + std::to_string(m_core.m_port) + "/live/cam"}));
    std::string watcher;
    for (int i = 0; i < 30 && watcher.empty(); ++i) {
        std::this_thread::sleep_for(300ms);
        if (Codecs(m_core.m_port, publishToken) == "aac h264 ") watcher = publishToken;
    }
    ASSERT_EQ(watcher, publishToken) << m_core.Log();

    // Issued while the core server runs: usable at once, twice.
    std::string twice = GetToken("&limit=2&app=live");
    ASSERT_FALSE(twice.empty());
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Codecs(m_core.m_port, twice), "aac h264 ");
    EXPECT_EQ(Codecs(m_core.m_port, twice), "aac h264 ");
    EXPECT_EQ(Codecs(m_core.m_port, twice), "") << "the third connect of a limit-2 token";
    EXPECT_EQ(Codecs(m_core.m_port, "NoSuchToken00000"), "");
    std::string forVod = GetToken("&app=vod");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Codecs(m_core.m_port, forVod), "") << "a token for another application";
    EXPECT_NE(m_core.Log().find("no valid media-access token"), std::string::npos) << m_core.Log();
}

} // namespace
