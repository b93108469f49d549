/*
 * Splits a text into extension tokens and tests file names against them.
 */
#include "ExtensionList.h"

#include <strings.h>

#include <cctype>

namespace {

bool IsTokenCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

} // namespace

void ExtensionList::Parse(const std::string& text)
{
    m_extensions.clear();
    std::string token;
    // The added space ends the last token, which would otherwise never be stored.
    for (char c : text + " ") {
        if (IsTokenCharacter(c)) {
            token += c;
        } else if (!token.empty()) {
            m_extensions.push_back(token);
            token.clear();
        }
    }
}

bool ExtensionList::Matches(const std::string& name) const
{
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    // For "a.tar.MP4" this is "MP4". A name ending in a full stop gives an empty extension, which
    // equals no token.
    const char* extension = name.c_str() + dot + 1;
    for (const std::string& token : m_extensions)
        if (strcasecmp(token.c_str(), extension) == 0) return true;
    return false;
}
