/*
 * Writes the text to standard error and flushes it at once.
 */
#include "platform/win32/DebugOutput.h"

#include <cstdio>

void OutputDebugStringA(const char* text) {
  if (!text) return;
  std::fputs(text, stderr);
  std::fflush(stderr);
}
