#include "engine/LogStamp.h"

#include <clocale>

#include "platform/win32/WideString.h"

std::u16string StampLogLine(std::time_t when, const std::u16string& text) {
  std::tm local{};
  localtime_r(&when, &local);
  // Day and month names are the C locale's whatever the process locale is.
  locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const locale_t previous = uselocale(cLocale);
  char stamp[128];
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%a %b %d %Y %H:%M:%S", &local);
  uselocale(previous);
  freelocale(cLocale);
  return Utf8ToUtf16(std::string_view(stamp, length)) + u" : " + text;
}
