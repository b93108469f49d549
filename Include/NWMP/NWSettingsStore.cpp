/*
 * Maps registry keys to text files and loads a whole key file into an in-memory map of values.
 * Open turns hive and path into a file name, reads the file and parses it line by line; when there
 * is no such file, the built-in character-set table may answer instead. Names are lower-cased on
 * the way in and on lookup, which makes them compare without case. Values are kept as raw bytes in
 * registry layout, so readers must interpret them by type and size.
 */
#include "NWMP/NWSettingsStore.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <sstream>

namespace NW {

namespace {

// Indexed by NWRegHive, so the order must follow the enumeration.
const char* const kHiveFolders[NW_HIVE_COUNT] = {"HKCR", "HKCU", "HKLM", "HKU", "HKPD", "HKCC", "HKDD"};

// Folds ASCII letters only and ignores the locale, so the same name gives the same file and map
// key under any locale; other bytes pass unchanged.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Built-in MIME character-set database: the code page of a name, or the name it is an
// alias for.
struct CharsetRow {
    const char* name;
    // Zero and not read in rows that have an alias.
    uint32_t codePage;
    const char* alias;
};

const CharsetRow kCharsets[] = {
    {"utf-8", 65001, nullptr},       {"utf-7", 65000, nullptr},        {"us-ascii", 20127, nullptr},
    {"ascii", 0, "us-ascii"},        {"iso-8859-1", 28591, nullptr},   {"latin1", 0, "iso-8859-1"},
    {"iso-8859-2", 28592, nullptr},  {"iso-8859-3", 28593, nullptr},   {"iso-8859-4", 28594, nullptr},
    {"iso-8859-5", 28595, nullptr},  {"iso-8859-6", 28596, nullptr},   {"iso-8859-7", 28597, nullptr},
    {"iso-8859-8", 28598, nullptr},  {"iso-8859-9", 28599, nullptr},   {"iso-8859-13", 28603, nullptr},
    {"iso-8859-15", 28605, nullptr}, {"windows-1250", 1250, nullptr},  {"windows-1251", 1251, nullptr},
    {"windows-1252", 1252, nullptr}, {"windows-1253", 1253, nullptr},  {"windows-1254", 1254, nullptr},
    {"windows-1255", 1255, nullptr}, {"windows-1256", 1256, nullptr},  {"windows-1257", 1257, nullptr},
    {"windows-1258", 1258, nullptr}, {"shift_jis", 932, nullptr},      {"sjis", 0, "shift_jis"},
    {"euc-jp", 51932, nullptr},      {"iso-2022-jp", 50220, nullptr},  {"gb2312", 936, nullptr},
    {"gbk", 936, nullptr},           {"gb18030", 54936, nullptr},      {"big5", 950, nullptr},
    {"euc-kr", 51949, nullptr},      {"ks_c_5601-1987", 949, nullptr}, {"koi8-r", 20866, nullptr},
    {"koi8-u", 21866, nullptr},      {"utf-16", 1200, nullptr},        {"unicode", 1200, nullptr},
    {"utf-16be", 1201, nullptr},     {"ibm437", 437, nullptr},         {"ibm850", 850, nullptr},
    {"cp866", 866, nullptr},         {"windows-874", 874, nullptr},
};

// Lower case, because it is compared with the lower-cased path.
const char kCharsetKeyPrefix[] = "mime\\database\\charset\\";

// The terminating zero is part of the data: "ab" is stored as three bytes, and an empty text still
// has one.
NWSettingsValue Text(uint32_t type, const std::string& text)
{
    NWSettingsValue v;
    v.type = type;
    v.data = text;
    v.data.push_back('\0');
    return v;
}

// Least significant byte first, whatever the machine's order: 65001 (0xFDE9) is stored as E9 FD 00
// 00.
NWSettingsValue Dword(uint32_t n)
{
    NWSettingsValue v;
    v.type = REG_DWORD;
    for (int i = 0; i < 4; ++i)
        v.data.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    return v;
}

// Answers only below the classes root, and only when the rest of the path is exactly a table name.
// An alias is reported, not followed: for latin1 the key holds aliasforcharset "iso-8859-1", and
// the caller has to open that name for its code page.
bool BuiltInKey(NWRegHive hive, const std::string& path, NWSettingsKey& key)
{
    std::string lower = Lower(path);
    if (hive != NW_HKCR || lower.compare(0, sizeof(kCharsetKeyPrefix) - 1, kCharsetKeyPrefix) != 0)
        return false;
    std::string name = lower.substr(sizeof(kCharsetKeyPrefix) - 1);
    for (const CharsetRow& row : kCharsets) {
        if (name != row.name)
            continue;
        if (row.alias != nullptr)
            key.Set("aliasforcharset", Text(REG_SZ, row.alias));
        else
            key.Set("internetencoding", Dword(row.codePage));
        return true;
    }
    return false;
}

// Reads a quoted text at p (just after the opening quote); false when unterminated.
bool ReadQuoted(const std::string& line, size_t& p, std::string& out)
{
    out.clear();
    while (p < line.size()) {
        char c = line[p++];
        if (c == '"')
            return true;
        if (c == '\\') {
            if (p >= line.size())
                return false;
            c = line[p++];
        }
        out.push_back(c);
    }
    return false;
}

// "%2F" for '/', "%25" for '%', and a component made only of dots written as "%2E"s.
std::string EscapeComponent(const std::string& component)
{
    std::string out;
    bool onlyDots = component.find_first_not_of('.') == std::string::npos;
    for (char c : component) {
        // The percent sign is escaped too, so that a name containing "%2F" and one containing a
        // slash get different files. Dots matter only when alone: ".." becomes "%2E%2E", while
        // "a.b" stays.
        if (c == '/' || c == '%' || c == '\0' || (onlyDots && c == '.')) {
            char buf[4];
            std::snprintf(buf, sizeof(buf), "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

} // namespace

uint32_t NWSettingsKey::Query(const char* name, NWSettingsValue& value) const
{
    // A null name is looked up as the default value. On a miss the caller's value is left
    // untouched.
    auto it = m_values.find(Lower(name != nullptr ? name : ""));
    if (it == m_values.end())
        return NW_ERROR_FILE_NOT_FOUND;
    value = it->second;
    return ERROR_SUCCESS;
}

// A repeated name replaces the earlier value, so the last line of a key file wins.
void NWSettingsKey::Set(const std::string& name, NWSettingsValue value) { m_values[Lower(name)] = std::move(value); }

std::string NWSettingsStore::Root()
{
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty XDG_CONFIG_HOME is ignored, as the result would depend on the working
    // directory.
    if (xdg != nullptr && *xdg == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : "") + "/.config";
    }
    return base + "/Quenmark/Lumivex 3.1/registry";
}

// The hive must be in range, since it indexes the folder table; Open checks that first. HKLM with
// "Software\Foo" gives HKLM/software/foo.key. Subkeys live in a folder beside their parent's file,
// and an empty path gives HKLM.key next to the hive's folder.
std::string NWSettingsStore::KeyFile(NWRegHive hive, const std::string& path)
{
    std::string file = Root() + "/" + kHiveFolders[hive];
    size_t start = 0;
    // The comparison includes the size itself, so the last component is taken although no
    // backslash follows it. Empty components are dropped, so doubled or trailing backslashes name
    // the same file.
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        std::string component = Lower(path.substr(start, end - start));
        if (!component.empty())
            file.append("/").append(EscapeComponent(component));
        start = end + 1;
    }
    return file + ".key";
}

// Values are set as the lines are read, so those before a malformed line remain in the key when
// false is returned.
bool NWSettingsStore::ParseKeyText(const std::string& text, NWSettingsKey& key)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Files with Windows line ends leave a carriage return, which would fail the checks for
        // the end of a value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t p = line.find_first_not_of(" \t");
        // Blank lines, comments and bracketed headers are skipped; the key comes from the file's
        // name, not from a header.
        if (p == std::string::npos || line[p] == ';' || line[p] == '[')
            continue;
        std::string name;
        if (line[p] == '@') {
            ++p;
        } else if (line[p] == '"') {
            ++p;
            if (!ReadQuoted(line, p, name))
                return false;
        } else {
            return false;
        }
        // The equals sign must follow the name directly, and the value must follow it directly;
        // blanks there make the line malformed.
        if (p >= line.size() || line[p++] != '=')
            return false;
        std::string rest = line.substr(p);
        std::string data;
        if (rest.compare(0, 6, "dword:") == 0) {
            char* end = nullptr;
            unsigned long n = std::strtoul(rest.c_str() + 6, &end, 16);
            // Refuses an empty number, trailing characters and anything beyond 32 bits, which
            // unsigned long can hold where it has 64.
            if (end == rest.c_str() + 6 || *end != '\0' || n > 0xFFFFFFFFul)
                return false;
            key.Set(name, Dword(static_cast<uint32_t>(n)));
            continue;
        }
        uint32_t type = REG_SZ;
        size_t q = 0;
        if (rest.compare(0, 7, "expand:") == 0) {
            type = REG_EXPAND_SZ;
            q = 7;
        }
        if (q >= rest.size() || rest[q] != '"')
            return false;
        ++q;
        // The closing quote must be the last character of the line; even a trailing blank is
        // refused.
        if (!ReadQuoted(rest, q, data) || q != rest.size())
            return false;
        key.Set(name, Text(type, data));
    }
    return true;
}

uint32_t NWSettingsStore::Open(NWRegHive hive, const std::string& path, NWSettingsKey& key)
{
    if (hive < 0 || hive >= NW_HIVE_COUNT)
        return ERROR_INVALID_HANDLE;
    // Starts from an empty key, so values the caller's object held before do not mix with the
    // loaded ones.
    key = NWSettingsKey();
    std::string file = KeyFile(hive, path);
    FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        // Only a missing file or folder falls back to the table. An existing file hides the
        // built-in key completely, even when it lacks the built-in values; other errors are
        // reported as they are.
        if (errno == ENOENT || errno == ENOTDIR)
            return BuiltInKey(hive, path, key) ? ERROR_SUCCESS : NW_ERROR_FILE_NOT_FOUND;
        return nw_win32_error_from_errno(errno);
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), in)) > 0)
        text.append(buf, n);
    std::fclose(in);
    // A damaged key file reads as a key with the values before the damage.
    ParseKeyText(text, key);
    return ERROR_SUCCESS;
}

} // namespace NW
