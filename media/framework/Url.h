#pragma once
// Splits a URL into scheme, host, port, path and query without copying: each part is a view
// into the given text, which must outlive the Url. Parts not found are empty views at the start
// of the text. The path holds no leading '/', the query no '?'.
//
//   rtmp://host:1935/live/stream?x=1 -> rtmp, host, 1935, live/stream, x=1
//   file://c:/dir                    -> file, c:, -, dir
#include <string_view>

namespace ryxcommon {

class Url {
 public:
  explicit Url(const char16_t* text);

  std::u16string_view scheme;
  std::u16string_view host;
  std::u16string_view port;
  std::u16string_view path;
  std::u16string_view query;

 private:
  void Parse();

  std::u16string_view text_;
};

}  // namespace ryxcommon
