// The token table's rules (creation, expiry without wrapping, storage order) and the wire record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>
#include <vector>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWBufferStream.h"

#include "TokenRecord.h"
#include "TokenTable.h"

namespace {

// Copies the whole readable part into a vector, so that a comparison covers length and content at
// once.
std::vector<uint8_t> Bytes(NW::NWBuffer& buffer)
{
    std::vector<uint8_t> bytes(buffer.GetReadable());
    buffer.Peek(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

// Each test gets a table of its own here, so counts start at 0 without any clearing.
class TokenTableTest : public ::testing::Test {
protected:
    // CreateToken writes the new token into the request, which is where the returned string comes
    // from.
    std::string Create(uint32_t duration, int32_t limit, const char* application)
    {
        TokenRecord request;
        request.m_duration = duration;
        request.m_limit = limit;
        request.SetApplication(application);
        EXPECT_EQ(m_table.CreateToken(request), 0);
        return request.m_token;
    }
    TokenTable m_table;
};

TEST_F(TokenTableTest, TokensAreSixteenLettersOrDigitsAndUnique)
{
    std::vector<std::string> tokens;
    for (int i = 0; i < 200; ++i) {
        std::string token = Create(60, -1, "*");
        ASSERT_EQ(token.size(), 16u);
        // The cast matters: isalnum is undefined for a negative char.
        for (char c : token) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << token;
        tokens.push_back(token);
    }
    // Sorting puts equal tokens side by side, so std::unique returns the end only if there is no
    // duplicate.
    std::sort(tokens.begin(), tokens.end());
    EXPECT_EQ(std::unique(tokens.begin(), tokens.end()), tokens.end());
    EXPECT_EQ(m_table.GetCount(), 200u);
}

TEST_F(TokenTableTest, ExpiryByCreationTimePlusDuration)
{
    std::string five = Create(5, -1, "live");
    std::string forever = Create(4294967295u, -1, "live");
    TokenRecord record;
    ASSERT_TRUE(m_table.Find(five.c_str(), record));
    // The passes count from the creation time the table stored, so the test does not depend on
    // when it runs.
    uint32_t t = record.m_creationTime;
    struct Pass {
        uint32_t now;
        uint32_t removed;
        bool fivePresent;
    };
    // With 5 seconds of life the token is still there at t + 4 and goes at exactly t + 5. The last
    // pass finds nothing more to remove: t + 4294967295 lies beyond UINT32_MAX, whereas a 32-bit
    // sum would wrap to t - 1 and end the long token at the first pass.
    for (const Pass& pass : {Pass{t + 4, 0, true}, Pass{t + 5, 1, false}, Pass{UINT32_MAX, 0, false}}) {
        EXPECT_EQ(m_table.ExpireTokens(pass.now), pass.removed) << pass.now - t;
        EXPECT_EQ(m_table.Find(five.c_str(), record), pass.fivePresent) << pass.now - t;
        // The sum does not wrap: the longest lifetime outlives every pass.
        EXPECT_TRUE(m_table.Find(forever.c_str(), record)) << pass.now - t;
    }
}

TEST_F(TokenTableTest, WireRecordsInStorageOrderWithTheLifetimeLeft)
{
    NW::NWBuffer empty;
    EXPECT_EQ(m_table.WriteAll(empty, 0), 0u);
    EXPECT_EQ(empty.GetReadable(), 0u);

    std::string first = Create(60, -1, "live");
    std::string second = Create(7, 2, "*");
    TokenRecord created;
    // The first token's creation time is the base for both; the second has run out at base + 10
    // even if it was created up to three seconds later.
    ASSERT_TRUE(m_table.Find(first.c_str(), created));
    NW::NWBuffer buffer;
    // Ten seconds on: 50 of 60 seconds are left, and none of 7.
    EXPECT_EQ(m_table.WriteAll(buffer, created.m_creationTime + 10), 2u);
    // The first record is 16 bytes of token, 4 of lifetime left (0x32 is 50) with the high byte
    // first, 4 of limit (-1 is all ones), 1 of length and 4 of "live": 29 bytes.
    std::vector<uint8_t> expected(first.begin(), first.end());
    for (uint8_t b : std::initializer_list<uint8_t>{0x00, 0x00, 0x00, 0x32, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 'l', 'i', 'v', 'e'}) expected.push_back(b);
    ASSERT_EQ(expected.size(), 29u);
    expected.insert(expected.end(), second.begin(), second.end());
    // The lifetime left stops at 0 instead of going to 7 - 10 = -3, which would read as a huge
    // unsigned number.
    for (uint8_t b : std::initializer_list<uint8_t>{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01, '*'}) expected.push_back(b);
    EXPECT_EQ(Bytes(buffer), expected);
}

TEST(TokenRecordTest, CopyAndApplicationBounds)
{
    TokenRecord record;
    EXPECT_EQ(record.m_limit, -1);
    // 300 letters are cut to kMaxApplication, not refused.
    record.SetApplication(std::string(300, 'a').c_str());
    EXPECT_EQ(std::string(record.m_application).size(), TokenRecord::kMaxApplication);
    record.m_duration = 9;
    TokenRecord copy;
    copy.CopyFrom(record);
    EXPECT_EQ(copy.m_duration, 9u);
    EXPECT_STREQ(copy.m_application, record.m_application);
    // The length byte always equals the bytes that follow it.
    NW::NWBuffer buffer;
    NW::NWBufferWriter writer(&buffer, false);
    // The wire has its own bound on the application, so a name at the record's maximum is written
    // with kMaxWireApplication bytes.
    EXPECT_EQ(copy.Write(writer), TokenRecord::kWireHeaderSize + TokenRecord::kMaxWireApplication);
}

} // namespace
