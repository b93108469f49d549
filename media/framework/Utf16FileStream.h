#pragma once

#include <cstdio>
#include <ostream>
#include <streambuf>

namespace ryxcommon {

// A wide output stream on an open C file that writes every UTF-16 code unit as it is, as two
// bytes little-endian: no conversion, no byte-order mark. The XML writer's stream for files.
class Utf16FileStream : public std::basic_ostream<char16_t> {
 public:
  explicit Utf16FileStream(std::FILE* file);

 private:
  class Buffer : public std::basic_streambuf<char16_t> {
   public:
    explicit Buffer(std::FILE* file) : m_file(file) {}

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char16_t* text, std::streamsize count) override;
    int sync() override;

   private:
    std::FILE* m_file;
  };

  Buffer m_buffer;
};

}  // namespace ryxcommon
