/*
 * Splits a play or publish name from its query arguments and decides which names may become files.
 * Set keeps the text twice, untouched for copying the object and cut by zero bytes for reading,
 * and the pairs point into the cut copy. Pointers from Lookup therefore last only until the next
 * Set or the end of the object.
 */
#include "StreamNameArgs.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace RTMP {

void StreamNameArgs::Set(const char* text)
{
    // Longer text is cut here without an error.
    size_t n = std::min<size_t>(std::strlen(text), kCapacity);
    m_raw.assign(text, n);
    m_work = m_raw;
    m_pairs.clear();
    char* q = std::strchr(m_work.data(), '?');
    if (q == nullptr) return;
    *q = 0;
    char* piece = q + 1;
    while (piece != nullptr && m_pairs.size() < kMaxPairs) {
        char* amp = std::strchr(piece, '&');
        if (amp != nullptr) *amp++ = 0;
        Pair& pair = m_pairs.emplace_back();
        pair.name = piece;
        // Only the first '=' splits: "a=b=c" gives a and "b=c", "a=" an empty value, "a" a null
        // one.
        if (char* eq = std::strchr(piece, '=')) {
            *eq = 0;
            pair.value = eq + 1;
        }
        piece = amp;
    }
}

const char* StreamNameArgs::Lookup(const char* name, int exact) const
{
    for (const Pair& pair : m_pairs) {
        bool same = exact != 0 ? std::strcmp(pair.name, name) == 0 : strcasecmp(pair.name, name) == 0;
        if (same) return pair.value;
    }
    return nullptr;
}

std::string MapStreamFileName(const char* name)
{
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("mp4:") != std::string::npos) return lower.substr(std::min<size_t>(4, lower.size()));
    if (lower.find("mp3:") != std::string::npos) return lower.substr(std::min<size_t>(4, lower.size())) + ".mp3";
    if (lower.find(".flv") == std::string::npos) return lower + ".flv";
    return name;
}

bool IsStreamName(const std::string& name) { return !name.empty() && name != "." && name != ".."; }

bool IsSinglePathSegment(const std::string& name)
{
    if (!IsStreamName(name)) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Without the unsigned cast, UTF-8 bytes above 0x7F would be refused where char is signed.
        return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
    });
}

} // namespace RTMP
