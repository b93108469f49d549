// The media-access checker: its token store as a table of cases, and the checker against an IRD
// server on loopback that plays the media access service.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "NWMP/NWRuntime.h"

#include "IRDConnBase.h"
#include "IRDMCmd.h"
#include "IRDServer.h"
#include "IRDStatus.h"
#include "MAChecker.h"
#include "RawRtmpClient.h"
#include "TestTokenService.h"

using namespace RTMP;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kT = 1000000;
const std::string kTokenA = "AAAAAAAAAAAAAAAA";
const std::string kTokenB = "BBBBBBBBBBBBBBBB";

// A token as "008" pushes it.
void Push(const std::string& token, uint32_t duration, uint32_t limit, const std::string& application, uint32_t now)
{
    TokenValue record;
    record.token = token;
    record.duration = duration;
    record.limit = limit;
    record.application = application;
    MAChecker::UpsertToken(record, now, false);
}

int Check(const char* application, const std::string& token)
{
    return MAChecker::CheckToken(application, token.c_str(), token.size());
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MAChecker::ClearTokens();
        MAChecker::SetEnabled(true);
    }
    void TearDown() override
    {
        MAChecker::ClearTokens();
        MAChecker::SetEnabled(false);
    }
};

TEST_F(StoreTest, ConnectsAdmittedByTokenLimitAndApplication)
{
    struct Case {
        const char* what;
        uint32_t limit;
        const char* tokenApplication;
        const char* application;
        // The answers of successive checks with the token.
        std::vector<int> answers;
    };
    const Case cases[] = {
        {"limit 2: two connects, then refused", 2, "live", "live", {0, 0, 25}},
        {"unlimited is never used up", TokenValue::kUnlimited, "live", "live", {0, 0, 0, 0, 0}},
        {"application without regard to case", 5, "live", "Live", {0, 0}},
        {"another application", 5, "live", "vod", {25, 25}},
        {"any application", 5, "*", "vod", {0}},
    };
    for (const Case& c : cases) {
        MAChecker::ClearTokens();
        Push(kTokenA, 60, c.limit, c.tokenApplication, kT);
        std::vector<int> answers;
        for (size_t i = 0; i < c.answers.size(); ++i) answers.push_back(Check(c.application, kTokenA));
        EXPECT_EQ(answers, c.answers) << c.what;
    }
}

TEST_F(StoreTest, TokensOfAnotherLengthOrUnknownAreRefusedAndDisabledAdmitsAll)
{
    Push(kTokenA, 60, TokenValue::kUnlimited, "*", kT);
    EXPECT_EQ(Check("live", kTokenA.substr(0, 15)), 25);
    EXPECT_EQ(Check("live", kTokenA + "A"), 25);
    EXPECT_EQ(Check("live", kTokenB), 25);
    EXPECT_EQ(MAChecker::CheckToken("live", nullptr, 0), 25);
    MAChecker::SetEnabled(false);
    for (const std::string& token : {std::string(), kTokenB, std::string("short")})
        EXPECT_EQ(Check("live", token), 0) << token;
}

TEST_F(StoreTest, ExpiryAtTheFirstTickAtOrAfterTheEndAndNeverForTheLongestDuration)
{
    Push(kTokenA, 60, TokenValue::kUnlimited, "*", kT);
    Push(kTokenB, 4294967295u, TokenValue::kUnlimited, "*", kT);
    EXPECT_EQ(MAChecker::ExpireTokens(kT + 59), 0u);
    EXPECT_EQ(Check("live", kTokenA), 0);
    EXPECT_EQ(MAChecker::ExpireTokens(kT + 60), 1u);
    EXPECT_EQ(Check("live", kTokenA), 25);
    EXPECT_EQ(MAChecker::ExpireTokens(4294967295u), 0u);
    EXPECT_EQ(Check("live", kTokenB), 0);
}

TEST_F(StoreTest, TokenListLoadsWholeRecordsAndKeepsTheUsesOfHeldTokens)
{
    std::string c = "CCCCCCCCCCCCCCCC";
    std::string list = TestTokenService::Wire(kTokenA, 60, 2, "live") + TestTokenService::Wire(kTokenB, 60, 2, "*");
    std::string half = TestTokenService::Wire(c, 60, 2, "live").substr(0, 15);
    EXPECT_EQ(MAChecker::LoadTokens(list + half, 3, kT), 2u);
    EXPECT_EQ(MAChecker::TokenCount(), 2u);
    // A record whose application runs past the bytes is not read either.
    std::string cut = TestTokenService::Wire(c, 60, 2, "application");
    EXPECT_EQ(MAChecker::LoadTokens(cut.substr(0, cut.size() - 1), 1, kT), 0u);

    EXPECT_EQ(Check("live", kTokenA), 0);
    // The service sends its table again after a reconnection: one use is left.
    EXPECT_EQ(MAChecker::LoadTokens(list, 2, kT + 5), 2u);
    EXPECT_EQ(Check("live", kTokenA), 0);
    EXPECT_EQ(Check("live", kTokenA), 25);
    // Expired at the service but not yet swept there: no new life here.
    EXPECT_EQ(Check("live", kTokenB), 0);
    EXPECT_EQ(MAChecker::LoadTokens(TestTokenService::Wire(kTokenB, 0, 2, "*"), 1, kT + 5), 0u);
    EXPECT_EQ(Check("live", kTokenB), 25);
    EXPECT_EQ(MAChecker::TokenCount(), 1u) << "the used-up token is held until it expires";
    // Sent again, a used-up token stays used up.
    EXPECT_EQ(MAChecker::LoadTokens(list, 2, kT + 5), 2u);
    EXPECT_EQ(Check("live", kTokenA), 25);
    // A pushed token is refreshed: its uses start again.
    Push(kTokenA, 60, 2, "live", kT + 6);
    EXPECT_EQ(Check("live", kTokenA), 0);
    EXPECT_EQ(Check("live", kTokenA), 0);
    EXPECT_EQ(Check("live", kTokenA), 25);
}

struct Runtime : NW::NWRuntime {
    ~Runtime() { Stop(); }
};

// The service on an IRD server of its own, and a checker on a runtime of its own started with
// the checker's service token.
struct CheckerAndService {
    CheckerAndService(std::vector<std::string> records, const std::string& checkerToken)
        : service("service-token", std::move(records))
    {
        MAChecker::ClearTokens();
        uint16_t port = RawRtmp::FreePort();
        EXPECT_EQ(server.Init(1, false, &service), 0);
        EXPECT_EQ(server.Start(port), 0);
        EXPECT_EQ(runtime.Start(NW::NWRuntime::kAll, 1, 1), 0);
        EXPECT_EQ(checker.Init(runtime.GetTaskMgrB(), runtime.GetTimerMgr()), 0);
        checker.Configure(true, "127.0.0.1", port, checkerToken);
        checker.Start();
    }
    ~CheckerAndService()
    {
        checker.Stop();
        MAChecker::SetEnabled(false);
    }

    TestTokenService service;
    IRD::IRDServer server;
    Runtime runtime;
    MAChecker checker;
};

TEST(MACheckerTest, ConnectsWithTheServiceTokenAndLoadsWhatTheServicePushes)
{
    CheckerAndService both({TestTokenService::Wire(kTokenA, 60, 1, "live")}, "service-token");
    MAChecker& checker = both.checker;
    IRD::IRDServer& server = both.server;
    ASSERT_TRUE(both.service.WaitForConnect());
    for (int i = 0; i < 100 && MAChecker::TokenCount() == 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(checker.IsConnected());
    EXPECT_EQ(Check("live", kTokenA), 0);
    EXPECT_EQ(Check("live", kTokenA), 25) << "limit 1";
    // "005" without "007" loads nothing; "008" pushes one token.
    IRD::IRDMCmd push;
    push.SetName("008");
    push.AddArgString("006", kTokenB);
    IRD::IRDMCmd bare;
    bare.SetName("005");
    server.Broadcast(bare);
    server.Broadcast(push);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(MAChecker::TokenCount(), 1u) << "no duration: ignored (the used-up token is still held)";
    push.AddArgNumber("009", 60);
    push.AddArgNumber("010", 4294967295.0);
    push.AddArgString("011", "*");
    server.Broadcast(push);
    for (int i = 0; i < 100 && MAChecker::TokenCount() == 1; ++i) std::this_thread::sleep_for(20ms);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Check("vod", kTokenB), 0) << "unlimited, any application";
}

TEST(MACheckerTest, AnEmptyServiceTokenDoesNotConnect)
{
    CheckerAndService both({}, "");
    EXPECT_FALSE(both.service.WaitForConnect(1500ms));
    EXPECT_EQ(Check("live", kTokenA), 25) << "media access on: no token held admits nothing";
}

} // namespace

// IRD connections have no orderly stop and may be busy at any time: like QRZCore, the test
// program ends without running static destructors under them.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    std::fflush(nullptr);
    _exit(result);
}
