/*
 * Converts between UTF-16 and named byte encodings. The factory picks the UTF-8 codec for two
 * spellings of that name and otherwise resolves the name to a code page once, at construction.
 * Each later code page conversion turns that number into an iconv name, opens a descriptor of its
 * own and gathers the whole result in a string first, so a result that does not fit leaves the
 * destination unwritten.
 */
#include "NWMP/NWCharsetConverter.h"

#include "NWMP/NWRegKey.h"
#include "NWMP/NWTextCodec.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>
#include <strings.h>
#include <vector>

namespace NW {

namespace {

struct CodePageName {
    int codePage;
    const char* iconvName;
};

const CodePageName kCodePages[] = {
    {65001, "UTF-8"},       {65000, "UTF-7"},       {20127, "ASCII"},       {28591, "ISO-8859-1"},
    {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},  {28595, "ISO-8859-5"},
    {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},  {28599, "ISO-8859-9"},
    {28603, "ISO-8859-13"}, {28605, "ISO-8859-15"}, {932, "CP932"},         {51932, "EUC-JP"},
    {50220, "ISO-2022-JP"}, {936, "CP936"},         {54936, "GB18030"},     {950, "CP950"},
    {51949, "EUC-KR"},      {949, "CP949"},         {20866, "KOI8-R"},      {21866, "KOI8-U"},
    {1200, "UTF-16LE"},     {1201, "UTF-16BE"},
};

// Other code pages go by their number ("CP1252", "CP437", ...).
std::string IconvName(int codePage)
{
    for (const CodePageName& row : kCodePages)
        if (row.codePage == codePage)
            return row.iconvName;
    return std::string("CP").append(std::to_string(codePage));
}

// Runs iconv over the whole input; a sequence it refuses is replaced and skipped
// (skipUnit bytes at a time). False when the code page has no converter.
bool Convert(const char* to, const char* from, const char* in, size_t inLength, size_t skipUnit,
             const std::string& replacement, std::string& out)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.clear();
    char buffer[1024];
    char* src = const_cast<char*>(in);
    size_t left = inLength;
    while (left > 0) {
        char* dst = buffer;
        size_t room = sizeof(buffer);
        size_t r = iconv(cd, &src, &left, &dst, &room);
        // Output made before a refusal is appended first, so the replacement lands at its place in
        // the text. A full buffer (E2BIG) only starts another round, since iconv has moved src and
        // left past what it converted.
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            // Invalid or incomplete input.
            size_t skip = left < skipUnit ? left : skipUnit;
            src += skip;
            left -= skip;
            out += replacement;
            // Returns the descriptor to its initial state, so the next sequence is not read as a
            // continuation of the refused one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    char* dst = buffer;
    size_t room = sizeof(buffer);
    // With no input, iconv writes what the target still needs to end in its initial state, such as
    // the closing escape of ISO-2022-JP.
    iconv(cd, nullptr, nullptr, &dst, &room);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    iconv_close(cd);
    return true;
}

} // namespace

NWCharsetConverter::~NWCharsetConverter() = default;

NWCodePageConverter::NWCodePageConverter(const char* name) : m_codePage(nw_charset_to_codepage(name)) {}

int NWCodePageConverter::ToWide(char16_t* dest, const char* source, int size)
{
    if (!IsValid() || source == nullptr)
        return -1;
    std::string bytes;
    // U+FFFD as UTF-16LE.
    if (!Convert("UTF-16LE", IconvName(m_codePage).c_str(), source, std::strlen(source), 1, "\xFD\xFF", bytes))
        return -1;
    int units = static_cast<int>(bytes.size() / 2);
    if (dest == nullptr)
        return units;
    // Room for the terminator is required: "abc" measures 3 without a destination, fails with size
    // 3, and with size 4 returns 4.
    if (units + 1 > size)
        return -1;
    // Joined low byte first, as UTF-16LE fixes it, whatever the host's byte order: AC 20 becomes
    // U+20AC.
    for (int i = 0; i < units; ++i)
        dest[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    dest[units] = 0;
    return units + 1;
}

int NWCodePageConverter::ToNarrow(char* dest, const char16_t* source, int size)
{
    if (!IsValid() || source == nullptr)
        return -1;
    std::string in;
    // Split low byte first to match the UTF-16LE source name. Each unit gives two bytes, so
    // skipping 2 keeps Convert aligned after a refused character.
    for (const char16_t* p = source; *p != 0; ++p) {
        in.push_back(static_cast<char>(*p & 0xFF));
        in.push_back(static_cast<char>(*p >> 8));
    }
    std::string bytes;
    if (!Convert(IconvName(m_codePage).c_str(), "UTF-16LE", in.data(), in.size(), 2, "?", bytes))
        return -1;
    int length = static_cast<int>(bytes.size());
    if (dest == nullptr)
        return length;
    if (length + 1 > size)
        return -1;
    std::memcpy(dest, bytes.data(), bytes.size());
    dest[length] = 0;
    return length + 1;
}

int NWUtf8CharsetConverter::ToWide(char16_t* dest, const char* source, int size)
{
    return NWUtf8Codec::Shared().ToWide(dest, source, size);
}

int NWUtf8CharsetConverter::ToNarrow(char* dest, const char16_t* source, int size)
{
    return NWUtf8Codec::Shared().ToNarrow(dest, source, size);
}

int nw_charset_to_codepage(const char* name)
{
    if (name == nullptr)
        return NW_ANSI_CODE_PAGE;
    std::string current = name;
    // Aliases are followed a bounded number of times, so a cycle ends.
    for (int hop = 0; hop <= NW_MAX_CHARSET_ALIASES; ++hop) {
        // Hop 0 looks up the name itself, so at most 17 keys are read: the name and 16 aliases.
        NWRegKey key(0, std::string("MIME\\Database\\Charset\\").append(current).c_str());
        if (!key.KeyExists())
            return -1;
        uint32_t codePage = 0;
        // A code page in the entry wins over an alias beside it.
        if (key.ValueExists("InternetEncoding") && key.GetDWORD("InternetEncoding", codePage))
            return static_cast<int>(codePage);
        NWString alias;
        if (!key.ValueExists("AliasForCharset") || !key.GetString("AliasForCharset", alias))
            return -1;
        current = alias.c_str();
    }
    return -1;
}

std::unique_ptr<NWCharsetConverter> nw_create_charset_converter(const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (strcasecmp(name, "UTF8") == 0 || strcasecmp(name, "UTF-8") == 0)
        return std::make_unique<NWUtf8CharsetConverter>();
    auto converter = std::make_unique<NWCodePageConverter>(name);
    // Null here sends NWCharset to its one-to-one mapping. A code page that iconv lacks still
    // counts as valid at this point and shows only as -1 from the conversions.
    if (!converter->IsValid())
        return nullptr;
    return converter;
}

} // namespace NW
