#pragma once
// Points the settings store at a fresh temporary folder for one test and removes it after.
#include "NWMP/NWSettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace NW::test {

class SettingsSandbox : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/nwmp-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_hadOld = old != nullptr;
        if (m_hadOld)
            m_old = old;
        setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadOld)
            setenv("XDG_CONFIG_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        std::filesystem::remove_all(m_dir);
    }
    // Writes a key file with the given lines.
    void WriteKey(NWRegHive hive, const std::string& path, const std::string& text)
    {
        std::filesystem::path file = NWSettingsStore::KeyFile(hive, path);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    std::string m_dir;

private:
    std::string m_old;
    bool m_hadOld = false;
};

} // namespace NW::test
