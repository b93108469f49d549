/*
 * Keeps each text in a malloc block that starts with a count, length and capacity, with m_text
 * pointing just past that header. Copying a value normally only raises the count; a change first
 * moves to a private buffer, so other holders keep the old text. Two counts are special: -1 marks
 * the static empty text and 0 a buffer handed out by GetBuffer. PrepareWrite sets the length but
 * leaves the terminator to its callers.
 */
#include "NWMP/NWString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace NW {
namespace {

// Laid out like Header with the text directly behind it, so header() works on an empty value too.
// The count of -1 keeps it from being counted, written or freed.
struct EmptyString {
    int32_t refs, length, capacity;
    char text[4];
};
EmptyString g_empty = {-1, 0, 0, {0}};

constexpr int kHeaderBytes = 12;
constexpr int kFormatFirstWork = 1024;
constexpr int kMaxLength = 0x3fffffff;

// The wide-to-narrow converter: writes the UTF-8 form of the code points into the destination
// (capacity bytes) and returns its length; with a null destination only the length. -1 when a
// code point has no UTF-8 form or the destination is too small.
int WideToUtf8(char* destination, const wchar_t* source, int count, int capacity)
{
    int length = 0;
    for (int i = 0; i < count; ++i) {
        auto c = static_cast<uint32_t>(source[i]);
        char bytes[4];
        int n;
        if (c < 0x80) {
            bytes[0] = static_cast<char>(c);
            n = 1;
        } else if (c < 0x800) {
            bytes[0] = static_cast<char>(0xC0 | c >> 6);
            bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            // Surrogate values have no UTF-8 form. As an example of this branch, 0x20AC gives the
            // bytes E2 82 AC.
            if (c >= 0xD800 && c < 0xE000) return -1;
            bytes[0] = static_cast<char>(0xE0 | c >> 12);
            bytes[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
            n = 3;
        } else if (c < 0x110000) {
            bytes[0] = static_cast<char>(0xF0 | c >> 18);
            bytes[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
            bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
            n = 4;
        } else {
            return -1;
        }
        if (length > kMaxLength - n) return -1;
        if (destination) {
            if (length + n > capacity) return -1;
            std::memcpy(destination + length, bytes, n);
        }
        length += n;
    }
    return length;
}

// Buffer bytes for a capacity of at least n: header, text and terminator, in steps of 16.
size_t BufferBytes(int n) { return static_cast<size_t>(n / 16) * 16 + 32; }

}  // namespace

char* NWString::EmptyText() { return g_empty.text; }

char* NWString::NewBuffer(int length)
{
    size_t bytes = BufferBytes(length);
    auto* block = static_cast<char*>(std::malloc(bytes));
    if (!block) return nullptr;
    auto* h = reinterpret_cast<Header*>(block);
    h->refs = 1;
    h->length = 0;
    // A length of 5 takes 32 bytes, of which 12 are header and 1 terminator, so the capacity is
    // 19; a length of 16 takes 48 and gives 35.
    h->capacity = static_cast<int32_t>(bytes - kHeaderBytes - 1);
    block[kHeaderBytes] = 0;
    return block + kHeaderBytes;
}

NWString::NWString() : m_text(EmptyText()) {}

NWString::NWString(const char* text, int offset, int length) : m_text(EmptyText())
{
    if (!text || length == 0) return;
    text += offset;
    Assign(length == NW_NPOS ? static_cast<int>(std::strlen(text)) : length, text);
}

NWString::NWString(const wchar_t* text, int length) : m_text(EmptyText())
{
    if (!text || length == 0) return;
    int count = length == NW_NPOS ? static_cast<int>(std::wcslen(text)) : length;
    // The first pass only measures, so the buffer is allocated once; -1 (not convertible) and 0
    // both leave the empty text.
    int needed = WideToUtf8(nullptr, text, count, 0);
    if (needed <= 0 || !PrepareWrite(needed, false)) return;
    WideToUtf8(m_text, text, count, needed);
    m_text[needed] = 0;
}

NWString::NWString(const NWString& other) : m_text(EmptyText()) { *this = other; }

NWString::~NWString() { Release(); }

void NWString::Release()
{
    Header* h = header();
    // Frees for the last holder (1 to 0) and for a locked buffer (0 to -1), while the static empty
    // text is left untouched.
    if (h->refs >= 0 && --h->refs <= 0) std::free(h);
    m_text = EmptyText();
}

NWString& NWString::operator=(const NWString& other)
{
    // The same buffer needs no work, and going on would let Release free it under a
    // self-assignment.
    if (m_text == other.m_text) return *this;
    Header* h = other.header();
    if (h->refs == 0) {  // locked for direct writing: never shared
        Assign(h->length, other.m_text);
        return *this;
    }
    Release();
    m_text = other.m_text;
    if (h->refs > 0) ++h->refs;
    return *this;
}

NWString& NWString::operator=(const char* text)
{
    Assign(text ? static_cast<int>(std::strlen(text)) : 0, text);
    return *this;
}

bool NWString::Assign(int length, const char* bytes)
{
    if (length <= 0 || !bytes) {
        Empty();
        return true;
    }
    if (length > kMaxLength) return false;
    // The new buffer is filled before the old one is released, so bytes may point into this
    // value's own text and a failed allocation changes nothing.
    char* text = NewBuffer(length);
    if (!text) return false;
    std::memcpy(text, bytes, length);
    text[length] = 0;
    reinterpret_cast<Header*>(text - kHeaderBytes)->length = length;
    Release();
    m_text = text;
    return true;
}

// Reuses an unshared buffer that is large enough, grows an unshared one with realloc, and
// otherwise allocates a new one and drops this value's hold on the old. The first two ways leave
// the old bytes in place even without keep.
bool NWString::PrepareWrite(int n, bool keep)
{
    if (n > kMaxLength) return false;
    Header* h = header();
    if (h->refs == 1 && n <= h->capacity) {
        h->length = n;
        return true;
    }
    if (h->refs == 1) {
        size_t bytes = BufferBytes(n);
        auto* block = static_cast<char*>(std::realloc(h, bytes));
        if (!block) return false;
        h = reinterpret_cast<Header*>(block);
        h->capacity = static_cast<int32_t>(bytes - kHeaderBytes - 1);
        h->length = n;
        m_text = block + kHeaderBytes;
        return true;
    }
    char* text = NewBuffer(n);
    if (!text) return false;
    // Copies at most n characters, which is how Truncate cuts a shared text without touching the
    // other holders.
    if (keep) std::memcpy(text, m_text, h->length < n ? h->length : n);
    reinterpret_cast<Header*>(text - kHeaderBytes)->length = n;
    Release();
    m_text = text;
    return true;
}

bool NWString::Reserve(int n)
{
    if (!IsShared() && n <= GetCapacity()) return true;
    int length = GetLength();
    if (!PrepareWrite(n > length ? n : length, true)) return false;
    header()->length = length;
    m_text[length] = 0;
    return true;
}

bool NWString::Append(int length, const char* bytes)
{
    if (length <= 0 || !bytes) return true;
    int old = GetLength();
    if (length > kMaxLength - old) return false;
    // The source may lie in this very buffer, which the growth can move.
    if (bytes >= m_text && bytes <= m_text + old) {
        NWString copy(bytes, 0, length);
        return Append(length, copy.m_text);
    }
    if (!PrepareWrite(old + length, true)) return false;
    std::memcpy(m_text + old, bytes, length);
    m_text[old + length] = 0;
    return true;
}

NWString& NWString::operator+=(const char* text)
{
    if (text) Append(static_cast<int>(std::strlen(text)), text);
    return *this;
}

NWString operator+(const NWString& left, const char* right)
{
    NWString result(left);
    result += right;
    return result;
}

NWString operator+(const NWString& left, const NWString& right)
{
    NWString result(left);
    result.Append(right.GetLength(), right.c_str());
    return result;
}

void NWString::Truncate(int position)
{
    if (position < 0 || position >= GetLength()) return;
    if (position == 0) {
        Empty();
        return;
    }
    if (PrepareWrite(position, true)) m_text[position] = 0;
}

char* NWString::GetBuffer(int n)
{
    if (n < 0) n = 0;
    int length = GetLength();
    // A shared or already locked buffer is replaced by a fresh empty one, so only an unshared text
    // survives.
    bool keep = !IsShared();
    if (!PrepareWrite(n > length ? n : length, keep)) return nullptr;
    if (!keep) m_text[0] = 0;
    header()->length = keep ? length : 0;
    // From here copies of this value get their own buffer through Assign; ReleaseBuffer makes it
    // shareable again.
    header()->refs = 0;
    return m_text;
}

void NWString::ReleaseBuffer()
{
    Header* h = header();
    if (h->refs != 0) return;
    h->refs = 1;
    // Ends the search at the buffer's last byte even when the caller filled it without a
    // terminator.
    m_text[h->capacity] = 0;
    h->length = static_cast<int32_t>(std::strlen(m_text));
}

int NWString::FormatV(const char* format, va_list args)
{
    if (!format) return -1;
    NWString out;
    // Formats into a separate value, so arguments may point into this text and a failure leaves it
    // alone. The work size doubles until the result fits: 3000 characters fail at 1024 and 2048
    // and fit at 4096.
    for (int work = kFormatFirstWork; work <= kMaxLength / 2; work *= 2) {
        if (!out.PrepareWrite(work, false)) return -1;
        va_list copy;
        va_copy(copy, args);
        int n = std::vsnprintf(out.m_text, work + 1, format, copy);
        va_end(copy);
        out.m_text[work] = 0;
        // A negative result is a format that cannot be produced at any length.
        if (n < 0) return -1;
        if (n > work) continue;
        Header* h = out.header();
        // Trims the block to header, text and terminator; if realloc fails, the larger block is
        // still valid and stays in use.
        if (auto* block = static_cast<char*>(std::realloc(h, n + kHeaderBytes + 1))) {
            h = reinterpret_cast<Header*>(block);
            out.m_text = block + kHeaderBytes;
        }
        h->length = n;
        h->capacity = n;
        *this = out;
        return n;
    }
    return -1;
}

NWString NWString::FormatNew(const char* format, ...)
{
    NWString result;
    va_list args;
    va_start(args, format);
    result.FormatV(format, args);
    va_end(args);
    return result;
}

void NWString::Empty() { Release(); }

}  // namespace NW
