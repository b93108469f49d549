/*
 * Converts through the charset's converter when there is one and otherwise copies units one to
 * one. Both directions ask Converter() first, which creates it on the first call and remembers a
 * null result too, so a failed lookup is not repeated.
 */
#include "NWMP/NWCharset.h"

#include <cstring>

namespace NW {

NWCharset::NWCharset(const char* name) : m_name(name != nullptr ? name : ""), m_hasName(name != nullptr) {}

NWCharset& NWCharset::Unnamed()
{
    static NWCharset charset(nullptr);
    return charset;
}

NWCharset& NWCharset::Latin1()
{
    static NWCharset charset("iso-8859-1");
    return charset;
}

NWCharsetConverter* NWCharset::Converter()
{
    std::call_once(m_made, [this] { m_converter = nw_create_charset_converter(GetName()); });
    return m_converter.get();
}

int NWCharset::ToWide(char16_t* dest, const char* source, int size)
{
    if (NWCharsetConverter* converter = Converter())
        return converter->ToWide(dest, source, size);
    if (source == nullptr)
        return 0;
    int length = static_cast<int>(std::strlen(source));
    // The cast keeps byte 0xE9 at U+00E9 where char is signed. With i <= length the terminator is
    // copied too, so "abc" needs a size of 4.
    for (int i = 0; dest != nullptr && i <= length && i < size; ++i)
        dest[i] = static_cast<unsigned char>(source[i]);
    return length;
}

int NWCharset::ToNarrow(char* dest, const char16_t* source, int size)
{
    if (NWCharsetConverter* converter = Converter())
        return converter->ToNarrow(dest, source, size);
    if (source == nullptr)
        return 0;
    int length = static_cast<int>(std::char_traits<char16_t>::length(source));
    for (int i = 0; dest != nullptr && i <= length && i < size; ++i)
        dest[i] = source[i] < 256 ? static_cast<char>(source[i]) : '?';
    return length;
}

} // namespace NW
