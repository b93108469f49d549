// The registry calls against a settings store in a temporary XDG_CONFIG_HOME: values written and
// read back, the Windows error numbers of what is missing or refused, and the files they leave.
#include "platform/win32/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "media/framework/testsupport/TestFolder.h"

namespace {

// The mixed case matters: KeyFile expects the same names in lower case.
const char16_t kKey[] = u"Software\\Quenmark\\Quenmark Lumivex";

class RegistryTest : public testing::Test {
 protected:
  // Has to run before a test's first registry call, so that the store lands in this test's own
  // folder.
  void SetUp() override { setenv("XDG_CONFIG_HOME", folder_.Path().c_str(), 1); }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

  std::filesystem::path KeyFile() const {
    // The leading parts of the key become folders and the last one a file:
    // Software\Quenmark\Quenmark Lumivex is software/quenmark/quenmark lumivex.key below HKCU.
    return folder_.Path() / "Quenmark/Lumivex 3.1/registry/HKCU/software/quenmark/quenmark lumivex.key";
  }
  HKEY Create(const char16_t* path = kKey) {
    HKEY key = nullptr;
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a
    // failure the caller may therefore get a null key.
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              LSTATUS(ERROR_SUCCESS));
    return key;
  }
  LSTATUS SetDword(HKEY key, const char16_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  }

  lvtest::TestFolder folder_;
};

TEST_F(RegistryTest, ADwordIsWrittenToTheKeysFileAndReadBack) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &key, &disposition),
            LSTATUS(ERROR_SUCCESS));
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  EXPECT_EQ(SetDword(key, u"GlimmetDND", 1), LSTATUS(ERROR_SUCCESS));
  EXPECT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));
  // One line for each value: the name as it was spelled when set, then the number as eight hex
  // digits.
  EXPECT_EQ(lvtest::ReadWholeFile(KeyFile()), "\"GlimmetDND\"=dword:00000001\n");

  // Opened again in another case: the same key and value.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\quenmark\\QUENMARK LUMIVEX", 0, KEY_READ, &key),
            LSTATUS(ERROR_SUCCESS));
  // size goes in as the room in the buffer and comes back as the bytes of the value.
  DWORD type = 0, value = 0, size = sizeof value;
  EXPECT_EQ(RegQueryValueExW(key, u"glimmetdnd", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            LSTATUS(ERROR_SUCCESS));
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RegCloseKey(key), LSTATUS(ERROR_SUCCESS));

  // Created again: opened, and a new value replaces the old line.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
            LSTATUS(ERROR_SUCCESS));
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  // The name differs from the stored one only in case, so it must replace that value, and the file
  // takes over the new spelling.
  EXPECT_EQ(SetDword(key, u"GLIMMETDND", 0), LSTATUS(ERROR_SUCCESS));
  RegCloseKey(key);
  EXPECT_EQ(lvtest::ReadWholeFile(KeyFile()), "\"GLIMMETDND\"=dword:00000000\n");
}

TEST_F(RegistryTest, TextsKeepTheirCharactersAndEscapes) {
  HKEY key = Create();
  // Holds what the file format has to escape, a backslash and quotes, and characters of two and
  // three bytes in UTF-8.
  const std::u16string text = u"C:\\Program Files\\\"Lumivex\" \u00e9\u4e2d";
  // Registry sizes count bytes and include the terminator: two for each UTF-16 unit.
  const auto bytes = DWORD((text.size() + 1) * 2);
  ASSERT_EQ(RegSetValueExW(key, u"Folder", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes),
            LSTATUS(ERROR_SUCCESS));
  // A null name means the key's default value, which the file writes as @. The size is 14 because
  // six characters and the terminator take 7 * 2 bytes.
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(u"%HOME%"), 14),
            LSTATUS(ERROR_SUCCESS));
  // In the file a backslash precedes each backslash and quote of the text, and the last two
  // characters are the UTF-8 bytes C3 A9 and E4 B8 AD.
  EXPECT_EQ(lvtest::ReadWholeFile(KeyFile()),
            "\"Folder\"=\"C:\\\\Program Files\\\\\\\"Lumivex\\\" \xc3\xa9\xe4\xb8\xad\"\n@=expand:\"%HOME%\"\n");
  char16_t read[64] = {};
  DWORD type = 0, size = sizeof read;
  EXPECT_EQ(RegQueryValueExW(key, u"Folder", nullptr, &type, reinterpret_cast<BYTE*>(read), &size),
            LSTATUS(ERROR_SUCCESS));
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, bytes);
  EXPECT_EQ(std::u16string(read), text);
  // With no buffer the call reports just type and size. The empty name finds the value that was
  // set under a null name.
  size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"", nullptr, &type, nullptr, &size), LSTATUS(ERROR_SUCCESS));
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_EQ(size, 14u);
  RegCloseKey(key);
}

// One refused or failing call and the error number it must return. The lambdas capture nothing, so
// they convert to a plain function pointer and get their key as the argument.
struct ErrorCase {
  const char* name;
  LSTATUS (*call)(HKEY key);
  LSTATUS expected;
};

TEST_F(RegistryTest, WhatIsMissingOrRefusedGivesItsWindowsErrorNumber) {
  HKEY key = Create();
  ASSERT_EQ(SetDword(key, u"GlimmetDND", 1), LSTATUS(ERROR_SUCCESS));
  RegCloseKey(key);
  const ErrorCase cases[] = {
      {"missing key",
       [](HKEY) {
         HKEY opened = nullptr;
         return RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Quenmark\\Missing", 0, KEY_READ, &opened);
       },
       LSTATUS(ERROR_FILE_NOT_FOUND)},
      {"missing value",
       [](HKEY opened) {
         DWORD size = 4, value = 0;
         return RegQueryValueExW(opened, u"Missing", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
       },
       LSTATUS(ERROR_FILE_NOT_FOUND)},
      {"buffer too small",
       [](HKEY opened) {
         BYTE two[2];
         DWORD size = sizeof two;
         // The error counts only if size was also raised from 2 to the 4 bytes needed; otherwise
         // -1 makes the comparison fail.
         const LSTATUS result = RegQueryValueExW(opened, u"GlimmetDND", nullptr, nullptr, two, &size);
         return size == 4 ? result : LSTATUS(-1);
       },
       LSTATUS(ERROR_MORE_DATA)},
      {"a DWORD of 2 bytes",
       [](HKEY opened) { return RegSetValueExW(opened, u"Short", 0, REG_DWORD, reinterpret_cast<const BYTE*>("ab"), 2); },
       LSTATUS(ERROR_INVALID_PARAMETER)},
      {"binary data",
       [](HKEY opened) { return RegSetValueExW(opened, u"Blob", 0, REG_BINARY, reinterpret_cast<const BYTE*>("ab"), 2); },
       LSTATUS(ERROR_NOT_SUPPORTED)},
      {"a text with a line break",
       [](HKEY opened) {
         // Three characters and the terminator make 8 bytes, so the size is right and the line
         // break alone is refused: it would split the value's line in the file.
         return RegSetValueExW(opened, u"Two", 0, REG_SZ, reinterpret_cast<const BYTE*>(u"a\nb"), 8);
       },
       LSTATUS(ERROR_INVALID_PARAMETER)},
      {"closed handle", [](HKEY opened) { return RegCloseKey(opened) == ERROR_SUCCESS ? RegCloseKey(opened) : -1; },
       LSTATUS(ERROR_INVALID_HANDLE)},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    HKEY opened = nullptr;
    // Each case gets a new handle, because the last one closes its own.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &opened), LSTATUS(ERROR_SUCCESS));
    EXPECT_EQ(c.call(opened), c.expected);
    // The result is ignored, as the "closed handle" case has already closed this key.
    RegCloseKey(opened);
  }
  // A key opened for reading only refuses writes.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), LSTATUS(ERROR_SUCCESS));
  // The value exists and the data is valid, so only the KEY_READ access can cause the refusal.
  EXPECT_EQ(SetDword(key, u"GlimmetDND", 0), LSTATUS(ERROR_ACCESS_DENIED));
  RegCloseKey(key);
  // Nothing refused changed the file.
  EXPECT_EQ(lvtest::ReadWholeFile(KeyFile()), "\"GlimmetDND\"=dword:00000001\n");
}

TEST_F(RegistryTest, ADamagedKeyFileIsReadUpToTheDamageAndNeverOverwritten) {
  // No key has been created in this store yet, so the folders for the handmade file must be made
  // first.
  std::filesystem::create_directories(KeyFile().parent_path());
  // A comment, a good value, a line that cannot be parsed, and a good value after it.
  const std::string damaged = "; kept\n\"First\"=dword:00000007\nnot a value line\n\"Second\"=dword:00000008\n";
  std::ofstream(KeyFile()) << damaged;
  HKEY key = nullptr;
  // Damage does not stop the key from opening; it shows in what can be read and in the refused
  // write.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key), LSTATUS(ERROR_SUCCESS));
  DWORD value = 0, size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"First", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            LSTATUS(ERROR_SUCCESS));
  EXPECT_EQ(value, 7u);
  // "Second" stands after the bad line, so it counts as missing although its own line is well
  // formed.
  EXPECT_EQ(RegQueryValueExW(key, u"Second", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
            LSTATUS(ERROR_FILE_NOT_FOUND));
  // Writing back only the values read so far would lose the bad line and "Second", hence the
  // refusal.
  EXPECT_EQ(SetDword(key, u"GlimmetDND", 1), LSTATUS(ERROR_REGISTRY_CORRUPT));
  RegCloseKey(key);
  EXPECT_EQ(lvtest::ReadWholeFile(KeyFile()), damaged);
}

TEST_F(RegistryTest, KeyNamesStayInsideTheirHivesFolder) {
  // Each part must stay a mere name. Dots, slash and percent sign become %2E, %2F and %25, so
  // "a/b%c" is the file a%2Fb%25c.key, and "HKLM" is an ordinary lower-case folder below HKCU.
  HKEY key = Create(u"..\\..\\HKLM\\a/b%c");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(SetDword(key, u"x", 1), LSTATUS(ERROR_SUCCESS));
  RegCloseKey(key);
  const auto hive = folder_.Path() / "Quenmark/Lumivex 3.1/registry/HKCU";
  EXPECT_TRUE(std::filesystem::exists(hive / "%2E%2E/%2E%2E/hklm/a%2Fb%25c.key"));
  EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "Quenmark/Lumivex 3.1/registry/HKLM"));
}

}  // namespace
