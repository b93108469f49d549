/*
 * Exercises a growable string whose copies share one text, and at the end a pointer-and-length
 * view compared without regard to case. Most tests drive one string through a chain of calls, so
 * later expectations depend on the state left by earlier ones. Growth gets the closest attention,
 * because it can move the text while a caller's pointer still refers to the old place.
 */
#include "NWMP/NWPString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "NWMP/NWException.h"
#include "NWMP/NWStrPtrLen.h"

using namespace NW;

// A length of 0 does not mean an empty string: like NW_NPOS it takes the whole text up to its
// terminator. A null text gives an empty string.
TEST(NWPString, ConstructionFromText)
{
    struct Case {
        const char* text;
        int length;
        const char* expected;
    } cases[] = {{"abcdef", 0, "abcdef"}, {"abcdef", 3, "abc"}, {"abcdef", NW_NPOS, "abcdef"}, {nullptr, 0, ""}};
    for (const Case& c : cases) {
        NWPString s(c.text, c.length);
        EXPECT_STREQ(s.c_str(), c.expected);
        EXPECT_EQ(s.GetLength(), static_cast<int>(std::strlen(c.expected)));
    }
    EXPECT_STREQ(NWPString().c_str(), "");
}

TEST(NWPString, CapacityDoublesFromFour)
{
    NWPString s;
    EXPECT_EQ(s.GetCapacity(), 4u);
    // Five characters do not fit in 4, so the capacity doubles once to 8. The 100 that follow make
    // 105, which takes it through 16, 32 and 64 to 128.
    s.Append("12345", 5);
    EXPECT_EQ(s.GetCapacity(), 8u);
    std::string hundred(100, 'h');
    s.Append(hundred.c_str(), 100);
    EXPECT_EQ(s.GetCapacity(), 128u);
    EXPECT_EQ(s.GetLength(), 105);
    // Empty gives up the grown room as well as the text, so the capacity is back at 4.
    s.Empty();
    EXPECT_EQ(s.GetCapacity(), 4u);
    EXPECT_EQ(s.GetLength(), 0);
}

TEST(NWPString, OwnTextAppendedToItselfAcrossTheInsideRoom)
{
    // Lengths before and after doubling on both sides of the room a short text is kept in.
    for (int length : {3, 15, 16, 17, 31, 32, 40, 700}) {
        std::string text;
        for (int i = 0; i < length; ++i) text += char('a' + i % 26);
        NWPString s(text.c_str(), 0);
        // The source lies inside the string that is growing, so the old text must stay readable
        // until it has been copied.
        s.Append(s.c_str(), s.GetLength());
        // GetBuffer(1) points at the second character. For length 3 the text "abcabc" gains "bc",
        // the same as text.substr(1, 2).
        s.Append(s.GetBuffer(1), 2);
        EXPECT_EQ(std::string(s.c_str()), text + text + text.substr(1, 2)) << length;
        s.Empty();
        EXPECT_STREQ(s.c_str(), "");
        s.Append(text.c_str(), length);
        EXPECT_EQ(std::string(s.c_str()), text) << length;
    }
}

TEST(NWPString, ChangesThroughOneCopyAreSeenByAll)
{
    NWPString a("base", 0);
    NWPString b(a);
    NWPString c;
    // ShareData joins an existing string to the text of another, with the same effect as the copy
    // constructor. An append through one of the three then shows in the others.
    c.ShareData(a);
    b += "+more";
    EXPECT_STREQ(a.c_str(), "base+more");
    EXPECT_STREQ(c.c_str(), "base+more");
    c.AppendChar('!');
    EXPECT_EQ(a.GetLength(), 10);
}

TEST(NWPString, AppendingAndAssigning)
{
    StackMemPool pool;
    NWPString s(pool, "start");
    s.AppendString(NWPString("-x", 0));
    s.Append(s.c_str(), s.GetLength());  // its own text, across a growth
    EXPECT_STREQ(s.c_str(), "start-xstart-x");
    s.Assign("fresh");
    EXPECT_STREQ(s.c_str(), "fresh");
    s.Assign("abcdef", 2);
    EXPECT_STREQ(s.c_str(), "ab");
    s.Assign(NWString("from NWString"));
    EXPECT_STREQ(s.c_str(), "from NWString");
    // Source and target start at the same address, so the text must not be cleared before its
    // first four characters are taken.
    s.Assign(s.c_str(), 4);
    EXPECT_STREQ(s.c_str(), "from");
    s.Assign(nullptr);
    EXPECT_STREQ(s.c_str(), "");
    NWPString mixed("MiXeD Case 123", 0);
    mixed.MakeLower();
    EXPECT_STREQ(mixed.c_str(), "mixed case 123");
    EXPECT_TRUE(mixed == "mixed case 123");
    EXPECT_FALSE(mixed == "mixed case");
    EXPECT_FALSE(mixed == nullptr);
}

// Without a pool the string can be read as empty, although GetBuffer gives null where c_str gives
// "". Empty throws too, even with nothing to remove, so it also depends on a valid pool.
TEST(NWPString, StringOnAHolderWithoutPoolThrowsWhenItGrows)
{
    StackMemPool none(0, false);
    NWPString s(none);
    EXPECT_EQ(s.GetBuffer(0), nullptr);
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_STREQ(s.c_str(), "");
    try {
        s.Append("x", 1);
        FAIL() << "no exception";
    } catch (const NWException& e) {
        EXPECT_STREQ(e.GetLocation(), "NWPStringData::resize()");
        EXPECT_STREQ(e.GetMessage(), "You must asign a valid memory pool!");
    }
    EXPECT_THROW(s.Empty(), NWException);
}

TEST(NWPString, AppendBuffer)
{
    NWPString s("ab", 0);
    char* at = s.GetAppendBuffer(3);
    std::memcpy(at, "cde", 3);
    // Bytes written into the append buffer join the text only here, where the length goes from 2
    // to 5.
    s.ReleaseAppendBuffer(3);
    EXPECT_STREQ(s.c_str(), "abcde");
    uint32_t capacity = s.GetCapacity();
    s.ReleaseAppendBuffer(static_cast<int>(capacity));  // beyond the capacity: nothing
    EXPECT_EQ(s.GetLength(), 5);
    EXPECT_STREQ(s.c_str(), "abcde");
}

TEST(NWPString, AppendFormatAppendsAtMost1023Characters)
{
    NWPString s("x", 0);
    s.AppendFormat("%d-%s", 7, "y");
    EXPECT_STREQ(s.c_str(), "x7-y");
    std::string big(2000, 'b');
    NWPString t;
    t.AppendFormat("%s", big.c_str());
    EXPECT_EQ(t.GetLength(), 1023);
    EXPECT_EQ(std::string(t.c_str()), big.substr(0, 1023));
}

// Every search answers NW_NPOS for "not found".
TEST(NWPString, SearchesAnswerNotFoundWithTheOneSentinel)
{
    // The slashes stand at 1 and 3. ReverseFind with a position does not scan down from it:
    // position 2 finds nothing despite the slash at 1, while position 3 answers 3. A start beyond
    // the end, as in FindChar('a', 9), is simply not found.
    NWPString path("a/b/c", 0);
    struct Case {
        int result, expected;
    } cases[] = {
        {path.FindChar('/'), 1},          {path.FindChar('/', 2), 3},      {path.FindChar('x'), NW_NPOS},
        {path.FindChar('a', 9), NW_NPOS}, {path.ReverseFind('/'), 3},      {path.ReverseFind('/', 2), NW_NPOS},
        {path.ReverseFind('/', 3), 3},    {path.ReverseFind('x'), NW_NPOS}, {path.Find("b/c"), 2},
        {path.Find("zz"), NW_NPOS},       {path.Find(nullptr), NW_NPOS},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].result, cases[i].expected) << "case " << i;
}

// Ranges are clipped to the text: Mid(4, 10) of six characters gives the last two, and a start
// past the end gives an empty string.
TEST(NWPString, NewStringsFromParts)
{
    NWPString letters("abcdef", 0);
    struct Case {
        NWPString result;
        const char* expected;
    } cases[] = {
        {letters.Mid(2), "cdef"},        {letters.Mid(2, 2), "cd"},     {letters.Mid(4, 10), "ef"},
        {NWPString("abc", 0).Mid(10, 3), ""}, {letters.Left(3), "abc"}, {letters.Left(99), "abcdef"},
        {letters + NWPString("gh", 0), "abcdefgh"}, {NWPString::Concat(letters, "!"), "abcdef!"},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.result.c_str(), c.expected);
    // Joining must build a separate text. Appending to a plain copy would have changed letters
    // too, since copies share.
    EXPECT_STREQ(letters.c_str(), "abcdef");
}

TEST(NWPString, PooledWhenCreatedWithNew)
{
    auto* s = new NWPString("heap", 0);
    EXPECT_STREQ(s->c_str(), "heap");
    delete s;
    EXPECT_EQ(NWPString::Pool()->GetObjectSize(), NWFixedAlloc::PoolSizeFor(sizeof(NWPString)));
}

TEST(NWStrPtrLen, EqualsNoCaseFoldsOnlyAsciiLetters)
{
    NWStrPtrLen view("Content-Length");
    struct Case {
        const char* text;
        bool equal;
    } cases[] = {{"content-length", true}, {"CONTENT-LENGTH", true}, {"content-lengths", false},
                 {"content_length", false}, {"Content-Lengt", false}};
    for (const Case& c : cases)
        EXPECT_EQ(view.EqualsNoCase(c.text, static_cast<int>(std::strlen(c.text))), c.equal) << c.text;
    EXPECT_TRUE(NWStrPtrLen("\xC3\x89").EqualsNoCase("\xC3\x89", 2));
    // These are the UTF-8 forms of an upper and a lower case accented E, which differ only in a
    // byte above 127 and so stay unequal.
    EXPECT_FALSE(NWStrPtrLen("\xC3\x89").EqualsNoCase("\xC3\xA9", 2));  // bytes above 127 exactly
    EXPECT_TRUE(NWStrPtrLen(nullptr).EqualsNoCase("", 0));
    EXPECT_EQ(NWStrPtrLen().GetLength(), 0);
}
