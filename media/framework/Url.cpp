/*
 * Splits a URL into its parts in one left-to-right pass, without decoding or validating them.
 */
#include "media/framework/Url.h"

#include "platform/win32/WideString.h"

namespace ryxcommon {

Url::Url(const char16_t* text) : text_(text ? std::u16string_view(text) : std::u16string_view()) {
  // Parts start out empty, so an early return from Parse leaves the ones not reached empty.
  scheme = host = port = path = query = text_.substr(0, 0);
  Parse();
}

void Url::Parse() {
  using View = std::u16string_view;
  const std::size_t colon = text_.find(u':');
  if (colon == View::npos || text_.substr(colon + 1, 2) != u"//") return;
  scheme = text_.substr(0, colon);
  const View rest = text_.substr(colon + 3);
  if (rest.empty()) return;

  if (scheme.size() == 4 && _wcsnicmp(scheme.data(), u"file", 4) == 0) {
    const std::size_t slash = rest.find(u'/');
    host = rest.substr(0, slash);
    if (slash != View::npos) path = rest.substr(slash + 1);
    return;
  }

  std::size_t end = rest.find_first_of(u"/:");
  host = rest.substr(0, end);
  if (end == View::npos) return;
  if (rest[end] == u':') {
    const std::size_t slash = rest.find(u'/', end + 1);
    port = rest.substr(end + 1, slash == View::npos ? View::npos : slash - end - 1);
    if (slash == View::npos) return;
    end = slash;
  }
  const View tail = rest.substr(end + 1);
  const std::size_t question = tail.find(u'?');
  path = tail.substr(0, question);
  if (question != View::npos) query = tail.substr(question + 1);
}

}  // namespace ryxcommon
