// The HTTP server on a runtime of its own, reached over loopback sockets: request heads whole,
// split and malformed, the 404 and failure answers, request bodies, the idle and age limits, and
// clients that misbehave while others are served.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWRuntime.h"

#include "HTTPConn.h"
#include "HTTPConnMgr.h"
#include "HTTPFilter.h"
#include "HTTPMsg.h"
#include "HTTPServer.h"
#include "HTTPVocabulary.h"
#include "RawHttpClient.h"
#include "RawRtmpClient.h"

using namespace std::chrono_literals;
using HTTPTest::RawHttpClient;

namespace {

// Answers paths below /echo with the decoded path and the query pairs; /echo/fail refuses with
// 403, /echo/failnostatus without a status, /echo/body counts the request body, /echo/stream
// sends without end.
class EchoFilter : public HTTP::HTTPFilter {
public:
    EchoFilter() : HTTPFilter("/echo") {}
    // A plain prefix test at position 0, so a path such as "/echoes" would match as well.
    bool Matches(const char* path) override { return std::string(path).rfind("/echo", 0) == 0; }
    // Returns 0 when the filter takes the request; the answer may then follow later from OnBody or
    // OnSent. With 1 it refuses, and the server answers with the status set here, or with 500 if
    // none was set.
    int Handle(HTTP::HTTPMsg& request, NW::NWTask*, HTTP::HTTPConn* connection) override
    {
        const std::string& path = request.GetPath();
        if (path == "/echo/fail") {
            request.SetStatus(19, true);
            return 1;
        }
        if (path == "/echo/failnostatus") return 1;
        if (path == "/echo/body") {
            // The count of body bytes still to come lives on the heap as the connection's context,
            // because the body arrives over several later calls. OnClose deletes it.
            connection->SetContext(new int64_t(request.GetContentLength()));
            connection->RequestMore();
            return 0;
        }
        if (path == "/echo/stream") {
            // Only starts the stream; OnSent sends each further block once the one before it is
            // out.
            Answer(connection, std::string(4096, 's'), false);
            return 0;
        }
        std::string body = path + "|";
        for (const HTTP::QueryArgPairS& pair : request.GetQueryPairs())
            body += pair.name + (pair.hasValue ? "=" + pair.value : "") + ";";
        Answer(connection, body, true);
        return 0;
    }
    void OnBody(NW::NWBuffer& received, HTTP::HTTPConn* connection) override
    {
        // For a body of 10 bytes arriving as 4, 3 and 3, the count goes 10, 6, 3, 0. The size must
        // be read before Reset, and more is requested only while bytes are due; the answer follows
        // when the count reaches zero.
        auto* left = static_cast<int64_t*>(connection->GetContext());
        *left -= received.GetReadable();
        received.Reset(1);
        if (*left > 0) connection->RequestMore();
        else Answer(connection, "body complete", true);
    }
    void OnEvent(uint32_t, void*, uint32_t, HTTP::HTTPConn*) override {}
    // Finish comes only after the answer is out. The stream never gets there, so it lasts until
    // the client or one of the server's limits ends it.
    void OnSent(HTTP::HTTPConn* connection) override
    {
        if (connection->Request().GetPath() == "/echo/stream") Answer(connection, std::string(4096, 's'), false);
        else connection->Finish();
    }
    void OnClosing(HTTP::HTTPConn*) override {}
    // Taking the pointer out of the connection as it is deleted leaves no dangling context behind.
    // Deleting null does nothing, so requests without a counter need no check.
    void OnClose(HTTP::HTTPConn* connection) override { delete static_cast<int64_t*>(connection->SetContext(nullptr)); }

private:
    static void Answer(HTTP::HTTPConn* connection, const std::string& body, bool withHead)
    {
        NW::NWBuffer bytes;
        std::string text = withHead ? "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body
                                    : body;
        bytes.Write(text.data(), static_cast<uint32_t>(text.size()));
        connection->Send(bytes);
    }
};

// Stops the runtime on destruction, so that a test which returns early from a failed ASSERT still
// ends it.
struct TestRuntime : NW::NWRuntime {
    ~TestRuntime() { Stop(); }
};

// Each test gets a runtime, server and filter of its own, so limits set in one test do not reach
// another.
class HTTPServerTest : public ::testing::Test {
protected:
    // The runtime starts first because Init takes its managers, and the filter is added before
    // Start so that no request can find the server without it.
    void SetUp() override
    {
        ASSERT_EQ(m_runtime.Start(NW::NWRuntime::kAll, 1, 2), 0);
        ASSERT_EQ(m_server.Init(m_runtime.GetTaskMgrB(), m_runtime.GetTaskMgrA(), m_runtime.GetTimerMgr(),
                                m_runtime.GetIOManager(), m_runtime.GetRateScheduler(), false),
                  0);
        ASSERT_EQ(m_server.AddFilter(&m_filter), 0);
        m_port = RawRtmp::FreePort();
        ASSERT_EQ(m_server.Start(nullptr, m_port), 0);
    }
    // Stops the server while the runtime still runs and the filter still exists; the members are
    // destroyed only after this.
    void TearDown() override { m_server.Stop(); }

    // One request on a connection of its own. The checks in here are EXPECTs because a fatal
    // ASSERT can only be used in a function that returns void.
    std::string Exchange(const std::string& request, bool* closed)
    {
        RawHttpClient client;
        EXPECT_TRUE(client.Connect(m_port));
        client.Send(request);
        return client.ReadAll(3000, closed);
    }
    // Waits until the manager has deleted every connection.
    bool AllConnectionsEnded(std::chrono::milliseconds limit)
    {
        // Connections end on the server's own threads, some time after the client sees the close,
        // so the count is polled every 20 ms rather than read once.
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (m_server.GetConnMgr()->GetConnectionCount() == 0) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // Declared before the server and thus destroyed after it, since the server was given pointers
    // to the runtime's managers.
    TestRuntime m_runtime;
    HTTP::HTTPServer m_server;
    EchoFilter m_filter;
    uint16_t m_port = 0;
};

// Builds a request line of exactly the given length, without the line break, on a path the filter
// takes. For 1023 that is 10 bytes of prefix, 1004 of filling and 9 of suffix; a length below 19
// would wrap around in the subtraction.
std::string RequestLine(size_t length)
{
    const std::string prefix = "GET /echo/", suffix = " HTTP/1.0";
    return prefix + std::string(length - prefix.size() - suffix.size(), 'x') + suffix;
}

TEST_F(HTTPServerTest, AnswersOrRefusesByTheHead)
{
    struct Case {
        const char* name;
        std::string request;
        std::string answer;  // the part the answer must hold
    };
    const std::vector<Case> cases = {
        {"query pairs", "GET /echo/a.ts?x=1&y HTTP/1.1\r\nHost: h\r\n\r\n", "/echo/a.ts|x=1;y;"},
        {"decoded path", "GET /echo/a%20b+c HTTP/1.0\r\n\r\n", "/echo/a b c|"},
        {"1.1 without Host", "GET /echo/a%20b+c HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        {"absolute with path", "GET http://host:81/echo/abs HTTP/1.0\r\n\r\n", "/echo/abs|"},
        {"absolute without path", "GET http://host:81 HTTP/1.0\r\n\r\n", "HTTP/1.1 404 Not Found\r\n"},
        {"line feeds", "GET /echo/lf HTTP/1.0\nUser-Agent: t\n\n", "/echo/lf|"},
        {"no header lines", "GET /echo/bare HTTP/1.0\r\n\r\n", "/echo/bare|"},
        {"PUT", "PUT /echo HTTP/1.0\r\n\r\n", "HTTP/1.1 400 Bad Request\r\nServer: QRZ/2.0.0\r\n"},
        {"header line without colon", "GET /echo HTTP/1.0\r\nBroken\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        {"zero byte in the target", std::string("GET /echo/a\0b HTTP/1.0\r\n\r\n", 26), "HTTP/1.1 400 Bad Request\r\n"},
        {"encoded zero byte", "GET /echo/a%00b HTTP/1.0\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n"},
        {"request line of 1023 bytes", RequestLine(1023) + "\r\n\r\n", "HTTP/1.1 200 OK"},
        {"request line of 1024 bytes", RequestLine(1024) + "\r\n\r\n", "HTTP/1.1 414 Request-URI Too Large\r\n"},
        {"filter refusal", "GET /echo/fail HTTP/1.0\r\n\r\n", "HTTP/1.1 403 Forbidden\r\nServer: QRZ/2.0.0\r\n"},
        {"filter failure", "GET /echo/failnostatus HTTP/1.0\r\n\r\n", "HTTP/1.1 500 Internal Server Error\r\n"},
    };
    for (const Case& c : cases) {
        bool closed = false;
        std::string answer = Exchange(c.request, &closed);
        // The server closes after every one of these answers, for HTTP/1.1 requests too. ReadAll
        // relies on that: without the close it would wait out its 3 seconds.
        EXPECT_TRUE(closed) << c.name;
        EXPECT_NE(answer.find(c.answer), std::string::npos) << c.name << ": " << answer;
    }
}

TEST_F(HTTPServerTest, NotFoundAnswerCarriesServerDateAndClose)
{
    bool closed = false;
    std::string answer = Exchange("GET /nothing.here HTTP/1.0\r\n\r\n", &closed);
    EXPECT_TRUE(closed);
    // The text is matched on both sides of the date, whose value changes from run to run.
    EXPECT_EQ(answer.rfind("HTTP/1.1 404 Not Found\r\nServer: QRZ/2.0.0\r\nDate: ", 0), 0u) << answer;
    EXPECT_NE(answer.find(" GMT\r\nConnection: close\r\n\r\n"), std::string::npos) << answer;
}

TEST_F(HTTPServerTest, HeadSplitOverSegmentsAndBodyAfterIt)
{
    RawHttpClient client;
    ASSERT_TRUE(client.Connect(m_port));
    // The cuts fall inside the path, inside a header name and before the closing blank line. The
    // pauses make it likely that the server receives each piece by itself; sent at once, they
    // could arrive as one.
    for (const char* piece : {"GET /echo/sp", "lit HTTP/1.1\r\nHo", "st: h\r\n", "\r\n"}) {
        client.Send(piece);
        std::this_thread::sleep_for(30ms);
    }
    EXPECT_NE(client.ReadAll(3000).find("/echo/split|"), std::string::npos);

    // Connect closes the old socket first, so the same client can be used again.
    ASSERT_TRUE(client.Connect(m_port));
    // The first four body bytes travel with the head, so the filter must be given what was already
    // received as well as what comes later.
    client.Send("POST /echo/body HTTP/1.0\r\nContent-Length: 10\r\n\r\n0123");
    std::this_thread::sleep_for(50ms);
    client.Send("456");
    std::this_thread::sleep_for(50ms);
    client.Send("789");
    EXPECT_NE(client.ReadAll(3000).find("body complete"), std::string::npos);
}

TEST_F(HTTPServerTest, IdleAndAgeLimitsCloseConnections)
{
    // Times are whole seconds: a limit of n seconds ends a connection after n - 1 to n + 1.
    m_server.SetIdleLimit(2);
    // Longer than the idle limit, so the silent connection reaches the idle limit first, while the
    // streaming one is left for the age limit.
    m_server.SetAgeLimit(3);
    m_server.SetCheckPeriod(200);
    auto start = std::chrono::steady_clock::now();
    RawHttpClient idle;
    ASSERT_TRUE(idle.Connect(m_port));
    bool closed = false;
    // Generous upper bounds for a busy machine; without the limits both reads would run out.
    idle.ReadAll(15000, &closed);
    auto idleFor = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(closed);
    // The lowest time for a limit of 2 seconds, 2 - 1 = 1, as times are counted in whole seconds.
    EXPECT_GE(idleFor, 1000ms);
    EXPECT_LE(idleFor, 8000ms);

    // A connection that receives all the time ends at its age limit all the same.
    start = std::chrono::steady_clock::now();
    RawHttpClient busy;
    ASSERT_TRUE(busy.Connect(m_port));
    busy.Send("GET /echo/stream HTTP/1.0\r\n\r\n");
    std::string received = busy.ReadAll(15000, &closed);
    auto busyFor = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(closed);
    // Shows that the connection really was busy: 100000 bytes take at least 25 blocks of 4096,
    // each sent after the one before.
    EXPECT_GT(received.size(), 100000u);
    EXPECT_GE(busyFor, 2000ms);
    EXPECT_LE(busyFor, 9000ms);
}

TEST_F(HTTPServerTest, MisbehavingClientsMeetTheirLimitsWhileOthersAreServed)
{
    m_server.SetAgeLimit(2);
    m_server.SetCheckPeriod(200);
    // Client and server share this process, so the count covers both ends of each connection. It
    // is taken before the first client connects, to be compared at the end.
    int descriptors = HTTPTest::OpenDescriptors();

    // A head far beyond one receive block is refused, and its connection closes.
    RawHttpClient large;
    ASSERT_TRUE(large.Connect(m_port));
    // Holds no line end at all. The answer is 431 for the size of the head, not the 414 of an
    // overlong request line.
    large.Send("GET /echo/" + std::string(64 * 1024, 'a'));
    bool closed = false;
    EXPECT_EQ(large.ReadAll(3000, &closed).rfind("HTTP/1.1 431 Request Header Fields Too Large\r\n", 0), 0u);
    EXPECT_TRUE(closed);

    // Heads that trickle in: each connection stays busy, and the age limit ends it.
    std::vector<std::unique_ptr<RawHttpClient>> slow;
    for (int i = 0; i < 200; ++i) {
        slow.push_back(std::make_unique<RawHttpClient>());
        ASSERT_TRUE(slow.back()->Connect(m_port));
    }
    std::string head = "GET /echo/slow HTTP/1.0\r\nX-Padding: ";
    auto start = std::chrono::steady_clock::now();
    // One byte per client every 300 ms makes about nine bytes in 2.5 seconds, far fewer than the
    // 36 of the head's text, so no head is ever completed. The results of Send are ignored because
    // the server may have closed some connections by then.
    for (size_t at = 0; std::chrono::steady_clock::now() - start < 2500ms; ++at) {
        for (auto& client : slow) client->Send(std::string(1, at < head.size() ? head[at] : 'p'));
        // The third round, about 0.6 seconds in, when the 200 slow connections are still below
        // their age limit: a normal request must be served beside them.
        if (at == 2) {
            bool served = false;
            EXPECT_NE(Exchange("GET /echo/meanwhile HTTP/1.0\r\n\r\n", &served).find("/echo/meanwhile|"),
                      std::string::npos);
        }
        std::this_thread::sleep_for(300ms);
    }
    for (auto& client : slow) {
        // The age limit can take up to a second longer than its 2 seconds, so the 2.5 seconds of
        // the loop are followed by a further wait for the close.
        client->ReadAll(2000, &closed);
        EXPECT_TRUE(closed);
    }
    // The clients' own sockets must be closed and the server's connections gone before the
    // descriptors are counted, or they would show up as leaks.
    slow.clear();
    large.Close();
    EXPECT_TRUE(AllConnectionsEnded(3000ms));
    EXPECT_EQ(HTTPTest::OpenDescriptors(), descriptors);
}

// Clients that trickle their head or body keep their connections busy, so only limits counted
// from the start end them; the idle and age limits stay far out of reach here.
TEST_F(HTTPServerTest, TricklingHeadsAndBodiesMeetLimitsFromTheStart)
{
    constexpr uint32_t kBound = 40;
    m_server.SetHeadLimit(2);
    m_server.GetConnMgr()->SetBodyLimit(2);
    m_server.SetHeadsPendingLimit(kBound);
    m_server.SetCheckPeriod(200);
    std::vector<std::unique_ptr<RawHttpClient>> slow;
    // More clients than kBound, so the limit on pending heads is put to use. Connecting can
    // succeed even for those beyond it, since the system completes the handshake before the server
    // accepts.
    for (int i = 0; i < 100; ++i) {
        slow.push_back(std::make_unique<RawHttpClient>());
        ASSERT_TRUE(slow.back()->Connect(m_port));
    }
    RawHttpClient body;
    ASSERT_TRUE(body.Connect(m_port));
    // At one byte per round, the 30 seconds of the loop bring about 100 of the 100000 bytes, so
    // only a limit can end this request.
    ASSERT_TRUE(body.Send("POST /echo/body HTTP/1.0\r\nContent-Length: 100000\r\n\r\n"));
    std::string head = "GET /echo/slow HTTP/1.0\r\nX-Padding: ";
    // A deque because ReadAll needs a bool pointer to each element, which the packed
    // std::vector<bool> cannot give.
    std::deque<bool> closed(slow.size(), false);
    bool bodyClosed = false;
    std::string bodyAnswer;
    uint32_t mostPending = 0;
    auto start = std::chrono::steady_clock::now();
    // The 30 seconds are only a cap; the loop ends as soon as every connection has been closed.
    for (size_t at = 0; std::chrono::steady_clock::now() - start < 30s; ++at) {
        size_t open = 0;
        for (size_t i = 0; i < slow.size(); ++i) {
            if (closed[i]) continue;
            slow[i]->Send(std::string(1, at < head.size() ? head[at] : 'p'));
            // A time of 0 only collects what has arrived, so that 100 clients do not hold up the
            // round.
            slow[i]->ReadAll(0, &closed[i]);
            open += closed[i] ? 0 : 1;
        }
        if (!bodyClosed) {
            body.Send("b");
            bodyAnswer += body.ReadAll(0, &bodyClosed);
        }
        // Sampled once per round, after the bytes are sent; the largest sample is held against the
        // bound below.
        mostPending = std::max(mostPending, m_server.GetConnMgr()->GetHeadsPending());
        // About 0.6 seconds in, before the 2 second head limit can have cleared the slow heads:
        // the bound on them must still let a newcomer be served.
        if (at == 2) {
            bool served = false;
            EXPECT_NE(Exchange("GET /echo/meanwhile HTTP/1.0\r\n\r\n", &served).find("/echo/meanwhile|"),
                      std::string::npos);
        }
        if (open == 0 && bodyClosed) break;
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_EQ(std::count(closed.begin(), closed.end(), false), 0);
    EXPECT_TRUE(bodyClosed);
    // The body's connection must have ended by its limit and not because the filter counted it
    // complete.
    EXPECT_EQ(bodyAnswer.find("body complete"), std::string::npos);
    EXPECT_LE(mostPending, kBound);
    slow.clear();
    EXPECT_TRUE(AllConnectionsEnded(3000ms));
    // Every way a pending head can end here must lower the count again; one missed would use up a
    // place under the bound for good.
    EXPECT_EQ(m_server.GetConnMgr()->GetHeadsPending(), 0u);
}

} // namespace
