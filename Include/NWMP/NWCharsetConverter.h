#pragma once
// Converters of a named character set: "UTF-8" by the foundation's own codec, any
// other name through the code page that the MIME database of the registry gives for it.
#include <memory>

namespace NW {

// The code page of the ANSI code page, which is UTF-8 on Linux.
constexpr int NW_ANSI_CODE_PAGE = 65001;

class NWCharsetConverter {
public:
    virtual ~NWCharsetConverter();
    virtual int ToWide(char16_t* dest, const char* source, int size) = 0;
    virtual int ToNarrow(char* dest, const char16_t* source, int size) = 0;
    virtual bool IsValid() const = 0;
};

// Through the code page of a name (iconv behind it). Results: -1 on failure; with a
// destination the characters written including the terminator; without one the
// length excluding it. Characters that do not convert become U+FFFD or "?".
class NWCodePageConverter : public NWCharsetConverter {
public:
    explicit NWCodePageConverter(const char* name);
    int ToWide(char16_t* dest, const char* source, int size) override;
    int ToNarrow(char* dest, const char16_t* source, int size) override;
    bool IsValid() const override { return m_codePage != -1; }
    int GetCodePage() const { return m_codePage; }

private:
    int m_codePage;
};

class NWUtf8CharsetConverter : public NWCharsetConverter {
public:
    int ToWide(char16_t* dest, const char* source, int size) override;
    int ToNarrow(char* dest, const char16_t* source, int size) override;
    bool IsValid() const override { return true; }
};

// The Windows code page of a character-set name, following aliases (at most
// NW_MAX_CHARSET_ALIASES of them); -1 when unknown. No name: the ANSI code page.
constexpr int NW_MAX_CHARSET_ALIASES = 16;
int nw_charset_to_codepage(const char* name);

// Null for no name or an unknown one.
std::unique_ptr<NWCharsetConverter> nw_create_charset_converter(const char* name);

} // namespace NW
