/*
 * Sends messages through the nw_log functions and checks what reaches the sinks of the
 * process-wide logger. One sink keeps its lines in memory, where a test reads the latest one;
 * another writes a real file. Sinks stay attached once added, so the tests share them.
 */
#include "NWMP/NWLogger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "NWMP/NWFileSink.h"
#include "NWMP/NWLogFunctions.h"

namespace NW {
namespace {

// Keeps the texts it is given.
class MemorySink : public NWLogSink {
public:
    // Level 6 lets through all the levels used here, the highest being the 4 of nw_log_info.
    MemorySink() : NWLogSink(6) {}
    void Write(int level, const char* file, int line, const char* function, const char* text) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_lines.push_back(std::to_string(level) + "|" + file + "|" + std::to_string(line) + "|" + function + "|" + text);
    }
    void WriteBinary(const char*, int, const char*, const uint8_t*, uint32_t, int) override {}

    std::string TakeLast()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_lines.empty() ? "" : m_lines.back();
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// The process logger lives for the whole test program; its sinks cannot be removed.
MemorySink* ProcessSink()
{
    // The initializer of a static local runs once, so repeated calls do not attach a second sink.
    static MemorySink* sink = [] {
        auto* created = new MemorySink;
        NWLogger::Instance().AddSink(created);
        return created;
    }();
    return sink;
}

TEST(NWLoggerTest, EntryPointsReachTheSinksAtTheirLevels)
{
    MemorySink* sink = ProcessSink();
    nw_log_fatal("a.cpp", 1, "NW::A", "%s %d", "value", 1);
    EXPECT_EQ(sink->TakeLast(), "0|a.cpp|1|NW::A|value 1");
    nw_log_error("b.cpp", 2, "NW::B", "e");
    EXPECT_EQ(sink->TakeLast(), "1|b.cpp|2|NW::B|e");
    nw_log_warning("c.cpp", 3, "NW::C", "w");
    EXPECT_EQ(sink->TakeLast(), "2|c.cpp|3|NW::C|w");
    nw_log_info("d.cpp", 4, "NW::D", "d");
    EXPECT_EQ(sink->TakeLast(), "4|d.cpp|4|NW::D|d");
}

TEST(NWLoggerTest, LongTextIsCutAt4095Characters)
{
    MemorySink* sink = ProcessSink();
    const std::string text(5000, 'x');
    nw_log_error("e.cpp", 5, "NW::E", "%s", text.c_str());
    EXPECT_EQ(sink->TakeLast(), "1|e.cpp|5|NW::E|" + std::string(4095, 'x'));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The core server's set-up: a file in the log folder beside the program.
TEST(NWLoggerTest, FileSinkWritesTheProcessLogFile)
{
    const std::string path = nw_log_file_path("NWLogger_test.log");
    // The pattern below has to match the whole file, so text left by an earlier run would make it
    // fail.
    unlink(path.c_str());
    // Level 1 admits errors and stops warnings, which are level 2.
    ASSERT_TRUE(NWLog::AddFileSink("NWLogger_test.log", 1));
    nw_log_warning("f.cpp", 6, "NW::F", "not written");
    nw_log_error("f.cpp", 7, "NW::F", "written %u", 7u);
    const std::string text = ReadFile(path);
    // Each entry begins with a newline and has none at its end.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\n\[\d{4}\.\d\d\.\d\d--\d\d:\d\d:\d\d\]\[f\.cpp:7\]\[error!\]:written 7)")))
        << text;
    unlink(path.c_str());
}

}  // namespace
}  // namespace NW
