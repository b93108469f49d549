// Lines that clients cause are held to a rate per kind; the count left out is told.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ClientLogRate.h"
#include "support/LogCapture.h"

using RTMP::ClientLogRate;

TEST(ClientLogRate, AdmitsTenASecondThenTellsTheCountLeftOut)
{
    RTMPTest::LogCapture log;
    ClientLogRate rate("Test::Kind");
    int admitted = 0;
    for (int i = 0; i < 50; ++i) admitted += rate.Admit() ? 1 : 0;
    EXPECT_EQ(admitted, 10);
    EXPECT_FALSE(log.Contains(1, "left out") || log.Contains(2, "left out"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    EXPECT_TRUE(rate.Admit());
    bool told = false;
    for (const std::string& line : log.Lines())
        told |= line.find("40 more lines of this kind were left out") != std::string::npos;
    EXPECT_TRUE(told);
    // Another kind has a rate of its own.
    ClientLogRate other("Test::Other");
    EXPECT_TRUE(other.Admit());
}
