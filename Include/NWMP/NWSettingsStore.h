#pragma once
// The registry of the server programs on Linux: one file per hive and key path below
// "$XDG_CONFIG_HOME/Quenmark/Lumivex 3.1/registry" (default ~/.config). Key and value
// names keep their registry names and compare without regard to ASCII case.
//
// A key file holds one value a line, in the form of .reg files:
//   @="default value"            "Name"="text"
//   "Name"=expand:"%HOME%/x"     "Name"=dword:0000fde9
// with \\ and \" escaped inside quotes. The classes root also answers from the
// built-in MIME character-set database where no file overrides a key.
#include "NWMP/NWWin32Error.h"

#include <cstdint>
#include <map>
#include <string>

namespace NW {

constexpr uint32_t NW_ERROR_FILE_NOT_FOUND = 2;
constexpr uint32_t NW_ERROR_MORE_DATA = 234;

constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_DWORD = 4;

enum NWRegHive { NW_HKCR = 0, NW_HKCU, NW_HKLM, NW_HKU, NW_HKPD, NW_HKCC, NW_HKDD, NW_HIVE_COUNT };

struct NWSettingsValue {
    uint32_t type = REG_NONE;
    std::string data; // texts with their terminator, dwords as 4 little-endian bytes
};

// The values of one opened key, by lower-cased name ("" for the default value).
class NWSettingsKey {
public:
    // ERROR_SUCCESS or NW_ERROR_FILE_NOT_FOUND.
    uint32_t Query(const char* name, NWSettingsValue& value) const;
    void Set(const std::string& name, NWSettingsValue value);

private:
    std::map<std::string, NWSettingsValue> m_values;
};

class NWSettingsStore {
public:
    // The store's root folder.
    static std::string Root();
    // The file of a key; path components are case-folded and escaped so that no name
    // can leave the hive's folder.
    static std::string KeyFile(NWRegHive hive, const std::string& path);
    // Loads a key: ERROR_SUCCESS, NW_ERROR_FILE_NOT_FOUND or the error of the read.
    static uint32_t Open(NWRegHive hive, const std::string& path, NWSettingsKey& key);
    // Parses the text of a key file; false on a malformed line.
    static bool ParseKeyText(const std::string& text, NWSettingsKey& key);
};

} // namespace NW
