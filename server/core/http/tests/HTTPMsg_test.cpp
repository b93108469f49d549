// The request-head parser and the response writers, on heads fed whole, split and byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HTTPMsg.h"
#include "HTTPVocabulary.h"

using HTTP::HTTPMsg;

namespace {

// Parses the text in a single call, with a buffer of its own, so bytes left over from one call
// never reach the next. The message belongs to the caller and keeps its state between calls.
int ParseText(HTTPMsg& message, const std::string& text)
{
    NW::NWBuffer buffer;
    buffer.Write(text.data(), static_cast<uint32_t>(text.size()));
    return message.Parse(buffer);
}

std::string ResponseText(HTTPMsg& message)
{
    // The text is sized first because Peek copies into memory that must already be there.
    NW::NWBuffer& response = message.Response();
    std::string text(response.GetReadable(), '\0');
    response.Peek(text.data(), static_cast<uint32_t>(text.size()));
    return text;
}

struct ParseCase {
    const char* name;
    // A std::string rather than a char pointer, because the case with a raw zero byte needs its
    // length given: its 23 bytes would otherwise end after "GET /a".
    std::string head;
    int result;
    // Null where the head is not accepted; the path is then not looked at.
    const char* path;
};

// The results are spelled as numbers: 0 is a parsed head, 23 one that still lacks its end, 41 a
// refused request line or a missing Host in HTTP/1.1, and 34 a bad header line.
TEST(HTTPMsgTest, ParsesOrRefusesHeads)
{
    // A percent sign without two hex digits is no error: the sign goes, with a single digit after
    // it if there is one, so "/a%4zb" gives "/azb" and "/a%zz" gives "/azz". Dot segments are
    // decoded but not resolved, so whoever uses the path can meet "/../". A zero byte is refused
    // both raw and encoded.
    const std::vector<ParseCase> cases = {
        {"query", "GET /a.ts?x=1&y HTTP/1.1\r\nHost: h\r\n\r\n", 0, "/a.ts"},
        {"percent and plus", "GET /a%20b+c HTTP/1.0\r\n\r\n", 0, "/a b c"},
        {"1.1 without Host", "GET /a%20b+c HTTP/1.1\r\n\r\n", 41, nullptr},
        {"absolute without path", "GET http://host:8080 HTTP/1.0\r\n\r\n", 0, "/"},
        {"absolute with path", "GET https://host/x/y.ts?q=1 HTTP/1.0\r\n\r\n", 0, "/x/y.ts"},
        {"absolute query only", "GET http://host?q=1 HTTP/1.0\r\n\r\n", 0, "/"},
        {"absolute without //", "GET http:/host/a HTTP/1.0\r\n\r\n", 41, nullptr},
        {"absolute without host", "GET http:///a HTTP/1.0\r\n\r\n", 41, nullptr},
        {"line feeds only", "GET /lf.ts HTTP/1.0\nUser-Agent: x\n\n", 0, "/lf.ts"},
        {"POST", "POST /admin HTTP/1.0\r\n\r\n", 0, "/admin"},
        {"PUT", "PUT /a HTTP/1.0\r\n\r\n", 41, nullptr},
        {"lower-case method", "get /a HTTP/1.0\r\n\r\n", 41, nullptr},
        {"other version", "GET /a HTTP/2.0\r\n\r\n", 41, nullptr},
        {"no version", "GET /a\r\n\r\n", 41, nullptr},
        {"header without colon", "GET /a HTTP/1.0\r\nBroken\r\n\r\n", 34, nullptr},
        {"header colon without space", "GET /a HTTP/1.0\r\nHost:h\r\n\r\n", 34, nullptr},
        {"incomplete", "GET /a HTTP/1.0\r\nHost: h\r\n", 23, nullptr},
        {"relative target", "GET a.ts HTTP/1.0\r\n\r\n", 41, nullptr},
        {"zero byte", "GET /a%00.ts HTTP/1.0\r\n\r\n", 41, nullptr},
        {"raw zero byte", std::string("GET /a\0.ts HTTP/1.0\r\n\r\n", 23), 41, nullptr},
        {"percent with one digit", "GET /a%4zb HTTP/1.0\r\n\r\n", 0, "/azb"},
        {"percent without digits", "GET /a%zz HTTP/1.0\r\n\r\n", 0, "/azz"},
        {"percent at end", "GET /a% HTTP/1.0\r\n\r\n", 0, "/a"},
        {"dot segments decoded", "GET /%2e%2e/x.ts HTTP/1.0\r\n\r\n", 0, "/../x.ts"},
    };
    for (const ParseCase& c : cases) {
        // A new message for each case, so that no result depends on the row before it.
        HTTPMsg message;
        EXPECT_EQ(ParseText(message, c.head), c.result) << c.name;
        if (c.path != nullptr) {
            EXPECT_EQ(message.GetPath(), c.path) << c.name;
        }
    }
}

// Of the five pieces between the ampersands the empty one makes no pair, which leaves four. Values
// stay undecoded, unlike the path, and names are found in either case. GetQueryArg gives null both
// for a name without "=" and for a missing one; only hasValue in the pair list tells them apart,
// while "z=" gives an empty text.
TEST(HTTPMsgTest, QueryPairsKeepOrderAndRawText)
{
    HTTPMsg message;
    ASSERT_EQ(ParseText(message, "GET /a.ts?x=1&y&Token=a%20b&&z= HTTP/1.1\r\nHost: h\r\n\r\n"), 0);
    const auto& pairs = message.GetQueryPairs();
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_EQ(pairs[0].name, "x");
    EXPECT_EQ(pairs[0].value, "1");
    EXPECT_EQ(pairs[1].name, "y");
    EXPECT_FALSE(pairs[1].hasValue);
    EXPECT_STREQ(message.GetQueryArg("TOKEN"), "a%20b");
    EXPECT_EQ(message.GetQueryArg("y"), nullptr);
    EXPECT_STREQ(message.GetQueryArg("z"), "");
    EXPECT_EQ(message.GetQueryArg("missing"), nullptr);
    EXPECT_STREQ(message.GetHeader("host"), "h");
}

// The limit counts the line without its line break. With 5 bytes of prefix and 9 of suffix, 1009
// letters make 1023 bytes and pass; one more gives result 1, as does a line far over the limit.
TEST(HTTPMsgTest, RequestLineLimitIs1023Bytes)
{
    for (size_t length : {1023u, 1024u}) {
        const std::string prefix = "GET /", suffix = " HTTP/1.0";
        std::string line = prefix + std::string(length - prefix.size() - suffix.size(), 'a') + suffix;
        ASSERT_EQ(line.size(), length);
        HTTPMsg message;
        EXPECT_EQ(ParseText(message, line + "\r\n\r\n"), length == 1023 ? 0 : 1) << length;
    }
    HTTPMsg message;
    EXPECT_EQ(ParseText(message, "GET /" + std::string(2000, 'a') + " HTTP/1.0\r\n\r\n"), 1);
}

TEST(HTTPMsgTest, HeadMustFitOneReceiveBlock)
{
    std::string start = "GET /a HTTP/1.0\r\nX-Fill: ";
    // The 4 bytes taken off are the closing "\r\n\r\n", so the whole head is exactly kMaxHead
    // bytes, the largest that still parses.
    std::string fits = start + std::string(HTTPMsg::kMaxHead - start.size() - 4, 'f') + "\r\n\r\n";
    ASSERT_EQ(fits.size(), HTTPMsg::kMaxHead);
    HTTPMsg message;
    EXPECT_EQ(ParseText(message, fits), 0);
    // One message serves all three calls, so neither a parsed head nor a refused one may affect
    // the next. Without an end, a head past kMaxHead is refused, while one 75 bytes below it (25
    // of start, kMaxHead - 100 of filling) still waits for more.
    EXPECT_EQ(ParseText(message, start + std::string(HTTPMsg::kMaxHead, 'f')), HTTPMsg::kHeadTooLarge);
    EXPECT_EQ(ParseText(message, start + std::string(HTTPMsg::kMaxHead - 100, 'f')), 23);
}

TEST(HTTPMsgTest, SplitHeadParsesOnceCompleteAndLeavesTheBody)
{
    for (const std::string breakText : {"\r\n", "\n"}) {
        std::string head = "POST /admin?method=stats HTTP/1.1" + breakText + "Host: h" + breakText +
                           "Content-Length: 10" + breakText + "Connection: Close" + breakText + breakText;
        HTTPMsg message;
        NW::NWBuffer buffer;
        // Stops one byte short of the end, so each prefix of the head must ask for more. The last
        // byte then comes together with the body, which shows that Parse takes the head and leaves
        // the 10 bytes behind it in the buffer.
        for (size_t i = 0; i + 1 < head.size(); ++i) {
            buffer.Write(&head[i], 1);
            ASSERT_EQ(message.Parse(buffer), 23) << i;
        }
        buffer.Write(&head.back(), 1);
        buffer.Write("0123456789", 10);
        ASSERT_EQ(message.Parse(buffer), 0);
        EXPECT_EQ(buffer.GetReadable(), 10u);
        EXPECT_EQ(message.GetContentLength(), 10);
        EXPECT_EQ(message.GetMethod(), HTTPMsg::kPost);
        // Compares the whole flag word, so another flag set by this head would fail here too. The
        // value "Close" counts despite its capital.
        EXPECT_EQ(message.GetFlags(), HTTPMsg::kCloseRequested | HTTPMsg::kHasHost);
    }
}

TEST(HTTPMsgTest, RangeForms)
{
    struct RangeCase {
        const char* header;
        bool present;
        // A last of -1 stands for an open end. With suffix set, last is instead the count of bytes
        // wanted from the end, so "bytes=-500" gives 0 and 500.
        int64_t first, last;
        bool suffix;
        // Has a default so that the rows for well-formed ranges can leave it out.
        bool malformed = false;
    };
    // Of several ranges only the first is taken. Text without "bytes=" counts as no range at all,
    // while a bad range after it is present and malformed, with first and last back at 0 and -1.
    const std::vector<RangeCase> cases = {
        {nullptr, false, 0, -1, false},
        {"bytes=100-199", true, 100, 199, false},
        {"bytes=100-", true, 100, -1, false},
        {"bytes=-500", true, 0, 500, true},
        {"bytes=5-9,20-30", true, 5, 9, false},
        {"bytes=0-0", true, 0, 0, false},
        {"BYTES=1-2", true, 1, 2, false},
        {"bytes= 1 - 2 ", true, 1, 2, false},
        {"bytes 1-2", false, 0, -1, false},
        {"bytes=0--1", true, 0, -1, false, true},
        {"bytes=-1-5", true, 0, -1, false, true},
        {"bytes=abc", true, 0, -1, false, true},
        {"bytes=-", true, 0, -1, false, true},
        {"bytes=+1-2", true, 0, -1, false, true},
    };
    for (const RangeCase& c : cases) {
        std::string head = "GET /a.ts HTTP/1.0\r\n";
        if (c.header != nullptr) head += std::string("Range: ") + c.header + "\r\n";
        HTTPMsg message;
        // Even a malformed Range leaves the head parsed; it is GetRange that reports it.
        ASSERT_EQ(ParseText(message, head + "\r\n"), 0);
        HTTP::HTTPRange range = message.GetRange();
        const char* name = c.header ? c.header : "none";
        EXPECT_EQ(range.present, c.present) << name;
        EXPECT_EQ(range.first, c.first) << name;
        EXPECT_EQ(range.last, c.last) << name;
        EXPECT_EQ(range.suffix, c.suffix) << name;
        EXPECT_EQ(range.malformed, c.malformed) << name;
    }
}

// Leading blanks and a sign are accepted, reading stops at the first other character, and no
// digits or a null text give 0. A number too large for 64 bits stops at INT64_MAX instead of
// wrapping.
TEST(HTTPMsgTest, NumbersReadLikeContentLength)
{
    EXPECT_EQ(HTTPMsg::ReadNumber("  +12x"), 12);
    EXPECT_EQ(HTTPMsg::ReadNumber("-5"), -5);
    EXPECT_EQ(HTTPMsg::ReadNumber(""), 0);
    EXPECT_EQ(HTTPMsg::ReadNumber(nullptr), 0);
    EXPECT_EQ(HTTPMsg::ReadNumber("99999999999999999999999"), INT64_MAX);
}

TEST(HTTPMsgTest, WritersFormatLinesAndBoundThem)
{
    HTTPMsg message;
    message.SetStatus(HTTP::kStatusPartialContent, true);
    message.WriteStatusLine();
    // With a null value the name is written as the whole line, without a separator.
    message.WriteHeader("Connection: close", nullptr);
    // A length above 32 bits, to catch a writer that narrows it.
    message.WriteNumberHeader("Content-Length", 5000000000LL);
    message.WriteDateHeader("Date", 0);
    message.EndHeaders();
    EXPECT_EQ(ResponseText(message), "HTTP/1.1 206 Partial Content\r\nConnection: close\r\n"
                                     "Content-Length: 5000000000\r\nDate: Thu, 01 Jan 1970 00:00:00 GMT\r\n\r\n");
    // Setting the 404 also drops the response written so far, so the next line starts from an
    // empty buffer.
    message.SetNotFound();
    EXPECT_EQ(message.GetStatus(), 404u);
    EXPECT_EQ(ResponseText(message), "");
    message.WriteHeader("X-Long", std::string(3000, 'v').c_str());
    std::string line = ResponseText(message);
    // An overlong value is cut, but the line break is kept within the limit; otherwise the next
    // header would run on from this one.
    EXPECT_EQ(line.size(), HTTPMsg::kMaxLine - 1);
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
}

TEST(HTTPMsgTest, StatusKindsGiveNumbersAndPhrases)
{
    EXPECT_EQ(HTTP::StatusNumber(HTTP::kStatusNonAuthoritative), 203u);
    EXPECT_STREQ(HTTP::StatusPhrase(HTTP::kStatusNonAuthoritative), "Non Authoritative Information");
    EXPECT_EQ(HTTP::StatusNumber(HTTP::kStatusRangeNotSatisfiable), 416u);
    EXPECT_STREQ(HTTP::StatusPhrase(39), "HTTP Version not supported");
    EXPECT_EQ(HTTP::StatusNumber(HTTP::kStatusHeaderTooLarge), 431u);
    EXPECT_STREQ(HTTP::StatusPhrase(HTTP::kStatusHeaderTooLarge), "Request Header Fields Too Large");
    // kStatusKindCount is one past the last kind, the first value that falls back to 500.
    EXPECT_EQ(HTTP::StatusNumber(HTTP::kStatusKindCount), 500u);
}

} // namespace
