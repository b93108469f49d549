// The service object in this process, on a configuration written beside the test program: a
// token issued over HTTP with a lifetime of 5 seconds leaves the table within 15 seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "MediaAccessServer.h"
#include "PeerTools.h"
#include "RawRtmpClient.h"
#include "ServerPrefs.h"
#include "TokenTable.h"

using namespace std::chrono_literals;

namespace {

TEST(MediaAccessServerTest, ExpiryPassesRemoveAFiveSecondToken)
{
    uint16_t port = RawRtmp::FreePort();
    std::filesystem::create_directories(ServerPrefs::ProgramFolder() + "Config");
    // The stream is a temporary, so the file is complete and closed at the end of this statement,
    // before the server starts.
    std::ofstream(ServerPrefs::ProgramFolder() + "Config/QRZAS_Configure.xml")
        << "<ConfigurationRoot><ServerRoot>\n<PrefItem name=\"RunNumOfThreads\" type=\"UInt32\">1</PrefItem>\n"
        << "<PrefListItem name=\"HttpServerPort\" type=\"UInt16\"><ValueItem>" << port
        << "</ValueItem></PrefListItem>\n<PrefListItem name=\"HttpServerToken\" type=\"CharArray\"><ValueItem>T"
        << "</ValueItem></PrefListItem>\n</ServerRoot></ConfigurationRoot>\n";
    MediaAccessServer server;
    ASSERT_EQ(server.Start(), 0);
    ASSERT_EQ(server.ApplyLimits(), 0);
    // The single quotes keep the shell from taking the & as its own operator.
    std::string url = "'http://127.0.0.1:" + std::to_string(port) + "/gettoken?token=T&duration=5'";
    std::string token = RTMPTest::RunCapture("curl -s " + url);
    ASSERT_EQ(token.size(), 16u) << token;
    auto issued = std::chrono::steady_clock::now();
    TokenRecord record;
    ASSERT_TRUE(TokenTable::Get().Find(token.c_str(), record));
    EXPECT_EQ(record.m_duration, 5u);
    // Waits one second beyond the permitted 15, so a late removal fails the checks below and a
    // missing one can't hang the test.
    while (TokenTable::Get().Find(token.c_str(), record) && std::chrono::steady_clock::now() - issued < 16s)
        std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(TokenTable::Get().Find(token.c_str(), record));
    EXPECT_LE(std::chrono::steady_clock::now() - issued, 15s);
    // The bound is 4 and not 5 because creation times are whole seconds: a token issued at 10.9 is
    // stamped 10 and runs out at 15.0, only 4.1 seconds later.
    EXPECT_GE(std::chrono::steady_clock::now() - issued, 4s);
}

} // namespace
