/*
 * Checks the path from a charset name to a code page, from there to a converter, and on to
 * NWCharset, which wraps a converter or copies bytes when it has none. Names resolve through
 * registry-style keys that tests can add with WriteKey. Return values differ by class: code page
 * converters count the terminator, while the UTF-8 and byte-copy paths do not.
 */
#include "NWMP/NWCharset.h"
#include "SettingsSandbox.h"

#include <gtest/gtest.h>

#include <string>

namespace NW {
namespace {

class NWCharsetTest : public test::SettingsSandbox {};

TEST_F(NWCharsetTest, CodePagesFromTheMimeDatabase)
{
    EXPECT_EQ(nw_charset_to_codepage("UTF-8"), 65001);
    EXPECT_EQ(nw_charset_to_codepage("utf-8"), 65001);
    EXPECT_EQ(nw_charset_to_codepage("latin1"), 28591); // an alias
    EXPECT_EQ(nw_charset_to_codepage("windows-1252"), 1252);
    EXPECT_EQ(nw_charset_to_codepage("no-such-charset"), -1);
    // A null name means the default code page, while an unknown name gives -1.
    EXPECT_EQ(nw_charset_to_codepage(nullptr), NW_ANSI_CODE_PAGE);
    EXPECT_EQ(nw_charset_to_codepage("../../../etc/passwd"), -1);
}

TEST_F(NWCharsetTest, UserKeysOverrideAndAliasCyclesEnd)
{
    WriteKey(NW_HKCR, "MIME\\Database\\Charset\\x-custom", "\"AliasForCharset\"=\"windows-1251\"\n");
    EXPECT_EQ(nw_charset_to_codepage("X-Custom"), 1251);
    // Each alias points to the other, so the lookup must give up by itself instead of following
    // them forever.
    WriteKey(NW_HKCR, "MIME\\Database\\Charset\\loop-a", "\"AliasForCharset\"=\"loop-b\"\n");
    WriteKey(NW_HKCR, "MIME\\Database\\Charset\\loop-b", "\"AliasForCharset\"=\"loop-a\"\n");
    EXPECT_EQ(nw_charset_to_codepage("loop-a"), -1);
    WriteKey(NW_HKCR, "MIME\\Database\\Charset\\self", "\"AliasForCharset\"=\"self\"\n");
    EXPECT_EQ(nw_charset_to_codepage("self"), -1);
    WriteKey(NW_HKCR, "MIME\\Database\\Charset\\nothing", "; neither value\n");
    EXPECT_EQ(nw_charset_to_codepage("nothing"), -1);
}

TEST_F(NWCharsetTest, ConvertersByName)
{
    EXPECT_EQ(nw_create_charset_converter(nullptr), nullptr);
    EXPECT_EQ(nw_create_charset_converter("unknown-set"), nullptr);
    auto utf8 = nw_create_charset_converter("utf8");
    ASSERT_NE(utf8, nullptr);
    EXPECT_NE(dynamic_cast<NWUtf8CharsetConverter*>(utf8.get()), nullptr);
    auto latin = nw_create_charset_converter("iso-8859-1");
    ASSERT_NE(latin, nullptr);
    EXPECT_EQ(static_cast<NWCodePageConverter*>(latin.get())->GetCodePage(), 28591);
}

TEST_F(NWCharsetTest, CodePageConverterThroughIconv)
{
    NWCodePageConverter cp1251("windows-1251");
    ASSERT_TRUE(cp1251.IsValid());
    char16_t wide[8];
    // A size of 0 with no destination asks for the length, and this answer leaves out the
    // terminator: 2 here, 3 in the real conversion below.
    EXPECT_EQ(cp1251.ToWide(nullptr, "\xCF\xF0", 0), 2);
    EXPECT_EQ(cp1251.ToWide(wide, "\xCF\xF0", 8), 3); // with the terminator
    EXPECT_EQ(wide[0], 0x041F);
    EXPECT_EQ(wide[1], 0x0440);
    EXPECT_EQ(wide[2], 0);
    EXPECT_EQ(cp1251.ToWide(wide, "\xCF\xF0", 2), -1); // no room for the terminator
    char narrow[8];
    // Three characters become three bytes, and the terminator makes the count 4.
    EXPECT_EQ(cp1251.ToNarrow(narrow, u"\x041F\x20AC\x4E2D", 8), 4);
    EXPECT_STREQ(narrow, "\xCF\x88?"); // the euro sign is 0x88 there; U+4E2D is not
    NWCodePageConverter none("not-a-charset");
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.ToWide(wide, "a", 8), -1);
}

TEST_F(NWCharsetTest, UnnamedCharsetIsLatin1ByteCopy)
{
    NWCharset& unnamed = NWCharset::Unnamed();
    char narrow[8];
    EXPECT_EQ(unnamed.ToNarrow(narrow, u"a\x20AC\x00E9", 8), 3);
    EXPECT_STREQ(narrow, "a?\xE9");
    char16_t wide[8];
    EXPECT_EQ(unnamed.ToWide(wide, "\xE9z", 8), 2);
    EXPECT_EQ(wide[0], 0x00E9);
    EXPECT_EQ(wide[2], 0);
    char16_t small[2] = {1, 1};
    // Two characters are stored with no terminator, and a result of 3, larger than the size, tells
    // the caller that text was cut.
    EXPECT_EQ(unnamed.ToWide(small, "abc", 2), 3); // at most size characters, result the length
    EXPECT_EQ(small[1], u'b');
}

TEST_F(NWCharsetTest, NamedCharsetsConvertThroughTheirConverter)
{
    NWCharset& latin1 = NWCharset::Latin1();
    EXPECT_STREQ(latin1.GetName(), "iso-8859-1");
    char16_t wide[8];
    // One character plus the terminator, as this name leads to a code page converter.
    EXPECT_EQ(latin1.ToWide(wide, "\xE9", 8), 2);
    EXPECT_EQ(wide[0], 0x00E9);
    NWCharset utf8("UTF-8");
    // Three bytes form one character, and the terminator is not counted.
    EXPECT_EQ(utf8.ToWide(wide, "\xE2\x82\xAC", 8), 1);
    EXPECT_EQ(wide[0], 0x20AC);
    NWCharset unknown("no-such-charset"); // no converter: byte copy
    // The lone byte 0xE2 is incomplete as UTF-8, but the byte copy widens it as it stands.
    EXPECT_EQ(unknown.ToWide(wide, "\xE2", 8), 1);
    EXPECT_EQ(wide[0], 0x00E2);
}

} // namespace
} // namespace NW
