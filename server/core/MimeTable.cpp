/*
 * Maps a path's extension to a MIME type through a table filled from a text file. Parse turns each
 * line into extension-to-type entries, and TypeOf looks one up, falling back to the default type.
 * MimeTypeOf wraps one shared table that is loaded once and then only read, so lookups take no
 * lock.
 */
#include "MimeTable.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>

#include "NWMP/NWFileSystem.h"

namespace HTTP {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == 11 || c == 12; }

bool IsBreak(char c) { return c == '\r' || c == '\n'; }

} // namespace

bool MimeTable::Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    Parse(text.str());
    return true;
}

void MimeTable::Parse(const std::string& text)
{
    // A file that begins with a line break has no entries.
    if (!text.empty() && IsBreak(text[0])) return;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && !IsBreak(text[end])) ++end;
        std::string type;
        for (size_t i = pos; i < end;) {
            while (i < end && IsSpace(text[i])) ++i;
            size_t start = i;
            while (i < end && !IsSpace(text[i])) ++i;
            // Trailing blanks leave an empty token, which must not be stored.
            if (i == start) break;
            std::string token = text.substr(start, i - start);
            // "video/mp2t ts m2ts" stores ts and m2ts, both as video/mp2t; a later line naming ts
            // again replaces its type.
            if (type.empty()) type = token;
            else m_types[token] = type;
        }
        // Skips one break character; the "\n" of "\r\n" then reads as an empty line and adds
        // nothing.
        pos = end + 1;
    }
}

std::string MimeTable::TypeOf(const char* path) const
{
    if (path == nullptr) return kDefaultType;
    std::string text(path);
    size_t dot = text.rfind('.');
    if (dot == std::string::npos) return kDefaultType;
    std::string extension = text.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    auto found = m_types.find(extension);
    return found != m_types.end() ? found->second : kDefaultType;
}

std::string MimeTypeOf(const char* path)
{
    static MimeTable table;
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        char folder[1024];
        NW::nw_get_module_path(nullptr, false, folder, sizeof folder);
        // "Config/" is appended directly, so the folder text has to end with a separator.
        table.Load(std::string(folder) + "Config/" + MimeTable::kFileName);
    });
    return table.TypeOf(path);
}

} // namespace HTTP
