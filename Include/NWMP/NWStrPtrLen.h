#pragma once
// A borrowed view of a text (pointer and length) that owns nothing.

namespace NW {

class NWStrPtrLen {
public:
    NWStrPtrLen() = default;
    // Length = the text's string length (0 for null).
    NWStrPtrLen(const char* text);  // NOLINT: views are made from literals everywhere
    NWStrPtrLen(const char* text, int length) : m_ptr(text), m_length(text ? length : 0) {}

    const char* GetPtr() const { return m_ptr; }
    int GetLength() const { return m_length; }
    // Letters A to Z fold to a to z; every other byte compares exactly.
    bool EqualsNoCase(const char* text, int length) const;

private:
    const char* m_ptr = nullptr;
    int m_length = 0;
};

}  // namespace NW
