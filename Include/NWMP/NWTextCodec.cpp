/*
 * Converts text one character at a time up to the source's zero, counting units whether or not
 * there is a destination, so a first call can measure the buffer for a second. The UTF-8 codec
 * does its own bit work and shares nw_utf8_encode; the locale codec leaves that to the C library
 * and carries its shift state from one character to the next. A conversion that fails with -1 may
 * already have written part of the destination, without a terminator.
 */
#include "NWMP/NWTextCodec.h"

#include <climits>
#include <cstring>
#include <cuchar>
#include <cwchar>

namespace NW {

int nw_utf8_encode(uint32_t value, char* out)
{
    int bytes = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : value < 0x200000 ? 4 : 0;
    if (bytes <= 1) {
        if (bytes == 1)
            out[0] = static_cast<char>(value);
        return bytes;
    }
    static const unsigned char kLeadMark[5] = {0, 0, 0xC0, 0xE0, 0xF0};
    // Filled from the last byte back, six bits at a time, so what remains belongs to the lead
    // byte. 0x20AC gives AC, then 82, and leaves 2 for the lead E2.
    for (int i = bytes - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80 | (value & 0x3F));
        value >>= 6;
    }
    out[0] = static_cast<char>(kLeadMark[bytes] | value);
    return bytes;
}

NWTextCodec::~NWTextCodec() = default;

NWUtf8Codec& NWUtf8Codec::Shared()
{
    static NWUtf8Codec codec;
    return codec;
}

int NWUtf8Codec::ToWide(char16_t* dest, const char* source, int size)
{
    if (source == nullptr)
        return 0;
    static const uint32_t kLargestOverlong[6] = {0, 0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF};
    const unsigned char* p = reinterpret_cast<const unsigned char*>(source);
    int count = 0;
    while (*p != 0) {
        unsigned char lead = *p;
        uint32_t value;
        int extra;
        if (lead < 0x80) {
            value = lead;
            extra = 0;
        } else if (lead < 0xC0 || lead >= 0xFE) {
            return -1;
        } else {
            // One continuation byte per 1-bit after the top bit.
            extra = 1;
            // Lead E2 has one more 1-bit, so extra becomes 2 and the low four bits, 2, start the
            // value. Leads up to FD give at most 5, the last index of kLargestOverlong.
            while (lead & (0x40 >> extra))
                ++extra;
            value = lead & (0x3F >> extra);
        }
        for (int i = 1; i <= extra; ++i) {
            // The terminator fails this test too, so a character cut short by the end of the text
            // is never read past.
            if (p[i] < 0x80 || p[i] > 0xBF)
                return -1;
            value = (value << 6) | (p[i] & 0x3F);
        }
        // The table holds the largest value that fits in one byte fewer: C0 80 decodes to 0, not
        // above 0x7F, and is refused. Five- and six-byte forms always fail here, being either
        // overlong or above 0x10FFFF.
        if ((extra > 0 && value <= kLargestOverlong[extra]) || value > 0x10FFFF)
            return -1;
        int units = value > 0xFFFF ? 2 : 1;
        if (dest != nullptr) {
            if (count + units > size)
                break;
            if (units == 2) {
                // 0xD7C0 is 0xD800 less 0x10000 >> 10, which saves a subtraction: 0x1F600 gives
                // D83D and DE00.
                dest[count] = static_cast<char16_t>(0xD7C0 + (value >> 10));
                dest[count + 1] = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
            } else {
                dest[count] = static_cast<char16_t>(value);
            }
        }
        count += units;
        p += extra + 1;
    }
    if (dest != nullptr && count < size)
        dest[count] = 0;
    return count;
}

int NWUtf8Codec::ToNarrow(char* dest, const char16_t* source, int size)
{
    if (source == nullptr)
        return 0;
    int count = 0;
    const char16_t* p = source;
    while (*p != 0) {
        uint32_t value = *p;
        int used = 1;
        // Reading p[1] is within the text, as *p is not zero; at worst it is the terminator, which
        // is no low surrogate.
        if (value >= 0xD800 && value <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            value = 0x10000 + ((value - 0xD800) << 10) + (p[1] - 0xDC00);
            used = 2;
        }
        // Encoded here first, so that the destination gets the whole character or none of it. Four
        // bytes suffice, as value cannot exceed 0x10FFFF.
        char encoded[4];
        int bytes = nw_utf8_encode(value, encoded);
        if (dest != nullptr) {
            if (count + bytes > size)
                break;
            for (int i = 0; i < bytes; ++i)
                dest[count + i] = encoded[i];
        }
        count += bytes;
        p += used;
    }
    if (dest != nullptr && count < size)
        dest[count] = 0;
    return count;
}

int NWLocaleCodec::ToWide(char16_t* dest, const char* source, int size)
{
    if (source == nullptr)
        return 0;
    if (dest != nullptr && size == 0)
        return 0;
    std::mbstate_t state{};
    const char* p = source;
    const char* end = source + std::strlen(source);
    int count = 0;
    while (p < end) {
        char16_t unit;
        size_t used = std::mbrtoc16(&unit, p, static_cast<size_t>(end - p), &state);
        // -2 means that the bytes up to the end only begin a character; no more will come, so it
        // fails like a malformed one.
        if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2))
            return -1;
        if (dest != nullptr) {
            if (count == size)
                break;
            dest[count] = unit;
        }
        ++count;
        if (used != static_cast<size_t>(-3)) // -3: the second half of a pair, no input taken
            p += used == 0 ? 1 : used;
    }
    if (dest != nullptr && count < size)
        dest[count] = 0;
    return count;
}

int NWLocaleCodec::ToNarrow(char* dest, const char16_t* source, int size)
{
    if (source == nullptr)
        return 0;
    if (dest != nullptr && size == 0)
        return 0;
    std::mbstate_t state{};
    int count = 0;
    char buffer[MB_LEN_MAX];
    for (const char16_t* p = source; *p != 0; ++p) {
        // The first half of a pair yields no bytes and is kept in state; the bytes come with the
        // second half.
        size_t n = std::c16rtomb(buffer, *p, &state);
        if (n == static_cast<size_t>(-1))
            return -1;
        if (dest != nullptr) {
            if (count + static_cast<int>(n) > size)
                break;
            for (size_t i = 0; i < n; ++i)
                dest[count + static_cast<int>(i)] = buffer[i];
        }
        count += static_cast<int>(n);
    }
    if (dest != nullptr && count < size)
        dest[count] = 0;
    return count;
}

} // namespace NW
