// One settings store, two codes: what the encoder's registry calls write, the server's NWRegKey
// reads, and a key file of the server store's format at the path it names is read by the calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "NWMP/NWRegKey.h"
#include "NWMP/NWSettingsStore.h"
#include "media/framework/testsupport/TestFolder.h"
#include "platform/win32/Registry.h"

namespace {

class SettingsStoreCrossHalfTest : public testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

  lvtest::TestFolder folder_;
};

TEST_F(SettingsStoreCrossHalfTest, ValuesTheRegistryCallsWriteAreReadByNWRegKey) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quenmark\\Quenmark Lumivex", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            0);
  const DWORD dnd = 1;
  ASSERT_EQ(RegSetValueExW(key, u"GlimmetDND", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dnd), 4), 0);
  const std::u16string folder = u"/srv/\"media\" \u00e9";
  ASSERT_EQ(RegSetValueExW(key, u"Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                           DWORD((folder.size() + 1) * 2)),
            0);
  RegCloseKey(key);

  NW::NWRegKey server(1, "Software\\Quenmark\\Quenmark Lumivex");
  ASSERT_TRUE(server.KeyExists());
  uint32_t value = 0;
  ASSERT_TRUE(server.GetDWORD("GlimmetDND", value));
  EXPECT_EQ(value, 1u);
  NW::NWString text;
  ASSERT_TRUE(server.GetString("Folder", text));
  EXPECT_STREQ(text.c_str(), "/srv/\"media\" \xc3\xa9");
}

// The server store has no writer of its own: its files are written by hand or by other tools.
// This one is in its format at the path the store names, and the store reads it as written.
TEST_F(SettingsStoreCrossHalfTest, AKeyFileOfTheServerStoreIsReadByTheRegistryCalls) {
  const std::string file = NW::NWSettingsStore::KeyFile(NW::NW_HKLM, "Software\\Quenmark\\QRZ");
  const std::string text = "; made for the server\n\"Port\"=dword:00000793\n\"Root\"=expand:\"%HOME%\\\\Video\"\n";
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream(file) << text;
  NW::NWSettingsKey parsed;
  ASSERT_TRUE(NW::NWSettingsStore::ParseKeyText(text, parsed));
  NW::NWRegKey server(2, "Software\\Quenmark\\QRZ");
  uint32_t port = 0;
  ASSERT_TRUE(server.GetDWORD("Port", port));

  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Quenmark\\qrz", 0, KEY_READ, &key), 0);
  DWORD type = 0, value = 0, size = 4;
  ASSERT_EQ(RegQueryValueExW(key, u"Port", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), 0);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, port);
  EXPECT_EQ(value, 1939u);
  char16_t root[32] = {};
  size = sizeof root;
  ASSERT_EQ(RegQueryValueExW(key, u"Root", nullptr, &type, reinterpret_cast<BYTE*>(root), &size), 0);
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_EQ(std::u16string(root), u"%HOME%\\Video");
  RegCloseKey(key);
}

}  // namespace
