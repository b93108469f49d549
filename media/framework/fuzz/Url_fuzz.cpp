// URLs and log paths from profiles: every span stays inside the text, and the tokenizer ends.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media/framework/SplitNextToken.h"
#include "media/framework/Url.h"
#include "platform/win32/WideString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
  ryxcommon::Url url(text.c_str());
  const char16_t* begin = text.c_str();
  // Url receives a C string, so its text ends at the first zero unit, even when the converted
  // input goes on.
  const char16_t* end = begin + std::char_traits<char16_t>::length(begin);
  // A missing part must be an empty view into the text; a default view with null data would abort
  // here.
  for (std::u16string_view span : {url.scheme, url.host, url.port, url.path, url.query})
    if (span.data() < begin || span.data() + span.size() > end) std::abort();

  int position = 0;
  std::size_t tokens = 0;
  while (position != -1) {
    SplitNextToken(text, u'\\', position);
    // Text of n units has at most n separators, hence n + 1 tokens.
    if (++tokens > text.size() + 1) std::abort();
  }
  return 0;
}
