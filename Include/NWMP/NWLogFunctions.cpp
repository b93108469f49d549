/*
 * Turns each variadic logging call into a va_list and passes it, unfiltered by level, to the one
 * handler held in an atomic pointer. That pointer starts as the standard-error writer and can be
 * swapped while other threads log.
 */
#include "NWMP/NWLogFunctions.h"

#include <atomic>
#include <cstdio>

namespace NW {
namespace {

void write_to_stderr(int level, const char* file, int line, const char* function, const char* format,
                     va_list args)
{
    char text[4096];
    // Text beyond 4095 characters is cut; the prefix and line end are added separately and so
    // survive.
    std::vsnprintf(text, sizeof text, format, args);
    std::fprintf(stderr, "[%s:%d][%s][%s]:%s\n", file, line, nw_log_level_text(level), function, text);
}

std::atomic<NWLogHandler> g_handler{write_to_stderr};

void dispatch(int level, const char* file, int line, const char* function, const char* format,
              va_list args)
{
    // No lock is held during the call, so a thread may still be inside the old handler after
    // nw_log_set_handler has returned.
    g_handler.load(std::memory_order_acquire)(level, file, line, function, format, args);
}

}  // namespace

const char* nw_log_level_text(int level)
{
    static const char* const texts[] = {"fatal error!", "error!", "warning!", "information.",
                                        "debug.",       "fine.",  "finest."};
    return level >= 0 && level <= NW_LOG_FINEST ? texts[level] : "unknown.";
}

NWLogHandler nw_log_set_handler(NWLogHandler handler)
{
    // Null is replaced before the exchange, which is why dispatch can call the pointer without a
    // test.
    return g_handler.exchange(handler ? handler : write_to_stderr, std::memory_order_acq_rel);
}

// The va_list is valid only until the handler returns, so a handler must format the text before
// then.
#define NW_LOG_AT(name, level)                                                              \
    void name(const char* file, int line, const char* function, const char* format, ...)    \
    {                                                                                       \
        va_list args;                                                                       \
        va_start(args, format);                                                             \
        dispatch(level, file, line, function, format, args);                                \
        va_end(args);                                                                       \
    }

NW_LOG_AT(nw_log_fatal, NW_LOG_FATAL)
NW_LOG_AT(nw_log_error, NW_LOG_ERROR)
NW_LOG_AT(nw_log_warning, NW_LOG_WARNING)
NW_LOG_AT(nw_log_info, NW_LOG_DEBUG)

#undef NW_LOG_AT

}  // namespace NW
