/*
 * Writes key files into a sandbox folder and reads them back through NWRegKey, so the path
 * mapping, the text format and the error codes are tested together. WriteKey puts the text under a
 * hive constant, and the key object then finds it by a numeric index: 1 reaches what was written
 * for NW_HKCU, 2 what was written for NW_HKLM. The parser is also driven directly, with text that
 * breaks off part way. Failed reads must report through GetLastError and leave the caller's
 * variable as it was where that is checked.
 */
#include "NWMP/NWRegKey.h"
#include "SettingsSandbox.h"

#include <gtest/gtest.h>

namespace NW {
namespace {

class NWRegKeyTest : public test::SettingsSandbox {};

TEST_F(NWRegKeyTest, StoreLivesBelowTheConfigFolder)
{
    EXPECT_EQ(NWSettingsStore::Root(), m_dir + "/Quenmark/Lumivex 3.1/registry");
    // The hive keeps its capitals while the key path is lowercased, so spellings that differ in
    // case share one file.
    EXPECT_EQ(NWSettingsStore::KeyFile(NW_HKCU, "Software\\Vendor"),
              NWSettingsStore::Root() + "/HKCU/software/vendor.key");
}

TEST_F(NWRegKeyTest, KeyNamesCannotLeaveTheHive)
{
    // Only backslashes separate parts here. A part that is exactly ".." gets its dots escaped as
    // %2E%2E; the last part, "../x/y", keeps its dots because its slashes become %2F, which makes
    // it one plain file name.
    std::string file = NWSettingsStore::KeyFile(NW_HKCR, "MIME\\Database\\Charset\\..\\..\\../x/y");
    EXPECT_EQ(file.find("/../"), std::string::npos);
    EXPECT_EQ(file.rfind(NWSettingsStore::Root() + "/HKCR/", 0), 0u);
    EXPECT_EQ(file, NWSettingsStore::Root() + "/HKCR/mime/database/charset/%2E%2E/%2E%2E/..%2Fx%2Fy.key");
}

TEST_F(NWRegKeyTest, TrailingBackslashOpensTheKey)
{
    WriteKey(NW_HKCU, "Software\\Vendor", "\"Level\"=dword:00000007\n");
    NWRegKey key(1, "Software\\Vendor\\");
    EXPECT_TRUE(key.KeyExists());
    uint32_t level = 0;
    EXPECT_TRUE(key.GetDWORD("level", level)); // value names are case-blind
    EXPECT_EQ(level, 7u);
    EXPECT_TRUE(key.IsOpen());
}

TEST_F(NWRegKeyTest, MissingKeysAndValues)
{
    NWRegKey none(1, "Software\\Nobody");
    EXPECT_FALSE(none.KeyExists());
    uint32_t v = 3;
    EXPECT_FALSE(none.GetDWORD("x", v));
    EXPECT_EQ(none.GetLastError(), NW_ERROR_FILE_NOT_FOUND);
    // The failed read must leave the caller's 3 in place, so a default set beforehand survives.
    EXPECT_EQ(v, 3u);

    WriteKey(NW_HKCU, "Software\\Vendor", "@=\"default\"\n");
    NWRegKey key(1, "Software\\Vendor");
    EXPECT_FALSE(key.GetDWORD("Missing", v));
    EXPECT_EQ(key.GetLastError(), NW_ERROR_FILE_NOT_FOUND);
    // Null and the empty name both mean the default value, written as "@=" in the key text.
    EXPECT_TRUE(key.ValueExists(nullptr));
    EXPECT_TRUE(key.ValueExists(""));
    EXPECT_FALSE(key.ValueExists("Missing"));
    // An empty path names the hive itself, which counts as existing.
    NWRegKey empty(1, "");
    EXPECT_TRUE(empty.KeyExists());
}

TEST_F(NWRegKeyTest, StringsEmptyEscapedAndExpanded)
{
    setenv("NWMP_TEST_ROOT", "/opt/root", 1);
    // After C++ unescaping the file holds \"hi\" and C:\\dir, which the parser unescapes once
    // more.
    WriteKey(NW_HKLM, "Software\\App",
             "; comment\n"
             "\"Empty\"=\"\"\n"
             "\"Quoted\"=\"say \\\"hi\\\" C:\\\\dir\"\n"
             "\"Path\"=expand:\"%NWMP_TEST_ROOT%/x %UNSET_NWMP_VAR%\"\n");
    NWRegKey key(2, "Software\\App");
    NWString text("unchanged");
    EXPECT_TRUE(key.GetString("Empty", text));
    EXPECT_STREQ(text.c_str(), "");
    EXPECT_TRUE(key.GetString("Quoted", text));
    EXPECT_STREQ(text.c_str(), "say \"hi\" C:\\dir");
    EXPECT_TRUE(key.GetString("Path", text));
    // A variable that is not set stays in the text as written, percent signs included.
    EXPECT_STREQ(text.c_str(), "/opt/root/x %UNSET_NWMP_VAR%");
    // The third argument asks for the raw text, with no variables replaced.
    EXPECT_TRUE(key.GetString("Path", text, true));
    EXPECT_STREQ(text.c_str(), "%NWMP_TEST_ROOT%/x %UNSET_NWMP_VAR%");
    text = "kept";
    EXPECT_FALSE(key.GetString("Nothing", text));
    EXPECT_STREQ(text.c_str(), "kept");
    unsetenv("NWMP_TEST_ROOT");
}

TEST_F(NWRegKeyTest, DwordReadsAtMostFourBytesOfAnyType)
{
    WriteKey(NW_HKCU, "K", "\"Short\"=\"ab\"\n\"Long\"=\"abcdef\"\n");
    NWRegKey key(1, "K");
    uint32_t v = 0xFFFFFFFF;
    EXPECT_TRUE(key.GetDWORD("Short", v)); // "ab" and its terminator: three bytes
    // The bytes 61 62 00 replace the low three of the little-endian 0xFFFFFFFF, and the top FF
    // remains.
    EXPECT_EQ(v, 0xFF006261u);
    // "abcdef" needs seven bytes with its terminator, more than the four a DWORD holds.
    EXPECT_FALSE(key.GetDWORD("Long", v));
    EXPECT_EQ(key.GetLastError(), NW_ERROR_MORE_DATA);
}

TEST_F(NWRegKeyTest, MalformedLinesEndTheValues)
{
    NWSettingsKey key;
    // The result is false, yet A, read before the bad line, stays in the key; B after it is not
    // reached.
    EXPECT_FALSE(NWSettingsStore::ParseKeyText("\"A\"=dword:1\nnonsense\n\"B\"=dword:2\n", key));
    NWSettingsValue value;
    EXPECT_EQ(key.Query("A", value), ERROR_SUCCESS);
    EXPECT_EQ(key.Query("B", value), NW_ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(NWSettingsStore::ParseKeyText("\"A\"=dword:zz\n", key));
    EXPECT_FALSE(NWSettingsStore::ParseKeyText("\"A\"=\"open\n", key));
}

TEST_F(NWRegKeyTest, InvalidRootIndexFails)
{
    NWRegKey key(9, "Software");
    EXPECT_FALSE(key.KeyExists());
    uint32_t v;
    EXPECT_FALSE(key.GetDWORD("x", v));
    // A bad index is told apart from a missing key, which gives NW_ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(key.GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
} // namespace NW
