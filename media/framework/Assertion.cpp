/*
 * Reports a failed assertion on standard error, then aborts or returns to the caller depending on
 * one process-wide atomic flag whose default follows NDEBUG.
 */
#include "media/framework/Assertion.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace ryxcommon {

namespace {
#ifdef NDEBUG
std::atomic<bool> g_fatal{false};
#else
std::atomic<bool> g_fatal{true};
#endif
}  // namespace

void AssertionFailed(const char* expression, const char* file, int line) {
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", expression, file, line);
  if (g_fatal) std::abort();
}

bool AssertionsFatal() { return g_fatal; }
void SetAssertionsFatal(bool fatal) { g_fatal = fatal; }

}  // namespace ryxcommon
