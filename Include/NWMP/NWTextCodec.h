#pragma once
// Converters between 8-bit text and UTF-16 (char16_t). Sources are zero-terminated.
// With a destination of size units, writing stops when it is full or before a
// character that does not fit whole, and a terminator follows when there is room; the
// result is the count written without it. Without a destination: the count needed.
#include <cstdint>

namespace NW {

// Writes a code point below 0x200000 in its shortest UTF-8 form (1 to 4 bytes) and
// returns the byte count; 0, writing nothing, for larger values.
int nw_utf8_encode(uint32_t value, char* out);

class NWTextCodec {
public:
    virtual ~NWTextCodec();
    virtual int ToWide(char16_t* dest, const char* source, int size) = 0;
    virtual int ToNarrow(char* dest, const char16_t* source, int size) = 0;
};

// The C library's multibyte conversion in the current locale.
class NWLocaleCodec : public NWTextCodec {
public:
    int ToWide(char16_t* dest, const char* source, int size) override;
    int ToNarrow(char* dest, const char16_t* source, int size) override;
};

// Converts nothing.
class NWNullCodec : public NWTextCodec {
public:
    int ToWide(char16_t*, const char*, int) override { return 0; }
    int ToNarrow(char*, const char16_t*, int) override { return 0; }
};

// UTF-8 and UTF-16. Malformed UTF-8 (a stray continuation byte, a bad or missing
// continuation, an overlong form, a value above U+10FFFF) fails the whole conversion
// with -1. Towards UTF-8 a lone surrogate stands for itself.
class NWUtf8Codec : public NWTextCodec {
public:
    int ToWide(char16_t* dest, const char* source, int size) override;
    int ToNarrow(char* dest, const char16_t* source, int size) override;

    // The process-wide instance.
    static NWUtf8Codec& Shared();
};

} // namespace NW
