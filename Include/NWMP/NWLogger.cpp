/*
 * Connects the nw_log_* functions to a list of sinks. Creating the logger installs
 * to_process_logger as the handler; each message then passes through Log, which formats it once
 * and offers it to the sinks in the order they were added.
 */
#include "NWMP/NWLogger.h"

#include <cstdio>

#include "NWMP/NWFileSink.h"
#include "NWMP/NWLogFunctions.h"

namespace NW {
namespace {

void to_process_logger(int level, const char* file, int line, const char* function, const char* format,
                       va_list args)
{
    NWLogger::Instance().Log(level, file, line, function, format, args);
}

}  // namespace

NWLogger::NWLogger() = default;

NWLogger& NWLogger::Instance()
{
    // Never destroyed: threads may still log while the process ends.
    static NWLogger* const logger = [] {
        auto* created = new NWLogger;
        nw_log_set_handler(to_process_logger);
        return created;
    }();
    return *logger;
}

void NWLogger::AddSink(NWLogSink* sink) { m_sinks.push_back(sink); }

void NWLogger::Log(int level, const char* file, int line, const char* function, const char* format,
                   va_list args)
{
    char text[kMaxText + 1];
    // A formatting failure still reaches the sinks, with empty text.
    if (std::vsnprintf(text, sizeof text, format, args) < 0) text[0] = '\0';
    for (NWLogSink* sink : m_sinks) sink->Write(level, file, line, function, text);
}

bool NWLog::AddFileSink(const char* name, int32_t threshold)
{
    // The first call also creates the logger, which moves output away from standard error.
    NWLogger::Instance().AddSink(new NWFileSink(nw_log_file_path(name), threshold));
    return true;
}

}  // namespace NW
