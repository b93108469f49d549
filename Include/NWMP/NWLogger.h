#pragma once
// The process logger: formats every message of the server programs once and hands it to its sinks.

#include <cstdarg>
#include <cstdint>
#include <vector>

namespace NW {

// One destination of log messages. A sink takes a message when its level is at most the threshold.
class NWLogSink {
public:
    explicit NWLogSink(int32_t threshold) : m_threshold(threshold) {}
    virtual ~NWLogSink() = default;
    NWLogSink(const NWLogSink&) = delete;
    NWLogSink& operator=(const NWLogSink&) = delete;

    virtual void Write(int level, const char* file, int line, const char* function, const char* text) = 0;
    // Style 1 writes C array syntax ("0x41, "), any other style plain hex ("41 ").
    virtual void WriteBinary(const char* file, int line, const char* function, const uint8_t* bytes,
                             uint32_t length, int style) = 0;

    // -1 turns the sink off.
    int32_t GetThreshold() const { return m_threshold; }

protected:
    bool Accepts(int level) const { return m_threshold >= 0 && level <= m_threshold && level >= 0 && level <= 6; }

private:
    int32_t m_threshold;
};

class NWLogger {
public:
    // Longest text a message keeps; a longer one is cut.
    static constexpr int kMaxText = 4095;

    // The process logger, created on first use; from then on every nw_log_* call reaches it.
    static NWLogger& Instance();

    // Sinks are added at start-up, before other threads log; the logger owns them from then on.
    void AddSink(NWLogSink* sink);
    void Log(int level, const char* file, int line, const char* function, const char* format, va_list args)
        __attribute__((format(printf, 6, 0)));

private:
    NWLogger();

    std::vector<NWLogSink*> m_sinks;
};

namespace NWLog {
// Registers a file sink for the file of that name in the "log" folder beside the program (null:
// "rtmpc_log.log"). Returns true.
bool AddFileSink(const char* name, int32_t threshold);
}  // namespace NWLog

}  // namespace NW
