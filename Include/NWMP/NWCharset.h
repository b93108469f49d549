#pragma once
// A named character set: converts to and from UTF-16 through the converter of its name,
// made on first use. Without a name (or a converter) bytes map to the same code
// points (ISO 8859-1) and back, with "?" for characters above U+00FF.
#include "NWMP/NWCharsetConverter.h"

#include <memory>
#include <mutex>
#include <string>

namespace NW {

class NWCharset {
public:
    explicit NWCharset(const char* name);
    NWCharset(const NWCharset&) = delete;
    NWCharset& operator=(const NWCharset&) = delete;

    int ToWide(char16_t* dest, const char* source, int size);
    int ToNarrow(char* dest, const char16_t* source, int size);

    const char* GetName() const { return m_hasName ? m_name.c_str() : nullptr; }

    // The two charsets that exist from start-up: without a name, and "iso-8859-1".
    static NWCharset& Unnamed();
    static NWCharset& Latin1();

private:
    NWCharsetConverter* Converter();

    std::string m_name;
    bool m_hasName;
    std::unique_ptr<NWCharsetConverter> m_converter;
    std::once_flag m_made; // the converter is made once, also under concurrent first use
};

} // namespace NW
