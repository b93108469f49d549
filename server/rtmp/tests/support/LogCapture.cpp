/*
 * Gathers the foundation's log lines into one process-wide list while a capture object lives. The
 * constructor empties the list and installs the handler, the handler appends a line for each call,
 * and the readers search or copy under the same mutex. List and lock sit at file level because the
 * handler is a plain function that receives no object.
 */
#include "LogCapture.h"

#include <cstdarg>
#include <cstdio>

#include "NWMP/NWLogFunctions.h"

namespace RTMPTest {

namespace {

std::mutex g_lock;
std::vector<std::pair<int, std::string>> g_lines;

void Collect(int level, const char*, int, const char* function, const char* format, va_list args)
{
    // Longer text is cut to 4095 characters plus the terminator. Formatting comes before the lock,
    // which is then held just for the append.
    char text[4096];
    std::vsnprintf(text, sizeof text, format, args);
    std::lock_guard<std::mutex> hold(g_lock);
    g_lines.emplace_back(level, std::string(function) + ": " + text);
}

} // namespace

LogCapture::LogCapture()
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_lines.clear();
    NW::nw_log_set_handler(Collect);
}

LogCapture::~LogCapture()
{
    NW::nw_log_set_handler(nullptr);
}

bool LogCapture::Contains(int level, const std::string& text) const
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (const auto& line : g_lines) {
        if (line.first == level && line.second.find(text) != std::string::npos)
            return true;
    }
    return false;
}

std::vector<std::string> LogCapture::Lines() const
{
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<std::string> lines;
    for (const auto& line : g_lines)
        lines.push_back(line.second);
    return lines;
}

} // namespace RTMPTest
