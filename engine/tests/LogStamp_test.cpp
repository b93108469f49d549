/*
 * Checks the stamp that StampLogLine puts before a text by formatting one fixed moment under two
 * time zones and then restoring the process's own zone.
 */
#include "engine/LogStamp.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

namespace {

TEST(LogStamp, LocalTimeInCNamesThenTheText) {
  const char* previous = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer from getenv.
  const std::string saved = previous ? previous : "";
  setenv("TZ", "UTC0", 1);
  tzset();
  // Sat Mar 14 2026 09:05:07 UTC.
  const std::u16string line = StampLogLine(1773479107, u"x");
  // POSIX counts offsets westward, so CET-1 is one hour ahead of UTC: 09:05:07 becomes 10:05:07.
  setenv("TZ", "CET-1", 1);
  tzset();
  const std::u16string shifted = StampLogLine(1773479107, u"");
  if (previous) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  EXPECT_EQ(line, u"Sat Mar 14 2026 09:05:07 : x");
  EXPECT_EQ(shifted, u"Sat Mar 14 2026 10:05:07 : ");
}

}  // namespace
