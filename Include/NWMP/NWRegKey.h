#pragma once
// Read access to one registry key, over the settings store of the server programs.
#include "NWMP/NWSettingsStore.h"
#include "NWMP/NWString.h"

#include <cstdint>
#include <memory>

namespace NW {

class NWRegKey {
public:
    // Root by index: 0 HKEY_CLASSES_ROOT, 1 HKEY_CURRENT_USER, 2 HKEY_LOCAL_MACHINE,
    // 3 HKEY_USERS, 4 HKEY_PERFORMANCE_DATA, 5 HKEY_CURRENT_CONFIG, 6 HKEY_DYN_DATA.
    // One trailing backslash of the path is dropped. The key is not opened yet.
    NWRegKey(int rootIndex, const char* path);
    ~NWRegKey();
    NWRegKey(const NWRegKey&) = delete;
    NWRegKey& operator=(const NWRegKey&) = delete;

    bool KeyExists();
    // An empty or null name is the key's default value.
    bool ValueExists(const char* name);
    bool GetDWORD(const char* name, uint32_t& value);
    // REG_EXPAND_SZ texts have their %NAME% references expanded unless keepUnexpanded.
    bool GetString(const char* name, NWString& text, bool keepUnexpanded = false);

    uint32_t GetLastError() const { return m_lastError; }
    bool IsOpen() const { return m_key != nullptr; }

private:
    bool OpenForReading();
    void Close();

    std::unique_ptr<NWSettingsKey> m_key;
    NWRegHive m_root;
    NWString m_path;
    int m_access = 0; // 0 read, 1 full access; meaningful while open
    uint32_t m_lastError = ERROR_SUCCESS;
};

} // namespace NW
