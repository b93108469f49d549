#pragma once
// The log sink of the server programs: appends lines to one log file.

#include <cstdio>
#include <string>

#include "NWMP/NWLogger.h"
#include "NWMP/NWMutex.h"

namespace NW {

// The path of a log file: the folder "log" beside the program (made when missing), then the name,
// or "rtmpc_log.log" when the name is null.
std::string nw_log_file_path(const char* name);

class NWFileSink : public NWLogSink {
public:
    // A file that cannot be opened makes the sink write nothing.
    NWFileSink(const std::string& path, int32_t threshold);
    ~NWFileSink() override;

    // Error and fatal lines are flushed at once, so that they survive a process that ends abruptly.
    void Write(int level, const char* file, int line, const char* function, const char* text) override;
    void WriteBinary(const char* file, int line, const char* function, const uint8_t* bytes, uint32_t length,
                     int style) override;

private:
    NWMutex m_lock;
    FILE* m_file;
};

}  // namespace NW
