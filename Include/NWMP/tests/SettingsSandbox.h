#pragma once
// Points the settings store at a fresh temporary folder for one test and removes it after.
#include "NWMP/NWSettingsStore.h"
#include "ScopedEnvFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace NW::test {

class SettingsSandbox : public testing::Test {
protected:
    void SetUp() override
    {
        m_config.emplace("XDG_CONFIG_HOME");
        m_dir = m_config->Folder();
    }
    void TearDown() override { m_config.reset(); }
    // Writes a key file with the given lines.
    void WriteKey(NWRegHive hive, const std::string& path, const std::string& text)
    {
        std::filesystem::path file = NWSettingsStore::KeyFile(hive, path);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    std::string m_dir;

private:
    std::optional<ScopedEnvFolder> m_config;
};

} // namespace NW::test
