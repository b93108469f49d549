#pragma once
// Holds the log lines that clients cause (refused handshakes, broken chunks, unknown messages) to
// a bounded rate per kind, so that a flood of bad connections cannot flood the log. One object
// per kind of line; past the rate, lines are left out and counted, and the next line admitted
// says how many.
#include <chrono>
#include <cstdint>

#include "NWMP/NWMutex.h"

namespace RTMP {

class ClientLogRate {
public:
    static constexpr uint32_t kLinesPerSecond = 10;

    // where names the kind in the line that tells the count left out.
    explicit ClientLogRate(const char* where) : m_where(where) {}
    ClientLogRate(const ClientLogRate&) = delete;
    ClientLogRate& operator=(const ClientLogRate&) = delete;

    // True when the line may be written now.
    bool Admit();

private:
    NW::NWMutex m_lock;
    const char* m_where;
    std::chrono::steady_clock::time_point m_windowStart{};
    uint32_t m_written = 0;
    uint32_t m_leftOut = 0;
};

} // namespace RTMP
