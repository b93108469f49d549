/*
 * Checks when NWCharBuffer grows and by how much, and that NWCharBufferRef handles share one
 * buffer until the last lets go. The buffer is not read as a terminated string, so contents are
 * compared through GetData with GetCount.
 */
#include "NWMP/NWCharBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace NW {
namespace {

TEST(NWCharBuffer, GrowsToTheNeedPlus1024)
{
    NWCharBuffer b(16);
    EXPECT_EQ(b.GetCapacity(), 16u);
    ASSERT_TRUE(b.Append("0123456789", 10));
    EXPECT_EQ(b.GetCapacity(), 16u);
    ASSERT_TRUE(b.Append("abcdefghij", 10));
    // Twenty bytes do not fit in 16, so the capacity becomes the need plus 1024, or 1044.
    EXPECT_EQ(b.GetCapacity(), 20u + 1024u);
    EXPECT_EQ(std::string(b.GetData(), b.GetCount()), "0123456789abcdefghij");
}

TEST(NWCharBuffer, WithoutStorageBothAppendsGrow)
{
    NWCharBuffer a(0);
    EXPECT_EQ(a.GetCapacity(), 0u);
    ASSERT_TRUE(a.Append("xyz", 3));
    EXPECT_EQ(a.GetCapacity(), 3u + 1024u);

    // A byte appended to a buffer made without storage is kept, not dropped.
    NWCharBuffer c(0);
    ASSERT_TRUE(c.AppendChar('q'));
    EXPECT_EQ(c.GetCount(), 1u);
    EXPECT_EQ(c.GetData()[0], 'q');
}

TEST(NWCharBuffer, AppendCharFillsAndGrows)
{
    NWCharBuffer b(2);
    for (char ch : std::string("hello"))
        ASSERT_TRUE(b.AppendChar(ch));
    EXPECT_EQ(std::string(b.GetData(), b.GetCount()), "hello");
    // The third character forces the growth, to 3 + 1024; the last two fit without another.
    EXPECT_EQ(b.GetCapacity(), 3u + 1024u);
}

TEST(NWCharBufferRef, LastHandleDeletesTheBuffer)
{
    NWCharBufferRef first(8);
    first->Append("ab", 2);
    {
        NWCharBufferRef second = first;
        EXPECT_EQ(second.Get(), first.Get());
        NWCharBufferRef third;
        third = second;
        EXPECT_EQ(third->GetCount(), 2u);
    }
    // Two handles have gone out of scope, yet the buffer lives on through this one.
    EXPECT_EQ(first->GetCount(), 2u);
    first.Release();
    EXPECT_EQ(first.Get(), nullptr);
}

} // namespace
} // namespace NW
