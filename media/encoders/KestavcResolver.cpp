/*
 * Looks a function up by name in a small fixed table, with an exact, case-sensitive match.
 */
#include "KestavcResolver.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ryxds {

namespace {

// The text is cut to the buffer, but the result is the full length it would have had, as a caller
// of printf expects.
int DiscardingPrintf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return n;
}

// Skips the formatting altogether and reports zero characters.
int SilentPrintf(const char*, ...) {
  return 0;
}

}  // namespace

void* KestavcResolver(const char* name) {
  if (!name) return nullptr;
  struct Entry {
    const char* name;
    void* function;
  };
  const Entry entries[] = {
      {"malloc", reinterpret_cast<void*>(&std::malloc)},         {"free", reinterpret_cast<void*>(&std::free)},
      {"err_printf", reinterpret_cast<void*>(&DiscardingPrintf)}, {"inf_printf", reinterpret_cast<void*>(&DiscardingPrintf)},
      {"wrn_printf", reinterpret_cast<void*>(&DiscardingPrintf)}, {"prg_printf", reinterpret_cast<void*>(&SilentPrintf)},
  };
  for (const Entry& e : entries) {
    if (std::strcmp(e.name, name) == 0) return e.function;
  }
  return nullptr;
}

}  // namespace ryxds
