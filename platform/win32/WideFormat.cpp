/*
 * Formats UTF-16 text from printf-style formats with Windows size rules, and copies results into
 * bounded buffers. FormatUtf16V parses each conversion into a Spec and hands it to
 * AppendConversion, which takes the matching argument and appends the text; numbers go through
 * snprintf with a rebuilt narrow format, while strings and characters are padded here. The
 * argument list is passed by reference through these helpers, so each one continues where the last
 * stopped, and taking an argument of the wrong width would shift the rest. The bounded functions
 * format in full first and leave truncation to CopyBounded.
 */
#include "platform/win32/WideFormat.h"

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/win32/WideString.h"

namespace {

enum class Size { Default, Char, Short, Long, LongLong, Pointer, LongDouble };

// One parsed conversion. A width or precision of -1 means not given, which differs from an
// explicit precision of 0.
struct Spec {
  std::string flags;
  int width = -1;
  int precision = -1;
  Size size = Size::Default;
  bool wideOverride = false;  // l or w given
  bool narrowOverride = false;  // h given
};

void AppendAscii(std::u16string& out, const char* text) {
  // The cast keeps bytes above 0x7F from being sign-extended into units such as 0xFFE9.
  for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
}

// Precision cuts the text before width pads it, both counted in UTF-16 units: "abcdef" with width
// 5 and precision 3 becomes two spaces and "abc". Padding is always spaces; of the flags only '-'
// matters here.
void AppendPadded(std::u16string& out, std::u16string_view text, const Spec& spec) {
  if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision))
    text = text.substr(0, spec.precision);
  const std::size_t pad =
      spec.width > 0 && text.size() < static_cast<std::size_t>(spec.width) ? spec.width - text.size() : 0;
  const bool left = spec.flags.find('-') != std::string::npos;
  if (!left) out.append(pad, u' ');
  out.append(text);
  if (left) out.append(pad, u' ');
}

// Formats one numeric conversion through the C library with an equivalent narrow spec.
template <class Value>
void AppendNumber(std::u16string& out, const Spec& spec, const char* lengthModifier, char conversion, Value value) {
  std::string format(1, '%');
  format += spec.flags;
  if (spec.width >= 0) format += std::to_string(spec.width);
  // A negative precision, possible through '*', is left out, which matches the C rule that it
  // counts as not given.
  if (spec.precision >= 0) {
    format += '.';
    format += std::to_string(spec.precision);
  }
  format += lengthModifier;
  format += conversion;
  // The first call only measures, so no width or precision can overrun a fixed buffer. An empty
  // result is legitimate, for instance 0 printed with precision 0.
  const int length = std::snprintf(nullptr, 0, format.c_str(), value);
  if (length <= 0) return;
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, format.c_str(), value);
  AppendAscii(out, text.c_str());
}

// Reads "*" or digits for a width or precision.
int ReadCount(const char16_t*& p, va_list& arguments) {
  // The '*' form may return a negative number, which the caller has to handle. Without '*' or
  // digits the result is 0, so a lone '.' means precision 0.
  if (*p == u'*') {
    ++p;
    return va_arg(arguments, int);
  }
  int value = 0;
  while (*p >= u'0' && *p <= u'9') value = value * 10 + (*p++ - u'0');
  return value;
}

// Moves p past the size prefix, if there is one. For hh and ll the first ++p inside the expression
// skips one letter and the ++p below skips the other. The l and w prefixes also mark text as wide,
// and h marks it as narrow; w does not change the integer size.
void ReadSize(const char16_t*& p, Spec& spec) {
  if (p[0] == u'h') {
    spec.narrowOverride = true;
    spec.size = p[1] == u'h' ? (++p, Size::Char) : Size::Short;
    ++p;
  } else if (p[0] == u'l') {
    spec.wideOverride = true;
    spec.size = p[1] == u'l' ? (++p, Size::LongLong) : Size::Long;
    ++p;
  } else if (p[0] == u'w') {
    spec.wideOverride = true;
    ++p;
  } else if (p[0] == u'L') {
    spec.size = Size::LongDouble;
    ++p;
  } else if (p[0] == u'I' && p[1] == u'6' && p[2] == u'4') {
    spec.size = Size::LongLong;
    p += 3;
  } else if (p[0] == u'I' && p[1] == u'3' && p[2] == u'2') {
    spec.size = Size::Long;
    p += 3;
  } else if (p[0] == u'I' || p[0] == u'z' || p[0] == u't' || p[0] == u'j') {
    spec.size = p[0] == u'j' ? Size::LongLong : Size::Pointer;
    ++p;
  }
}

void AppendInteger(std::u16string& out, const Spec& spec, char conversion, va_list& arguments) {
  const bool isSigned = conversion == 'd' || conversion == 'i';
  switch (spec.size) {
    case Size::LongLong:
      if (isSigned)
        AppendNumber(out, spec, "ll", conversion, va_arg(arguments, long long));
      else
        AppendNumber(out, spec, "ll", conversion, va_arg(arguments, unsigned long long));
      break;
    // Pointer-sized arguments are taken at their own width, then widened so that the single "ll"
    // modifier fits.
    case Size::Pointer:
      if (isSigned)
        AppendNumber(out, spec, "ll", conversion, static_cast<long long>(va_arg(arguments, std::intptr_t)));
      else
        AppendNumber(out, spec, "ll", conversion, static_cast<unsigned long long>(va_arg(arguments, std::size_t)));
      break;
    // Size::Long lands here too: %ld takes 32 bits, so callers pass a LONG and not the 8-byte long
    // of 64-bit Linux.
    default: {
      // int, short, char and the 32-bit Windows long all arrive as int.
      const int raw = va_arg(arguments, int);
      if (isSigned) {
        // Narrowing drops the bits that promotion to int added: 65535 under %hd prints as -1, and
        // -1 under %hx prints as ffff rather than ffffffff.
        const int value = spec.size == Size::Short ? static_cast<short>(raw)
                          : spec.size == Size::Char ? static_cast<signed char>(raw)
                                                    : raw;
        AppendNumber(out, spec, "", conversion, value);
      } else {
        const unsigned value = spec.size == Size::Short ? static_cast<unsigned short>(raw)
                               : spec.size == Size::Char ? static_cast<unsigned char>(raw)
                                                         : static_cast<unsigned>(raw);
        AppendNumber(out, spec, "", conversion, value);
      }
    }
  }
}

// A null pointer prints as (null), still subject to width and precision. Other text must be
// zero-terminated even when a precision is given, because its full length is taken before the cut.
void AppendString(std::u16string& out, const Spec& spec, bool narrow, va_list& arguments) {
  if (narrow) {
    const char* text = va_arg(arguments, const char*);
    AppendPadded(out, text ? Utf8ToUtf16(text) : u"(null)", spec);
  } else {
    const char16_t* text = va_arg(arguments, const char16_t*);
    AppendPadded(out, text ? std::u16string_view(text) : u"(null)", spec);
  }
}

void AppendChar(std::u16string& out, const Spec& spec, bool narrow, va_list& arguments) {
  const int raw = va_arg(arguments, int);
  const char16_t unit = narrow ? static_cast<unsigned char>(raw) : static_cast<char16_t>(raw);
  // Precision has no meaning for a character, and a precision of 0 would otherwise erase it.
  Spec noPrecision = spec;
  noPrecision.precision = -1;
  AppendPadded(out, std::u16string_view(&unit, 1), noPrecision);
}

void AppendConversion(std::u16string& out, const Spec& spec, char16_t conversion, va_list& arguments) {
  switch (conversion) {
    case u'd': case u'i': case u'u': case u'o': case u'x': case u'X':
      AppendInteger(out, spec, static_cast<char>(conversion), arguments);
      break;
    case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A':
      if (spec.size == Size::LongDouble)
        AppendNumber(out, spec, "L", static_cast<char>(conversion), va_arg(arguments, long double));
      else
        AppendNumber(out, spec, "", static_cast<char>(conversion), va_arg(arguments, double));
      break;
    case u'p': {
      Spec hex = spec;
      // Gives 16 upper-case digits with leading zeros, so 0x1234 prints as 0000000000001234.
      hex.precision = 16;
      AppendNumber(out, hex, "ll", 'X', static_cast<unsigned long long>(va_arg(arguments, std::uintptr_t)));
      break;
    }
    case u's':
      // Lower-case s and c are wide unless h is given; upper-case S and C are narrow unless l or w
      // is given.
      AppendString(out, spec, spec.narrowOverride, arguments);
      break;
    case u'S':
      AppendString(out, spec, !spec.wideOverride, arguments);
      break;
    case u'c':
      AppendChar(out, spec, spec.narrowOverride, arguments);
      break;
    case u'C':
      AppendChar(out, spec, !spec.wideOverride, arguments);
      break;
    // Takes the pointer to keep later arguments aligned, but writes nothing through it.
    case u'n':
      (void)va_arg(arguments, void*);
      break;
    // An unknown conversion is echoed without its flags, width or size, and takes no argument.
    default:
      out.push_back(u'%');
      out.push_back(conversion);
  }
}

// Returns the length when everything fits, otherwise -1. For "abcdef", a size of 8 with count 3
// stores "abc" and returns -1; a size of 4 with _TRUNCATE does the same. A size of 4 with count 10
// leaves an empty string, since the cut at count would not fit either. Apart from a null or
// zero-sized buffer, the result is always terminated.
template <class Char>
int CopyBounded(Char* buffer, std::size_t size, std::size_t count, std::basic_string_view<Char> text) {
  if (!buffer || size == 0) return -1;
  const std::size_t limit = count == _TRUNCATE ? size - 1 : count;
  if (text.size() <= limit && text.size() < size) {
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return static_cast<int>(text.size());
  }
  if (limit < size) {
    text.copy(buffer, limit);
    buffer[limit] = 0;
  } else {
    buffer[0] = 0;
  }
  return -1;
}

}  // namespace

std::u16string FormatUtf16V(const char16_t* format, va_list arguments) {
  std::u16string out;
  if (!format) return out;
  va_list args;
  // Works on a copy, so the caller's list stays its own to end. The local is also needed for the
  // va_list& helpers: where va_list is an array type, as on x86-64 Linux, the parameter has
  // decayed to a pointer and could not bind to them.
  va_copy(args, arguments);
  for (const char16_t* p = format; *p;) {
    if (*p != u'%') {
      out.push_back(*p++);
      continue;
    }
    ++p;
    if (*p == u'%') {
      out.push_back(u'%');
      ++p;
      continue;
    }
    Spec spec;
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') spec.flags.push_back(static_cast<char>(*p++));
    if (*p == u'*' || (*p >= u'0' && *p <= u'9')) {
      spec.width = ReadCount(p, args);
      // A negative '*' width means left alignment: -8 becomes the '-' flag with width 8.
      if (spec.width < 0) {
        spec.flags.push_back('-');
        spec.width = -spec.width;
      }
    }
    if (*p == u'.') {
      ++p;
      spec.precision = ReadCount(p, args);
    }
    ReadSize(p, spec);
    // The format ended inside a conversion; the unfinished part is dropped.
    if (!*p) break;
    AppendConversion(out, spec, *p++, args);
  }
  va_end(args);
  return out;
}

std::u16string FormatUtf16(const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::u16string out = FormatUtf16V(format, arguments);
  va_end(arguments);
  return out;
}

int _vsnwprintf_s(char16_t* buffer, std::size_t size, std::size_t count, const char16_t* format,
                  va_list arguments) {
  // The copy only empties the buffer; its result of 0 is discarded by the comma and -1 is
  // returned.
  if (!format) return CopyBounded<char16_t>(buffer, size, 0, u""), -1;
  return CopyBounded<char16_t>(buffer, size, count, FormatUtf16V(format, arguments));
}

int _snwprintf_s(char16_t* buffer, std::size_t size, std::size_t count, const char16_t* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int result = _vsnwprintf_s(buffer, size, count, format, arguments);
  va_end(arguments);
  return result;
}

int _vsnprintf_s(char* buffer, std::size_t size, std::size_t count, const char* format, va_list arguments) {
  if (!format) return CopyBounded<char>(buffer, size, 0, ""), -1;
  va_list args;
  // Measuring uses up an argument list, so each of the two passes gets its own copy. The narrow
  // format goes to the C library unchanged, without the parser above.
  va_copy(args, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length < 0) return CopyBounded<char>(buffer, size, 0, ""), -1;
  std::string text(static_cast<std::size_t>(length), '\0');
  va_copy(args, arguments);
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  return CopyBounded<char>(buffer, size, count, text);
}
