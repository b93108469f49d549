// The /admin interface of the core server in this process, asked with curl while ffmpeg
// publishers and a player are connected over RTMP: the token gate, the statistics, the user-data
// lookup by caller address, speed, close, request bodies and bad requests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "PeerTools.h"
#include "QRZServer.h"
#include "RawRtmpClient.h"

using namespace std::chrono_literals;
using RTMPTest::ChildProcess;
using RTMPTest::RunCapture;

namespace {

// Exercises one server, shared by the whole suite, through its HTTP port and compares the JSON
// answers as text. Before each test the fixture sets the admin token again, starts two publishers,
// then a player of the second stream, and polls the statistics until each is listed. Tests take
// client ids out of those statistics and pass them to later requests. The server and its ports
// outlive a test, while the child processes belong to one fixture object, so a test must undo or
// tolerate only what it changes in the server.
constexpr const char* kToken = "Secret-T0ken";
constexpr const char* kRefusal = R"({"result":-1,"errorMsg":"Not authorized access or wrong token!"})";

// The value of "key":"..." after the position, or empty.
std::string TextAfter(const std::string& json, const std::string& key, size_t from = 0)
{
    size_t at = json.find("\"" + key + "\":\"", from);
    if (at == std::string::npos) return {};
    // Skips the key, its two quotes, the colon and the opening quote: 8 + 4 = 12 characters for
    // clientId. The value ends at the next quote, escaped or not, so this suits only values
    // without quotes, such as client ids.
    at += key.size() + 4;
    return json.substr(at, json.find('"', at) - at);
}

class AdminFilterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = new QRZServer;
        ASSERT_EQ(s_server->Init(getpid(), 2, 100, 0, false), 0);
        s_httpPort = RawRtmp::FreePort();
        s_rtmpPort = RawRtmp::FreePort();
        s_server->SetHttpPort(s_httpPort);
        ASSERT_EQ(s_server->Start(nullptr, s_rtmpPort), 0);
    }
    static void TearDownTestSuite() { delete s_server; }

    void SetUp() override
    {
        // TokenGate empties the token on the shared server, so each test has to start by setting
        // it again.
        s_server->SetAdminToken(kToken);
        std::string rtmp = "rtmp://127.0.0.1:" + std::to_string(s_rtmpPort) + "/live/";
        // The quote in the stream name is there for the JSON escaping test, and udata in the
        // application's query gives this connection the user data that the lookups search for.
        Publish(m_tagged, {"-rtmp_app", "live?udata=u1", rtmp + "q\"name"});
        Publish(m_plain, {rtmp + "plain"});
        // The player reads "plain", so it starts only once both publishers are listed with a
        // stream.
        ASSERT_TRUE(WaitForConnections(2));
        m_player.Start({"ffmpeg", "-nostdin", "-i", rtmp + "plain", "-t", "30", "-c", "copy", "-f", "null", "-"});
        ASSERT_TRUE(WaitForConnections(3));
    }

    static void Publish(ChildProcess& process, std::vector<std::string> target)
    {
        std::vector<std::string> argv{"ffmpeg", "-nostdin", "-re", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=15",
                                      "-t", "30", "-c:v", "libx264", "-g", "15", "-preset", "ultrafast", "-f", "flv"};
        // The target goes last because ffmpeg applies options to the output that follows them; it
        // may bring options of its own, such as -rtmp_app, ahead of the URL.
        argv.insert(argv.end(), target.begin(), target.end());
        process.Start(argv);
    }
    static std::string Admin(const std::string& query, const std::string& options = "")
    {
        // Single quotes keep the shell from acting on & and ? in the query, which therefore must
        // not contain one itself. The options stand unquoted, so they can hold several arguments
        // with their own quoting.
        return RunCapture("curl -s " + options + " 'http://127.0.0.1:" + std::to_string(s_httpPort) + query + "'");
    }
    static std::string Stats() { return Admin(std::string("/admin?method=stats&token=") + kToken); }
    // Waits until the statistics list that many connections that have published or played.
    static bool WaitForConnections(int count)
    {
        auto deadline = std::chrono::steady_clock::now() + 15s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::string stats = Stats();
            int streams = 0;
            for (size_t at = stats.find("\"name\":"); at != std::string::npos; at = stats.find("\"name\":", at + 1))
                ++streams;
            // A connection counts before it has a stream. With three connections but only two
            // names the loop goes on, so callers never see a half-started player.
            if (stats.find("\"NumOfConns\":" + std::to_string(count)) != std::string::npos && streams == count)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // The client id of the entry whose user data is the text.
    static std::string ClientWithUserData(const std::string& stats, const std::string& userData)
    {
        size_t at = stats.find("\"userData\":\"" + userData + "\"");
        if (at == std::string::npos) return {};
        // An entry's clientId stands before its userData, so the search runs backwards to the
        // start of the same entry and reads the id from there.
        return TextAfter(stats, "clientId", stats.rfind("{\"clientId\"", at));
    }

    static QRZServer* s_server;
    static uint16_t s_httpPort;
    static uint16_t s_rtmpPort;
    ChildProcess m_tagged;
    ChildProcess m_plain;
    ChildProcess m_player;
};

QRZServer* AdminFilterTest::s_server = nullptr;
uint16_t AdminFilterTest::s_httpPort = 0;
uint16_t AdminFilterTest::s_rtmpPort = 0;

TEST_F(AdminFilterTest, TokenGate)
{
    struct Case {
        std::string query;
        std::string status;
    };
    // Path and method match in any case, but the token must match exactly: secret-t0ken is
    // refused.
    const std::vector<Case> cases = {
        {std::string("/admin?method=stats&token=") + kToken, "200"},
        {"/ADMIN?method=Stats&token=" + std::string(kToken), "200"},
        {"/admin?method=stats&token=secret-t0ken", "203"},
        {"/admin?method=stats", "203"},
        {"/admin?method=close&clientId=x&token=wrong", "203"},
    };
    for (const Case& c : cases) {
        // curl appends the status and content type to the body, so one string carries all three.
        std::string answer = Admin(c.query, "-w ' %{http_code} %{content_type}'");
        EXPECT_NE(answer.find(" " + c.status + " application/json"), std::string::npos) << c.query << answer;
        if (c.status == "203") {
            EXPECT_EQ(answer.rfind(kRefusal, 0), 0u) << c.query;
        }
    }
    // Without a configured token, callers on the loopback interface are answered.
    s_server->SetAdminToken("");
    EXPECT_EQ(Admin("/admin?method=stats", "-o /dev/null -w '%{http_code}'"), "200");
}

TEST_F(AdminFilterTest, StatsListConnectionsWithEscapedTexts)
{
    std::string stats = Stats();
    // VALID is printed only if json.tool exits with 0, that is, if it could parse the text.
    EXPECT_EQ(RunCapture("echo '" + stats + "' | python3 -m json.tool > /dev/null && echo VALID"), "VALID\n")
        << stats;
    EXPECT_NE(stats.find(R"("NumOfConns":3,"Stats":[)"), std::string::npos) << stats;
    EXPECT_NE(stats.find(R"("appName":"live","streamInfo":[{"id":1,"name":"q\"name"}],"userData":"u1")"),
              std::string::npos)
        << stats;
    EXPECT_NE(stats.find(R"("streamInfo":[{"id":1,"name":"plain"}],"userData":"")"), std::string::npos) << stats;
    EXPECT_NE(stats.find(R"("localIP":"127.0.0.1:)" + std::to_string(s_rtmpPort) + "\""), std::string::npos);
    // Every peer, the player included, has sent at least its handshake, so no entry may show zero
    // bytes received.
    EXPECT_EQ(stats.find(R"("dataRecv":0,)"), std::string::npos) << stats;
}

TEST_F(AdminFilterTest, UserDataLookupAnswersOnlyTheConnectionsOwnHost)
{
    std::string id = ClientWithUserData(Stats(), "u1");
    ASSERT_EQ(id.size(), 8u);
    std::string query = std::string("/admin?method=getClientIdByUserData&udata=u1&token=") + kToken;
    EXPECT_EQ(Admin(query), R"({"userData":"u1","clientId":")" + id + "\"}");
    // The publisher connected from 127.0.0.1. Asked from another loopback address, the server
    // gives the same empty id as for unknown user data.
    EXPECT_EQ(Admin(query, "--interface 127.0.0.2"), R"({"userData":"u1","clientId":""})");
    EXPECT_EQ(Admin(std::string("/admin?method=getClientIdByUserData&udata=nobody&token=") + kToken),
              R"({"userData":"nobody","clientId":""})");
}

TEST_F(AdminFilterTest, SpeedAndCloseByClientId)
{
    std::string id = ClientWithUserData(Stats(), "u1");
    ASSERT_EQ(id.size(), 8u);
    std::string token = std::string("&token=") + kToken;
    EXPECT_EQ(Admin("/admin?method=speed&clientId=" + id + "&streamId=1&ratio=1.5" + token),
              R"({"clientId":")" + id + R"(","streamId":1,"speed":1.50})");
    EXPECT_EQ(Admin("/admin?method=speed&clientId=nobody00&streamId=1&ratio=1.5" + token), R"({"result":-1})");
    EXPECT_EQ(Admin("/admin?method=close&clientId=nobody00" + token), R"({"result":-1})");
    EXPECT_EQ(Admin("/admin?method=close&clientId=" + id + token), R"({"result":0})");
    // The connection may still be listed when close has answered, so the test polls until the
    // other publisher and the player remain.
    ASSERT_TRUE(WaitForConnections(2));
    EXPECT_EQ(ClientWithUserData(Stats(), "u1"), "");
}

TEST_F(AdminFilterTest, BodiesAndBadRequests)
{
    std::string token = std::string("?token=") + kToken;
    std::string answer = Admin("/admin" + token, "--data 0123456789");
    // The posted body stands in for the method: without one the request yields statistics, while
    // the same request without a body is refused below as "Missing method".
    EXPECT_EQ(answer.rfind(R"({"NumOfConns":3,)", 0), 0u) << answer;
    EXPECT_EQ(Admin("/admin", "--data 0123456789"), kRefusal);
    struct Case {
        std::string query;
        std::string answer;
    };
    std::vector<Case> cases = {
        {"/admin" + token, R"({"result":-1,"errorMsg":"Missing method"})"},
        {"/admin" + token + "&method=reboot", R"({"result":-1,"errorMsg":"Unknown method"})"},
        {"/admin" + token + "&method=close", R"({"result":-1,"errorMsg":"Missing clientId"})"},
        {"/admin" + token + "&method=getClientIdByUserData", R"({"result":-1,"errorMsg":"Missing udata"})"},
        {"/admin" + token + "&method=speed&clientId=a",
         R"({"result":-1,"errorMsg":"Missing clientId, streamId or ratio"})"},
    };
    const std::string outOfRange = R"({"result":-1,"errorMsg":"streamId or ratio out of range"})";
    // Values that are present but unusable get the range error, even an empty ratio. 4294967296 is
    // one more than 32 bits hold. No client "a" exists, so the numbers must be checked before the
    // client is looked up, which would answer a bare -1.
    for (const char* numbers : {"streamId=1&ratio=-1", "streamId=1&ratio=nan", "streamId=1&ratio=1e308",
                                "streamId=1&ratio=inf", "streamId=1&ratio=1.5x", "streamId=1&ratio=",
                                "streamId=-1&ratio=1", "streamId=4294967296&ratio=1", "streamId=1.5&ratio=1"})
        cases.push_back({"/admin" + token + "&method=speed&clientId=a&" + numbers, outOfRange});
    for (const Case& c : cases) EXPECT_EQ(Admin(c.query, "-w ' %{http_code}'"), c.answer + " 400") << c.query;
}

} // namespace
