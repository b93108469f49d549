// QRZAS and QRZCore as processes: the core server connects to the media access service, which
// pushes every token it issues; players and publishers connect with such a token only. The IRD
// keys of both programs must match; tokens expire; several core servers get every token; and a
// broken connection or a restarted service gives no token new uses or new life.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ChildProcess.h"
#include "CoreProcess.h"
#include "PeerTools.h"
#include "TcpRelay.h"
#include "support/CommandClient.h"
#include "TempFolder.h"

using namespace CoreTest;

namespace {

using RTMPTest::WaitUntil;
// Each admission uses the token once: a slow poll leaves uses for the test's own checks.
constexpr std::chrono::milliseconds kAdmitPoll{200};

// ffprobe's codec names of the live stream "cam" with the token, "" when the connect is refused.
std::string Codecs(uint16_t port, const std::string& token)
{
    return RTMPTest::RunCapture("timeout -k 2 10 ffprobe -v error -show_entries stream=codec_name "
                                "-of csv=p=0 -rtmp_app 'live?token=" + token + "' -rtmp_playpath cam rtmp://127.0.0.1:" +
                                std::to_string(port) + "/live/cam 2>/dev/null | sort | tr '\\n' ' '");
}

// A key setting of the given length in bytes, as hexadecimal digits of one repeated byte.
std::string KeyLines(const char* name, size_t bytes, const char* digits)
{
    std::string hex;
    for (size_t i = 0; i < bytes; ++i) hex += digits;
    return std::string("<PrefItem name=\"") + name + "\">" + hex + "</PrefItem>\n";
}
std::string KeyLines(const char* serverDigits, const char* edgeDigits)
{
    return KeyLines("IrdServerKey", 71, serverDigits) + KeyLines("IrdEdgeKey", 69, edgeDigits);
}

// The RTMP connect answer for "live" with the token (each admission uses the token once).
std::string ConnectCode(uint16_t port, const std::string& token)
{
    RTMPTest::CommandClient client;
    return client.Open(port) ? client.ConnectCode(("live?token=" + token).c_str()) : "(no connection)";
}
bool Admits(uint16_t port, const std::string& token)
{
    return ConnectCode(port, token) == "NetConnection.Connect.Success";
}

class AccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RTMPTest::MissingPrograms({"ffmpeg", "ffprobe", "curl"}), "");
        fs::create_directories(m_service.Path() + "/Config");
        fs::copy_file(QRZAS_PATH, m_service.Path() + "/QRZAS");
        WriteServiceConfig();
        ConfigureCore(m_core);
    }
    // Further preference lines go in extra.
    void WriteServiceConfig(const std::string& extra = "")
    {
        std::ofstream(m_service.Path() + "/Config/QRZAS_Configure.xml")
            << "<ConfigurationRoot><ServerRoot>\n"
            << "<PrefListItem name=\"HttpServerPort\" type=\"UInt16\"><ValueItem>" << m_httpPort
            << "</ValueItem></PrefListItem>\n"
            << "<PrefItem name=\"HttpServerToken\">http-key</PrefItem>\n"
            << "<PrefListItem name=\"MediaAccessServerPort\" type=\"UInt16\"><ValueItem>" << m_irdPort
            << "</ValueItem></PrefListItem>\n"
            << "<PrefItem name=\"MediaAccessServerToken\">service-token</PrefItem>\n"
            << extra << "</ServerRoot></ConfigurationRoot>\n";
    }
    // Media access on, through the service's IRD port or another (a relay's).
    void ConfigureCore(CoreFolder& core, const std::string& extra = "", uint16_t irdPort = 0)
    {
        core.WriteConfig("<PrefItem name=\"EnableMediaAccess\" type=\"Bool16\">true</PrefItem>\n"
                         "<PrefItem name=\"MediaAccessServerToken\">service-token</PrefItem>\n"
                         "<PrefListItem name=\"MediaAccessServerPort\" type=\"UInt16\"><ValueItem>" +
                             std::to_string(irdPort != 0 ? irdPort : m_irdPort) + "</ValueItem></PrefListItem>\n" +
                             extra);
    }
    // Starts QRZAS and returns the first token it issues ("" when it does not answer).
    std::string StartService(Process& service)
    {
        service.Start(m_service.Path() + "/QRZAS", {"-d"});
        std::string token;
        for (int i = 0; i < 200 && token.empty(); ++i) {
            token = GetToken("&app=live&duration=600");
            if (token.empty()) std::this_thread::sleep_for(50ms);
        }
        return token;
    }
    static bool StartCore(Process& core, CoreFolder& folder)
    {
        return folder.Start(core);
    }
    // True once the core server admits the token (using it once): pushed to it, or in the table
    // it got when it connected.
    static bool Admitted(CoreFolder& folder, const std::string& token, std::chrono::milliseconds limit = 15s)
    {
        return WaitUntil([&] { return Admits(folder.m_port, token); }, limit, kAdmitPoll);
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
    std::string ServiceLog() const
    {
        std::ifstream in(m_service.Path() + "/log/QRZAS.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    NW::test::ScopedEnvFolder m_runtime{"XDG_RUNTIME_DIR"};
    NW::test::TempFolder m_service;
    uint16_t m_httpPort = RawRtmp::FreePort();
    uint16_t m_irdPort = RawRtmp::FreePort();
    CoreFolder m_core;
};

TEST_F(AccessTest, PushedTokensAdmitWithinTheirLimitAndOthersAreRejected)
{
    std::string clip = m_service.Path() + "/clip.flv";
    ASSERT_TRUE(RTMPTest::MakeClip(clip, 20, true, true));
    Process service;
    std::string publishToken = StartService(service);
    ASSERT_FALSE(publishToken.empty()) << "QRZAS answers /gettoken";
    Process core;
    ASSERT_TRUE(StartCore(core, m_core));
    // The token issued before the core server connected comes with the table.
    RTMPTest::ChildProcess publisher;
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(publisher.Start({"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-i", clip, "-c", "copy", "-f",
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
    EXPECT_EQ(ConnectCode(m_core.m_port, twice), "NetConnection.Connect.Rejected") << "the third connect of a limit-2 token";
    EXPECT_EQ(Codecs(m_core.m_port, "NoSuchToken00000"), "");
    std::string forVod = GetToken("&app=vod");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Codecs(m_core.m_port, forVod), "") << "a token for another application";
    EXPECT_NE(m_core.Log().find("no valid media-access token"), std::string::npos) << m_core.Log();
}

TEST_F(AccessTest, BothProgramsConnectOnMatchingIrdKeysOnly)
{
    // Each side checks the other's signature: QRZAS the core server's with the edge key, the
    // core server QRZAS's with the server key.
    enum Refuser { kNobody, kService, kCore };
    struct Case {
        const char* name;
        std::string serviceKeys, coreKeys;
        Refuser refuser;
    };
    const Case cases[] = {
        {"built-in keys", "", "", kNobody},
        {"the same keys set", KeyLines("5a", "a5"), KeyLines("5a", "a5"), kNobody},
        {"different edge keys", KeyLines("5a", "a5"), KeyLines("5a", "c3"), kService},
        {"different server keys", KeyLines("5a", "a5"), KeyLines("3c", "a5"), kCore},
    };
    const std::string warning = "runs on the built-in IrdServerKey";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_service.Path() + "/log");
        fs::remove_all(m_core.m_folder + "/log");
        WriteServiceConfig(c.serviceKeys);
        ConfigureCore(m_core, c.coreKeys);
        Process service;
        std::string token = StartService(service);
        ASSERT_FALSE(token.empty());
        Process core;
        ASSERT_TRUE(StartCore(core, m_core));
        const auto refuserLog = [&] { return c.refuser == kService ? ServiceLog() : m_core.Log(); };
        if (c.refuser == kNobody) {
            EXPECT_TRUE(Admitted(m_core, token)) << m_core.Log();
        } else {
            EXPECT_TRUE(WaitUntil([&] { return refuserLog().find("VerifyDigest error") != std::string::npos; }, 15s))
                << refuserLog();
            EXPECT_FALSE(Admits(m_core.m_port, token));
        }
        const bool builtIn = c.serviceKeys.empty();
        EXPECT_EQ(ServiceLog().find(warning) != std::string::npos, builtIn) << ServiceLog();
        EXPECT_EQ(m_core.Log().find(warning) != std::string::npos, builtIn) << m_core.Log();
    }
}

TEST_F(AccessTest, AFiveSecondTokenIsRefusedWithinFifteenSeconds)
{
    Process service;
    std::string held = StartService(service);
    ASSERT_FALSE(held.empty());
    Process core;
    ASSERT_TRUE(StartCore(core, m_core));
    ASSERT_TRUE(Admitted(m_core, held)) << "connected to QRZAS";

    auto issued = std::chrono::steady_clock::now();
    std::string five = GetToken("&app=live&duration=5");
    ASSERT_FALSE(five.empty());
    EXPECT_TRUE(Admitted(m_core, five, 3s)) << "pushed at once";
    // The core server sweeps every 10 s: by 5 + 10 s the token is gone.
    EXPECT_TRUE(WaitUntil([&] { return !Admits(m_core.m_port, five); }, 15s, kAdmitPoll));
    EXPECT_LE(std::chrono::steady_clock::now() - issued, 15s + 1s);
}

TEST_F(AccessTest, TwoCoreServersBothReceivePushedTokens)
{
    Process service;
    std::string held = StartService(service);
    ASSERT_FALSE(held.empty());
    CoreFolder second;
    ConfigureCore(second);
    Process cores[2];
    CoreFolder* folders[2] = {&m_core, &second};
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(StartCore(cores[i], *folders[i]));
    for (CoreFolder* folder : folders) ASSERT_TRUE(Admitted(*folder, held)) << folder->Log();
    // Issued once both are connected: each holds it with its own single use.
    std::string once = GetToken("&app=live&limit=1&duration=600");
    ASSERT_FALSE(once.empty());
    for (CoreFolder* folder : folders) {
        EXPECT_TRUE(Admitted(*folder, once, 3s)) << folder->Log();
        EXPECT_FALSE(Admits(folder->m_port, once));
    }
}

TEST_F(AccessTest, ACutOrARestartOfTheServiceRenewsNoToken)
{
    CoreTest::TcpRelay relay(m_irdPort);
    ASSERT_NE(relay.Port(), 0);
    ConfigureCore(m_core, "", relay.Port());
    Process service;
    std::string held = StartService(service);
    ASSERT_FALSE(held.empty());
    Process core;
    ASSERT_TRUE(StartCore(core, m_core));
    ASSERT_TRUE(Admitted(m_core, held)) << m_core.Log();
    std::string used = GetToken("&app=live&limit=1&duration=600");
    std::string twice = GetToken("&app=live&limit=2&duration=600");
    std::string five = GetToken("&app=live&duration=5");
    ASSERT_TRUE(Admitted(m_core, used, 3s));
    ASSERT_TRUE(Admits(m_core.m_port, twice));
    ASSERT_TRUE(WaitUntil([&] { return !Admits(m_core.m_port, five); }, 15s, kAdmitPoll)) << "expired at the core server";

    // Cut: the core server connects again through the relay and gets the table again. What it
    // held still holds: the used token stays used, the expired one gone, the other keeps its one
    // use left.
    relay.Cut();
    ASSERT_TRUE(WaitUntil([&] { return relay.Accepted() >= 2; }, 30s));
    std::string afterCut = GetToken("&app=live&duration=600");
    ASSERT_TRUE(Admitted(m_core, afterCut)) << "connected again";
    EXPECT_FALSE(Admits(m_core.m_port, used));
    EXPECT_FALSE(Admits(m_core.m_port, five));
    EXPECT_TRUE(Admits(m_core.m_port, twice));
    EXPECT_FALSE(Admits(m_core.m_port, twice));

    // Restarted: QRZAS starts with an empty table; the core server keeps what it holds.
    std::string again = GetToken("&app=live&limit=2&duration=600");
    ASSERT_TRUE(Admitted(m_core, again, 3s));
    service.Kill();
    std::string restarted = StartService(service);
    ASSERT_FALSE(restarted.empty());
    EXPECT_TRUE(Admitted(m_core, restarted, 40s)) << "connected to the new QRZAS";
    EXPECT_TRUE(Admits(m_core.m_port, again));
    EXPECT_FALSE(Admits(m_core.m_port, again)) << "its one use left, not two";
    EXPECT_FALSE(Admits(m_core.m_port, used));
}

} // namespace
