/*
 * Supplies the scanning primitives of an XML parser: skipping space, reading names and text,
 * decoding references, encoding text and tracking row and column. The readers take a pointer into
 * zero-terminated text and return the position behind what they consumed, or null on failure, so
 * calls can be chained. ReadText draws on GetChar, which hands ampersands to GetEntity. Decoding
 * and encoding share one entity table.
 */
#include "NWMP/NWXmlBase.h"

#include "NWMP/NWPString.h"
#include "NWMP/NWTextCodec.h"

#include <cctype>
#include <cstring>

namespace NW {

// One setting for the whole process; ReadText condenses only when this and its own trim argument
// are both true.
bool NWXmlBase::s_condenseWhiteSpace = true;

// A list shorter than the count would compile and leave null pointers at the end, so extend both
// together.
const char* const NWXmlBase::errorString[NWXML_ERROR_STRING_COUNT] = {
    "No error",
    "Error",
    "Failed to open file",
    "Memory allocation failed.",
    "Error parsing Element.",
    "Failed to read Element name",
    "Error reading Element value.",
    "Error reading Attributes.",
    "Error: empty tag.",
    "Error reading end tag.",
    "Error parsing Unknown.",
    "Error parsing Comment.",
    "Error parsing Declaration.",
    "Error document empty.",
    "Error null (0) or unexpected EOF found in input stream.",
    "Error parsing CDATA.",
    "Error when TiXmlDocument added to document, because TiXmlDocument can only be at the root.",
};

namespace {

// Bytes of a UTF-8 sequence by its lead byte; stray continuation and invalid lead
// bytes count as one.
int Utf8Length(unsigned char c)
{
    // 0xC0 and 0xC1 could only start overlong forms, and bytes above 0xF4 would pass U+10FFFF, so
    // both fall through to 1.
    if (c >= 0xC2 && c <= 0xDF)
        return 2;
    if (c >= 0xE0 && c <= 0xEF)
        return 3;
    if (c >= 0xF0 && c <= 0xF4)
        return 4;
    return 1;
}

// The UTF-8 byte-order mark and the two non-characters U+FFFE and U+FFFF are skipped
// like white space in a UTF-8 document.
bool IsUtf8Marker(const unsigned char* p)
{
    // The tests run left to right and stop at a mismatch, so p[2] is read only after p[1] proved
    // to be non-zero.
    return p[0] == 0xEF && ((p[1] == 0xBB && p[2] == 0xBF) || (p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF)));
}

struct Entity {
    const char* text;
    int length;
    char value;
};

// Each length counts the '&' and the ';' but no terminator. GetEntity searches by text,
// EncodeString by value.
const Entity kEntities[] = {
    {"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''},
};

} // namespace

// Counts on from the last stamped position, so stamping in forward order scans the text once. A
// tab size below 1 turns tracking off.
void NWXmlParsingData::Stamp(const char* now, NWXmlEncoding encoding)
{
    if (m_tabSize < 1)
        return;
    // A position before the last stamp cannot be reached by counting on, so the count restarts
    // from the beginning.
    if (now < m_stamp) {
        m_stamp = m_start;
        m_cursor.row = 0;
        m_cursor.col = 0;
    }
    int row = m_cursor.row;
    int col = m_cursor.col;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_stamp);
    const unsigned char* end = reinterpret_cast<const unsigned char*>(now);
    while (p < end && *p != 0) {
        if (*p == '\n') {
            ++row;
            col = 0;
            ++p;
        } else if (*p == '\t') {
            ++p;
            // Moves to the next tab stop: with size 4, column 5 goes to 8 and column 8 to 12.
            col = (col / m_tabSize + 1) * m_tabSize;
        } else if (encoding == NWXML_ENCODING_UTF8 && p[0] == 0xEF && p[1] != 0 && p[2] != 0) {
            // A marker is invisible and takes no column; other three-byte sequences starting with
            // 0xEF take one.
            if (!IsUtf8Marker(p))
                ++col;
            p += 3;
        } else {
            int step = encoding == NWXML_ENCODING_UTF8 ? Utf8Length(*p) : 1;
            // Stops at the terminator, so a sequence cut short does not carry p beyond the text.
            while (step-- > 0 && *p != 0)
                ++p;
            ++col;
        }
    }
    m_cursor.row = row;
    m_cursor.col = col;
    m_stamp = reinterpret_cast<const char*>(p);
}

bool NWXmlBase::IsWhiteSpace(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    // The limit of 128 keeps UTF-8 bytes away from isspace, whose answer for them depends on the
    // locale.
    return (u < 128 && std::isspace(u)) || c == '\n' || c == '\r';
}

// Bytes from 127 up count as letters, which lets non-ASCII names through without decoding them.
bool NWXmlBase::IsAlpha(unsigned char c) { return c >= 127 || std::isalpha(c); }
bool NWXmlBase::IsAlphaNum(unsigned char c) { return c >= 127 || std::isalnum(c); }

const char* NWXmlBase::SkipWhiteSpace(const char* p, NWXmlEncoding encoding)
{
    if (p == nullptr)
        return nullptr;
    while (*p != 0) {
        const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
        if (encoding == NWXML_ENCODING_UTF8 && u[0] == 0xEF && u[1] != 0 && IsUtf8Marker(u))
            p += 3;
        else if (IsWhiteSpace(*p))
            ++p;
        else
            break;
    }
    return p;
}

// Null means that no name starts here, and name is then empty. Digits, '-', '.' and ':' are
// accepted only after the first character: "a:b-1=" gives "a:b-1" and a pointer to the '='.
const char* NWXmlBase::ReadName(const char* p, NWPString& name)
{
    name.Empty();
    if (p == nullptr || *p == 0 || !(IsAlpha(static_cast<unsigned char>(*p)) || *p == '_'))
        return nullptr;
    const char* start = p;
    while (*p != 0 && (IsAlphaNum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '-' || *p == '.' || *p == ':'))
        ++p;
    name.Assign(start, static_cast<int>(p - start));
    return p;
}

// output needs room for four bytes and gets no terminator to rely on; length tells how much is
// used.
void NWXmlBase::ConvertUTF32ToUTF8(unsigned long input, char* output, int& length)
{
    // Values from 0x200000 on are not representable: nothing is written.
    length = input < 0x200000 ? nw_utf8_encode(static_cast<uint32_t>(input), output) : 0;
}

// p must point at the '&'. Null reports a malformed numeric reference, and that null ends the loop
// in ReadText and reaches its caller.
const char* NWXmlBase::GetEntity(const char* p, char* value, int& length, NWXmlEncoding encoding)
{
    length = 0;
    if (p[1] == '#' && p[2] != 0) {
        // A numeric reference: digits back from the ';' to the '#' or the 'x'.
        bool hex = p[2] == 'x';
        const char* digits = p + (hex ? 3 : 2);
        if (*digits == 0 && hex)
            return nullptr;
        const char* semicolon = std::strchr(digits, ';');
        if (semicolon == nullptr)
            return nullptr;
        unsigned long ucs = 0;
        unsigned long mult = 1;
        // Works from the lowest digit up, multiplying the weight each time: "&#x41;" gives 1 * 1 +
        // 4 * 16 = 65, the letter A.
        for (const char* q = semicolon - 1; q >= digits; --q) {
            unsigned digit;
            if (*q >= '0' && *q <= '9')
                digit = static_cast<unsigned>(*q - '0');
            else if (hex && *q >= 'a' && *q <= 'f')
                digit = static_cast<unsigned>(*q - 'a' + 10);
            else if (hex && *q >= 'A' && *q <= 'F')
                digit = static_cast<unsigned>(*q - 'A' + 10);
            else
                return nullptr;
            ucs += mult * digit;
            mult *= hex ? 16 : 10;
        }
        if (encoding == NWXML_ENCODING_UTF8) {
            ConvertUTF32ToUTF8(ucs, value, length);
        } else {
            *value = static_cast<char>(ucs);
            length = 1;
        }
        return semicolon + 1;
    }
    for (const Entity& e : kEntities) {
        // Names are case-sensitive, and strncmp stops at the terminator, so a short rest of text
        // is not overrun.
        if (std::strncmp(e.text, p, e.length) == 0) {
            *value = e.value;
            length = 1;
            return p + e.length;
        }
    }
    // Not an entity: the ampersand is kept as text, so that values such as
    // "a?b=1&c=2" keep every byte.
    *value = *p;
    length = 1;
    return p + 1;
}

// value needs four bytes and is not terminated. The caller must test for the end of the text
// first, because a zero byte would be stepped over like any other character.
const char* NWXmlBase::GetChar(const char* p, char* value, int& length, NWXmlEncoding encoding)
{
    length = encoding == NWXML_ENCODING_UTF8 ? Utf8Length(static_cast<unsigned char>(*p)) : 1;
    if (length == 1) {
        if (*p == '&')
            return GetEntity(p, value, length, encoding);
        *value = *p;
        return p + 1;
    }
    // A sequence cut short by the end of the text keeps the bytes that are there.
    int i = 0;
    for (; i < length && p[i] != 0; ++i)
        value[i] = p[i];
    length = i;
    return p + i;
}

// A prefix test, not full equality: the text may go on after tag. Empty or null text never
// matches, even against an empty tag.
bool NWXmlBase::StringEqual(const char* p, const char* tag, bool ignoreCase)
{
    if (p == nullptr || *p == 0)
        return false;
    for (; *tag != 0; ++p, ++tag) {
        if (*p == 0)
            return false;
        char a = *p;
        char b = *tag;
        if (ignoreCase) {
            a = static_cast<char>(std::tolower(static_cast<unsigned char>(a)));
            b = static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
        }
        if (a != b)
            return false;
    }
    return true;
}

// Returns the position behind endTag, or null after a malformed reference. The end tag is looked
// for in the raw text, so an encoded "&lt;" cannot begin one.
const char* NWXmlBase::ReadText(const char* p, NWPString& text, bool trimWhiteSpace, const char* endTag,
                                bool ignoreCase, NWXmlEncoding encoding)
{
    text.Empty();
    char buffer[4];
    int length = 0;
    if (!trimWhiteSpace || !s_condenseWhiteSpace) {
        while (p != nullptr && *p != 0 && !StringEqual(p, endTag, ignoreCase)) {
            p = GetChar(p, buffer, length, encoding);
            text.Append(buffer, length);
        }
    } else {
        // A run of white space is only noted here and written as one space before the next
        // character, so trailing space vanishes: "  a \n b </x>" up to "</x>" gives "a b".
        bool whitespace = false;
        p = SkipWhiteSpace(p, encoding);
        while (p != nullptr && *p != 0 && !StringEqual(p, endTag, ignoreCase)) {
            if (IsWhiteSpace(*p)) {
                whitespace = true;
                ++p;
                continue;
            }
            if (whitespace) {
                text.AppendChar(' ');
                whitespace = false;
            }
            // White space written as a reference, such as "&#x20;", arrives by this path and is
            // therefore kept, not condensed.
            p = GetChar(p, buffer, length, encoding);
            text.Append(buffer, length);
        }
    }
    // Step over the end tag only when it is there; at the end of the text p stays on
    // the terminator.
    if (p != nullptr && *p != 0)
        p += std::strlen(endTag);
    return p;
}

// Appends to out without emptying it. Bytes from 128 up are copied as they are, so UTF-8 text
// stays UTF-8.
void NWXmlBase::EncodeString(const char* text, int length, NWPString& out)
{
    int i = 0;
    while (i < length) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The bound guarantees that the two characters after the '&' exist within length. Encoding
        // this '&' again would turn the reference into plain text.
        if (c == '&' && i < length - 2 && text[i + 1] == '#' && text[i + 2] == 'x') {
            // An existing hexadecimal reference is copied up to its ';'.
            while (i < length) {
                out.AppendChar(text[i]);
                if (text[i++] == ';')
                    break;
            }
            // The inner loop has already moved i behind the reference, so the increment at the end
            // must be skipped.
            continue;
        }
        const Entity* entity = nullptr;
        for (const Entity& e : kEntities)
            if (e.value == text[i])
                entity = &e;
        if (entity != nullptr) {
            out.Append(entity->text, entity->length);
        } else if (c < 32) {
            char buf[16];
            // Control characters become two-digit references: a line feed (10) is written as
            // "&#x0A;".
            int n = std::snprintf(buf, sizeof(buf), "&#x%02X;", c);
            out.Append(buf, n);
        } else {
            out.AppendChar(static_cast<char>(c));
        }
        ++i;
    }
}

} // namespace NW
