// The token request's arguments and the service token rule, on parsed request heads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWMutex.h"

#include "GetTokenFilter.h"
#include "HTTPMsg.h"
#include "TokenRecord.h"

namespace {

// Parses the request into the message.
const HTTP::HTTPMsg& Request(const std::string& query, HTTP::HTTPMsg&& request = HTTP::HTTPMsg())
{
    // The default message is a temporary that lives until the end of the caller's full expression.
    // The returned reference may be used only inside that expression, as in
    // ReadArguments(Request(...), record), and must not be stored.
    NW::NWBuffer buffer;
    // The query goes in as given, so escapes such as %2B reach the parser undecoded.
    std::string head = "GET /gettoken?" + query + " HTTP/1.0\r\n\r\n";
    buffer.Write(head.data(), static_cast<uint32_t>(head.size()));
    EXPECT_EQ(request.Parse(buffer), 0) << query;
    return request;
}

TEST(GetTokenFilterTest, ArgumentsAndTheirDefaults)
{
    struct Case {
        std::string query;
        uint32_t duration;
        int32_t limit;
        const char* application;
    };
    // A duration that is missing, unreadable or below 5 becomes 5, while -1 becomes 4294967295. A
    // limit of 0 becomes -1, other negative limits stay, and argument names match in any letter
    // case.
    const std::vector<Case> cases = {
        {"", 5, -1, "*"},
        {"duration=0", 5, -1, "*"},
        {"duration=3", 5, -1, "*"},
        {"duration=abc", 5, -1, "*"},
        {"duration=-1", 4294967295u, -1, "*"},
        {"duration=%2B60", 5, -1, "*"},
        {"duration=600&limit=0", 600, -1, "*"},
        {"limit=2&app=live", 5, 2, "live"},
        {"LIMIT=-7&APP=vod", 5, -7, "vod"},
        {"app=" + std::string(255, 'a'), 5, -1, nullptr},
    };
    for (const Case& c : cases) {
        TokenRecord record;
        ASSERT_TRUE(GetTokenFilter::ReadArguments(Request(c.query), record)) << c.query;
        EXPECT_EQ(record.m_duration, c.duration) << c.query;
        EXPECT_EQ(record.m_limit, c.limit) << c.query;
        // Null marks the row with the 255-byte name, where the length alone is checked.
        if (c.application != nullptr) {
            EXPECT_STREQ(record.m_application, c.application) << c.query;
        } else {
            EXPECT_EQ(std::string(record.m_application).size(), 255u);
        }
    }
    // 256 is the first length the wire record's single length byte can't hold; 259 is refused too,
    // although it would fit the record's field.
    for (size_t length : {256u, 259u, 400u}) {
        TokenRecord record;
        EXPECT_FALSE(GetTokenFilter::ReadArguments(Request("app=" + std::string(length, 'a')), record)) << length;
    }
}

TEST(GetTokenFilterTest, ServiceTokenIgnoresCaseAndAnEmptyOneAdmitsNobody)
{
    NW::NWMutex lock;
    GetTokenFilter filter(lock);
    // No service token has been set yet, so even an equally empty offer is refused.
    EXPECT_FALSE(filter.Admits("anything"));
    EXPECT_FALSE(filter.Admits(""));
    filter.SetServiceToken("Se-cret9");
    struct Case {
        const char* offered;
        bool admitted;
    };
    // Besides the letter case, the rows try a wrong last character, one too few, one too many and
    // null.
    for (const Case& c : {Case{"Se-cret9", true}, Case{"sE-CRET9", true}, Case{"Se-cret8", false},
                          Case{"Se-cret", false}, Case{"Se-cret99", false}, Case{nullptr, false}})
        EXPECT_EQ(filter.Admits(c.offered), c.admitted) << (c.offered ? c.offered : "null");
    EXPECT_TRUE(filter.Matches("/GetToken"));
    EXPECT_FALSE(filter.Matches("/gettoken/"));
}

} // namespace
