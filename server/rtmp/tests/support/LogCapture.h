#pragma once
// Collects the foundation's log lines while it lives (one capture at a time).
#include <mutex>
#include <string>
#include <vector>

namespace RTMPTest {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // True when a line of that level contains the text.
    bool Contains(int level, const std::string& text) const;
    std::vector<std::string> Lines() const;
};

} // namespace RTMPTest
