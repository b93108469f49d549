/*
 * Checks the text codecs by comparing them with iconv or with fixed byte strings. Two helpers turn
 * iconv's raw bytes into strings, so the same input can go through iconv and through NWUtf8Codec
 * and the results be compared. ToWide and ToNarrow take the destination first and its capacity in
 * units last, and return the units written without the terminator. A null destination only
 * measures, and malformed UTF-8 gives -1. The locale test changes process-wide state and puts it
 * back before it ends.
 */
#include "NWMP/NWTextCodec.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <iconv.h>
#include <string>

namespace NW {
namespace {

// iconv's conversion of the bytes; false when it refuses the input.
bool Iconv(const char* to, const char* from, std::string in, std::string& out)
{
    iconv_t cd = iconv_open(to, from);
    // Four output bytes per input byte exceed what either direction needs, and the extra 4 keep
    // the buffer non-empty for empty input.
    out.assign(in.size() * 4 + 4, '\0');
    char* src = in.data();
    size_t left = in.size();
    char* dst = out.data();
    size_t room = out.size();
    size_t r = iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    // iconv has moved dst past the last byte it wrote, so the distance from the start is the true
    // length.
    out.resize(static_cast<size_t>(dst - out.data()));
    // A sequence cut off at the end of the input also gives -1, which is why truncated forms count
    // as refused.
    return r != static_cast<size_t>(-1);
}

bool IconvToUtf16(const std::string& in, std::u16string& out)
{
    std::string bytes;
    // Naming the byte order keeps iconv from putting a byte order mark in front, which would break
    // the comparison.
    if (!Iconv("UTF-16LE", "UTF-8", in, bytes))
        return false;
    out.clear();
    // The low byte comes first: AC 20 becomes 0x20AC. Without the unsigned casts a byte such as AC
    // would sign-extend and spoil the high half.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            static_cast<unsigned char>(bytes[i + 1]) << 8));
    return true;
}

bool IconvToUtf8(const std::u16string& in, std::string& out)
{
    std::string le;
    for (char16_t c : in) {
        le.push_back(static_cast<char>(c & 0xFF));
        le.push_back(static_cast<char>(c >> 8));
    }
    return Iconv("UTF-8", "UTF-16LE", le, out);
}

// A failure and an empty input both return an empty string; only result tells them apart, -1
// against 0.
std::u16string ToWide(const std::string& in, int& result)
{
    NWUtf8Codec codec;
    char16_t out[64];
    result = codec.ToWide(out, in.c_str(), 64);
    return result >= 0 ? std::u16string(out, static_cast<size_t>(result)) : std::u16string();
}

TEST(NWUtf8Codec, ValidUtf8AgreesWithIconv)
{
    // Several cases sit on the edges of the encoded lengths: C2 80 is U+0080, DF BF U+07FF, E0 A0
    // 80 U+0800, F0 90 80 80 U+10000 and F4 8F BF BF U+10FFFF.
    const std::string cases[] = {
        "", "plain ascii", "caf\xC3\xA9", "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
        "\xC2\x80\xDF\xBF\xE0\xA0\x80", "mixed \xE4\xB8\xAD\xE6\x96\x87 \xF0\x90\x80\x80 end",
    };
    for (const std::string& in : cases) {
        std::u16string expected;
        ASSERT_TRUE(IconvToUtf16(in, expected)) << in;
        int result = 0;
        EXPECT_EQ(ToWide(in, result), expected) << in;
        EXPECT_EQ(result, static_cast<int>(expected.size()));
        // The measuring call must give the same count as the converting one, since a caller sizes
        // its buffer by it.
        EXPECT_EQ(NWUtf8Codec().ToWide(nullptr, in.c_str(), 0), static_cast<int>(expected.size()));
    }
}

TEST(NWUtf8Codec, MalformedUtf8FailsAsIconvRefusesIt)
{
    const std::string cases[] = {
        "\xC0\xAF",          // overlong slash
        "\xE0\x80\xAF",      // overlong, three bytes
        "\x80",              // lone continuation byte
        "ab\xBF",            // continuation in lead position
        "\xC3",              // truncated two-byte form
        "\xE2\x82",          // truncated three-byte form
        "\xF0\x9F\x98",      // truncated four-byte form
        "\xE2\x28\xA1",      // bad continuation
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xF8\x88\x80\x80\x80", "\xFE", "\xFF",
    };
    for (const std::string& in : cases) {
        std::u16string ignored;
        EXPECT_FALSE(IconvToUtf16(in, ignored)) << "iconv accepts " << in;
        int result = 0;
        ToWide(in, result);
        // For "ab\xBF" the two good letters do not count: the whole call gives -1, not 2.
        EXPECT_EQ(result, -1) << in;
    }
}

TEST(NWUtf8Codec, SurrogatePairsBothWays)
{
    int result = 0;
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00.
    EXPECT_EQ(ToWide("\xF0\x9F\x98\x80", result), (std::u16string{0xD83D, 0xDE00}));
    char out[8];
    EXPECT_EQ(NWUtf8Codec().ToNarrow(out, u"\xD83D\xDE00", 8), 4);
    EXPECT_STREQ(out, "\xF0\x9F\x98\x80");
}

TEST(NWUtf8Codec, Utf16ToUtf8AgreesWithIconv)
{
    const std::u16string cases[] = {
        u"", u"abc", u"\x00E9\x20AC", u"\xD83D\xDE00 \xD800\xDC00", u"\xFFFF\x07FF\x0800",
    };
    for (const std::u16string& in : cases) {
        std::string expected;
        ASSERT_TRUE(IconvToUtf8(in, expected));
        char out[64];
        int n = NWUtf8Codec().ToNarrow(out, in.c_str(), 64);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), expected);
        EXPECT_EQ(NWUtf8Codec().ToNarrow(nullptr, in.c_str(), 0), n);
    }
}

TEST(NWUtf8Codec, LoneSurrogatesStandForThemselves)
{
    // iconv refuses a lone surrogate; the codec writes its three-byte form so that
    // nothing is lost.
    const struct {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"\xD800", "\xED\xA0\x80"},
        {u"a\xDC00z", "a\xED\xB0\x80z"},
        {u"\xDBFF\x0041", "\xED\xAF\xBF" "A"},
    };
    // In the last case a high surrogate is followed by an ordinary letter, which must still come
    // out as "A" and not be swallowed as the second half of a pair.
    for (const auto& c : cases) {
        std::string ignored;
        EXPECT_FALSE(IconvToUtf8(c.in, ignored));
        char out[16];
        int n = NWUtf8Codec().ToNarrow(out, c.in.c_str(), 16);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.out);
    }
}

TEST(NWUtf8Codec, StopsBeforeACharacterThatDoesNotFit)
{
    // The filler shows that the zero checked below was written by the codec.
    char16_t wide[3] = {u'x', u'x', u'x'};
    // "a" then U+1F600, whose pair does not fit in the one unit left.
    EXPECT_EQ(NWUtf8Codec().ToWide(wide, "a\xF0\x9F\x98\x80", 2), 1);
    EXPECT_EQ(wide[0], u'a');
    EXPECT_EQ(wide[1], 0);
    char16_t exact[2];
    EXPECT_EQ(NWUtf8Codec().ToWide(exact, "ab", 2), 2); // full: no room for the terminator
    // An exactly full buffer is no error, but it has no terminator, so a caller must go by the
    // returned count.
    EXPECT_EQ(exact[1], u'b');

    char narrow[4] = {'#', '#', '#', '#'};
    // The euro sign needs three bytes and only two are left after "a", so none of it is written
    // and the terminator follows at once.
    EXPECT_EQ(NWUtf8Codec().ToNarrow(narrow, u"a\x20AC", 3), 1);
    EXPECT_EQ(narrow[0], 'a');
    EXPECT_EQ(narrow[1], 0);
}

TEST(NWLocaleCodec, ConvertsInTheCurrentLocale)
{
    const char* old = std::setlocale(LC_CTYPE, nullptr);
    // A later setlocale call may overwrite the string that old points to, so it is copied first.
    std::string saved = old != nullptr ? old : "C";
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
        GTEST_SKIP() << "no C.UTF-8 locale";
    NWLocaleCodec codec;
    char16_t wide[8];
    EXPECT_EQ(codec.ToWide(nullptr, "a\xE2\x82\xAC", 0), 2);
    EXPECT_EQ(codec.ToWide(wide, "a\xE2\x82\xAC", 8), 2);
    EXPECT_EQ(wide[1], 0x20AC);
    // Capacity 0 with a real destination converts nothing and gives 0, unlike the null destination
    // above, which measures.
    EXPECT_EQ(codec.ToWide(wide, "abc", 0), 0);
    EXPECT_EQ(codec.ToWide(wide, "", 8), 0);
    EXPECT_EQ(wide[0], 0);
    char narrow[8];
    EXPECT_EQ(codec.ToNarrow(narrow, u"a\x20AC", 8), 4);
    EXPECT_STREQ(narrow, "a\xE2\x82\xAC");
    EXPECT_EQ(codec.ToWide(wide, "\xC0\xAF", 8), -1);
    std::setlocale(LC_CTYPE, saved.c_str());
    NWNullCodec null;
    EXPECT_EQ(null.ToWide(wide, "abc", 8), 0);
}

} // namespace
} // namespace NW
