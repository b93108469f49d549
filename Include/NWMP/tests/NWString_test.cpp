/*
 * Pins down how the string manages its buffer and converts text. Copies share one buffer until one
 * of them changes, and GetBuffer opens a buffer for direct writing until ReleaseBuffer closes it
 * again. Further tests cover capacity steps, formatting and the conversion of wide text. Tables of
 * cases hold the boundary lengths and the null or empty inputs.
 */
#include "NWMP/NWString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace NW;

TEST(NWString, CapacityStepsOfSixteen)
{
    struct Case {
        int length, capacity;
    } cases[] = {{1, 19}, {15, 19}, {16, 35}, {31, 35}, {32, 51}, {100, 115}};
    // The expected capacities follow (length / 16 + 1) * 16 + 3: 15 gives 19, 16 gives 35 and 100
    // gives 115. Lengths 15 and 31 are the tightest, with just the 4 spare characters checked
    // below.
    for (const Case& c : cases) {
        std::string text(c.length, 'x');
        NWString s(text.c_str());
        EXPECT_EQ(s.GetLength(), c.length);
        EXPECT_EQ(s.GetCapacity(), c.capacity) << c.length;
        EXPECT_GE(s.GetCapacity(), c.length + 4);
    }
}

TEST(NWString, ConstructionFromOffsetAndLength)
{
    struct Case {
        const char* text;
        int offset, length;
        const char* expected;
    } cases[] = {
        {"hello world", 0, NW_NPOS, "hello world"}, {"hello world", 6, NW_NPOS, "world"},
        {"hello world", 0, 5, "hello"},            {"hello world", 6, 3, "wor"},
        {"hello", 0, 0, ""},                        {nullptr, 0, NW_NPOS, ""},
    };
    for (const Case& c : cases) {
        // NW_NPOS as length takes the rest of the text from the offset, so offset 6 skips "hello "
        // and leaves "world". A null text counts as empty.
        NWString s(c.text, c.offset, c.length);
        EXPECT_STREQ(s.c_str(), c.expected);
        EXPECT_EQ(s.GetLength(), static_cast<int>(std::strlen(c.expected)));
    }
    EXPECT_EQ(NWString().GetCapacity(), 0);
}

TEST(NWString, CopiesShareUntilOneChanges)
{
    NWString a("shared text");
    NWString b(a);
    NWString c;
    c = b;
    EXPECT_TRUE(a.SharesBufferWith(b));
    EXPECT_TRUE(a.SharesBufferWith(c));
    // The append must move b to a buffer of its own first; a and c go on sharing the old one.
    b += " changed";
    EXPECT_STREQ(a.c_str(), "shared text");
    EXPECT_STREQ(b.c_str(), "shared text changed");
    EXPECT_FALSE(a.SharesBufferWith(b));
    EXPECT_TRUE(a.SharesBufferWith(c));
    c = "other";
    EXPECT_STREQ(a.c_str(), "shared text");
    c = NWString();
    EXPECT_TRUE(c.IsEmpty());
}

TEST(NWString, AppendAssignAndConcatenate)
{
    NWString s;
    // The length comes before the text. Zero and negative lengths count as success and add
    // nothing, as does a null pointer with +=.
    EXPECT_TRUE(s.Append(3, "abc"));
    EXPECT_TRUE(s.Append(0, "zzz"));
    EXPECT_TRUE(s.Append(-1, "zzz"));
    s += nullptr;
    s += "def";
    EXPECT_STREQ(s.c_str(), "abcdef");
    // Appending a part of itself, across a growth.
    for (int i = 0; i < 5; ++i) s.Append(s.GetLength(), s.c_str());
    // Each pass doubles the text: 6, 12, 24, 48, 96, 192. The source is the string's own buffer,
    // so its characters must be copied before a growth gives that buffer up.
    EXPECT_EQ(s.GetLength(), 6 * 32);
    EXPECT_EQ(std::string(s.c_str(), 12), "abcdefabcdef");
    EXPECT_TRUE(s.Assign(2, "xyz"));
    EXPECT_STREQ(s.c_str(), "xy");
    EXPECT_STREQ((s + "1").c_str(), "xy1");
    EXPECT_STREQ((s + NWString("22")).c_str(), "xy22");
    EXPECT_TRUE(s.Assign(0, "q"));
    EXPECT_TRUE(s.IsEmpty());
}

TEST(NWString, TruncateCutsOnlyBelowTheLength)
{
    NWString s("abcdef");
    // This copy shares the buffer, so Truncate has to separate s before cutting, or the copy would
    // shrink too.
    NWString copy(s);
    s.Truncate(10);
    EXPECT_STREQ(s.c_str(), "abcdef");
    s.Truncate(3);
    EXPECT_STREQ(s.c_str(), "abc");
    EXPECT_STREQ(copy.c_str(), "abcdef");
    s.Truncate(0);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(NWString, DirectWritingThroughALockedBuffer)
{
    NWString s("keep");
    char* buffer = s.GetBuffer(40);
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer, "keep");  // a private buffer keeps its text
    NWString copy(s);              // locked: the copy gets its own text
    EXPECT_FALSE(copy.SharesBufferWith(s));
    std::strcpy(buffer, "written directly");
    // ReleaseBuffer finds the new length from the terminator, as the string can't know what was
    // written through the pointer. It also ends the lock, so the next copy shares again.
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 16);
    EXPECT_STREQ(copy.c_str(), "keep");
    NWString shared(s);
    EXPECT_TRUE(shared.SharesBufferWith(s));

    char* fresh = shared.GetBuffer(4);  // a shared buffer is not copied
    EXPECT_STREQ(fresh, "");
    std::strcpy(fresh, "new");
    shared.ReleaseBuffer();
    EXPECT_STREQ(shared.c_str(), "new");
    EXPECT_STREQ(s.c_str(), "written directly");
}

TEST(NWString, FormatDoublesItsWorkLengthAsNeeded)
{
    std::string big(5000, 'q');
    // The result fits exactly: 5000 characters and two brackets give 5002 for both length and
    // capacity, without the rounding seen for strings built from text.
    NWString s = NWString::FormatNew("<%s>", big.c_str());
    EXPECT_EQ(s.GetLength(), 5002);
    EXPECT_EQ(s.GetCapacity(), 5002);
    EXPECT_EQ(std::string(s.c_str()), "<" + big + ">");
    EXPECT_STREQ(NWString::FormatNew("%d-%s", 42, "x").c_str(), "42-x");
}

namespace {
// FormatV takes a va_list, so this wrapper lets a test pass plain arguments and see the returned
// length or error.
int FormatInto(NWString& s, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = s.FormatV(format, args);
    va_end(args);
    return n;
}
}  // namespace

TEST(NWString, FormatThatCannotBeProducedFailsWithoutLooping)
{
    NWString s("before");
    const wchar_t unencodable[] = {0xDC00, 0};  // a lone surrogate has no multibyte form
    // The failure comes from the conversion and not from lack of room, so growing the buffer can't
    // cure it. The old text must survive.
    EXPECT_EQ(FormatInto(s, "%ls", unencodable), -1);
    EXPECT_STREQ(s.c_str(), "before");
}

TEST(NWString, WideTextBecomesUtf8)
{
    struct Case {
        const wchar_t* text;
        int length;
        const char* expected;
    } cases[] = {
        {L"plain", NW_NPOS, "plain"},
        {L"caf\u00e9 \u20ac \U0001F600", NW_NPOS, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {L"abc", 2, "ab"},
        {L"abc", 0, ""},
        {nullptr, NW_NPOS, ""},
    };
    // The second case covers UTF-8 sequences of two, three and four bytes.
    for (const Case& c : cases) EXPECT_STREQ(NWString(c.text, c.length).c_str(), c.expected);
    const wchar_t surrogate[] = {L'a', 0xD800, 0};
    // This is one past the last Unicode code point, 0x10FFFF. One invalid unit empties the whole
    // result, even after a valid 'a' as in the array above.
    const wchar_t beyond[] = {0x110000, 0};
    EXPECT_TRUE(NWString(surrogate).IsEmpty());
    EXPECT_TRUE(NWString(beyond).IsEmpty());
}
