#pragma once
// The assertion of the filters for states that must never arise (a failed allocator commit, an
// engine index out of range). Debug builds, and tests that ask for it, stop at the failure with
// the expression and its place; otherwise the failure is reported on standard error and the call
// fails with the given result instead of going on. Nothing that media input can cause may reach it.
namespace ryxcommon {

// Reports the failure; stops the process when assertions are fatal.
void AssertionFailed(const char* expression, const char* file, int line);

// Fatal by default in builds without NDEBUG.
bool AssertionsFatal();
void SetAssertionsFatal(bool fatal);

}  // namespace ryxcommon

#define LV_ASSERT_OR_RETURN(expression, result)                         \
  do {                                                                  \
    if (!(expression)) {                                                \
      ::ryxcommon::AssertionFailed(#expression, __FILE__, __LINE__);    \
      return result;                                                    \
    }                                                                   \
  } while (0)
