/*
 * Formats a fatal message with its source position, writes it to standard error and, for the abort
 * variants, ends the process. A failed check goes through nw_runtime_abort, and both printing
 * functions share one formatter.
 */
#include "NWMP/NWRuntimeCheck.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace NW {
namespace {

void fatal_print_v(const char* file, int line, const char* format, va_list args)
{
    // One write for the whole line, so that lines of two failing threads do not interleave.
    char text[2048];
    int n = std::snprintf(text, sizeof text, "%s:%d: %s: ", file, line, "fatal error");
    // If the prefix fails or does not fit, the message starts at the front of the buffer instead;
    // a longer message is cut to the room left.
    if (n < 0 || n >= static_cast<int>(sizeof text)) n = 0;
    std::vsnprintf(text + n, sizeof text - n, format, args);
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

}  // namespace

void nw_fatal_print(const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    fatal_print_v(file, line, format, args);
    va_end(args);
}

void nw_runtime_abort(const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    fatal_print_v(file, line, format, args);
    va_end(args);
    std::abort();
}

void nw_runtime_check_failed(const char* file, int line, const char* condition)
{
    // The condition is passed as an argument, not as the format, so a percent sign in it prints as
    // it stands.
    nw_runtime_abort(file, line, "RUNTIME_CHECK(%s) %s", condition, "failed");
}

}  // namespace NW
