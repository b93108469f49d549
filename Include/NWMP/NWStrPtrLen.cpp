/*
 * Measures and compares borrowed texts, folding only ASCII letters whatever the locale.
 */
#include "NWMP/NWStrPtrLen.h"

#include <cstring>

namespace NW {
namespace {

unsigned char FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

}  // namespace

NWStrPtrLen::NWStrPtrLen(const char* text) : m_ptr(text), m_length(text ? static_cast<int>(std::strlen(text)) : 0) {}

bool NWStrPtrLen::EqualsNoCase(const char* text, int length) const
{
    // Unequal lengths end it before any byte is read; two empty views match even with null
    // pointers.
    if (length != m_length) return false;
    for (int i = 0; i < length; ++i)
        if (FoldAscii(static_cast<unsigned char>(m_ptr[i])) != FoldAscii(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

}  // namespace NW
