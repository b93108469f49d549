#pragma once
// Invariants of the foundation. A failed check prints one line on standard error and aborts.

namespace NW {

// Writes "<file>:<line>: fatal error: <message>" and a line feed to standard error and flushes it.
void nw_fatal_print(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void nw_runtime_abort(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void nw_runtime_check_failed(const char* file, int line, const char* condition);

}  // namespace NW

#define RUNTIME_CHECK(condition) \
    ((condition) ? static_cast<void>(0) : ::NW::nw_runtime_check_failed(__FILE__, __LINE__, #condition))
