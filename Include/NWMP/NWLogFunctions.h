#pragma once
// The logging entry points of the foundation. Each call carries the source file, the line and the
// qualified function name. Lines go to the handler installed by the process logger; until one is
// installed they are written to standard error.

#include <cstdarg>

namespace NW {

enum NWLogLevel {
    NW_LOG_FATAL = 0,    // "fatal error!"
    NW_LOG_ERROR = 1,    // "error!"
    NW_LOG_WARNING = 2,  // "warning!"
    NW_LOG_INFO = 3,     // "information."
    NW_LOG_DEBUG = 4,    // "debug."
    NW_LOG_FINE = 5,     // "fine."
    NW_LOG_FINEST = 6,   // "finest."
};

// The level's text as log lines show it.
const char* nw_log_level_text(int level);

using NWLogHandler = void (*)(int level, const char* file, int line, const char* function,
                              const char* format, va_list args);

// Installs the handler that receives every line (null restores the standard-error handler).
// Returns the previous one.
NWLogHandler nw_log_set_handler(NWLogHandler handler);

void nw_log_fatal(const char* file, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void nw_log_error(const char* file, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void nw_log_warning(const char* file, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Level 4 ("debug.").
void nw_log_info(const char* file, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace NW
