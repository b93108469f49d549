/*
 * Turns the bytes at the front of a receive buffer into a request and builds the text of the
 * answer. Parse copies what has arrived, FindHeadEnd looks for the empty line, ParseHead splits
 * the request line and headers, and ReadTarget takes the path and query apart; the bytes are
 * consumed only when all of that succeeds. Until the head is complete, m_searched carries the
 * search position from one call to the next. For the answer, SetStatus comes first, then the
 * status line, the headers and EndHeaders, which append to m_response in call order.
 */
#include "HTTPMsg.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "NWMP/NWTime.h"

#include "HTTPVocabulary.h"

using namespace NW;

namespace HTTP {

namespace {

// The length is checked first because the text is a slice that need not end in a zero byte.
bool StartsWith(const char* text, const char* end, const char* prefix, bool ignoreCase)
{
    size_t n = std::strlen(prefix);
    if (static_cast<size_t>(end - text) < n) return false;
    return ignoreCase ? strncasecmp(text, prefix, n) == 0 : std::memcmp(text, prefix, n) == 0;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%" and two hexadecimal digits give the byte; a "%" without two digits is dropped with the
// one digit that may follow it; "+" is a space. False when the path would hold a zero byte,
// sent raw or encoded.
bool DecodePath(const std::string& raw, std::string& out)
{
    out.clear();
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\0') {
            return false;
        } else if (c == '+') {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else {
            int high = i + 1 < raw.size() ? HexValue(raw[i + 1]) : -1;
            int low = i + 2 < raw.size() ? HexValue(raw[i + 2]) : -1;
            if (high >= 0 && low >= 0) {
                char byte = static_cast<char>(high * 16 + low);
                if (byte == '\0') return false;
                out += byte;
                // The decoded byte is not read again, so a path is decoded exactly once: "%2541"
                // gives "%41", not "A".
                i += 2;
            } else if (high >= 0) {
                // Skips the lone digit: "%4x" leaves "x", while "%zz" loses only the "%" and
                // leaves "zz".
                ++i;
            }
        }
    }
    return true;
}

const char* FindValue(const std::vector<QueryArgPairS>& pairs, const char* name)
{
    // The first pair of that name decides, even when it has no value and a later one has. The
    // pointer belongs to the pair's string, so it is good only until the next Parse clears the
    // list.
    for (const QueryArgPairS& pair : pairs)
        if (strcasecmp(pair.name.c_str(), name) == 0) return pair.hasValue ? pair.value.c_str() : nullptr;
    return nullptr;
}

// Returns end when there is no break, so callers can use the result as the line's end either way.
const char* FindBreak(const char* from, const char* end, uint32_t breakLength)
{
    const char* pattern = breakLength == 2 ? "\r\n" : "\n";
    const char* found = std::search(from, end, pattern, pattern + breakLength);
    return found;
}

std::string Trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// True for empty text as well; GetRange relies on this for open ranges such as "500-" and checks
// separately that not both sides are empty.
bool AllDigits(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

} // namespace

HTTPMsg::HTTPMsg() = default;

// Leaves m_searched alone, because Parse calls this on each attempt and a partial head must keep
// its search position. The response buffer and the addresses stay too.
void HTTPMsg::ResetRequest()
{
    m_method = kNone;
    m_path.clear();
    m_version.clear();
    m_query.clear();
    m_headers.clear();
    m_flags = 0;
    m_status = 0;
    m_phrase.clear();
    m_contentType = "text/plain";
}

uint32_t HTTPMsg::FindHeadEnd(const char* text, uint32_t length, uint32_t& breakLength)
{
    // Resume a little before the end of what was searched: a terminator may straddle receives.
    const char* from = text + (m_searched > 3 ? m_searched - 3 : 0);
    // With 100 bytes already searched, the search restarts at 97, so a "\r\n\r" in bytes 97 to 99
    // is still completed by a "\n" that arrives next. This holds only while the same bytes stay at
    // the front of the buffer between calls.
    const char* end = text + length;
    static const char kCrLf[] = "\r\n\r\n";
    static const char kLf[] = "\n\n";
    const char* found = std::search(from, end, kCrLf, kCrLf + 4);
    if (found != end) {
        breakLength = 2;
        return static_cast<uint32_t>(found - text) + 4;
    }
    found = std::search(from, end, kLf, kLf + 2);
    if (found != end) {
        breakLength = 1;
        return static_cast<uint32_t>(found - text) + 2;
    }
    m_searched = length;
    return 0;
}

int HTTPMsg::Parse(NWBuffer& in)
{
    ResetRequest();
    char text[kMaxHead];
    // Peek leaves the bytes in the buffer, so an incomplete head is read again from its start on
    // the next call.
    uint32_t length = in.Peek(text, std::min<uint32_t>(in.GetReadable(), kMaxHead));
    uint32_t breakLength = 0;
    uint32_t headLength = FindHeadEnd(text, length, breakLength);
    // A full kMaxHead bytes without an end can never become a head that fits, so waiting for more
    // would be pointless.
    if (headLength == 0) return length >= kMaxHead ? kHeadTooLarge : kMoreNeeded;
    // The end was found, so the next head's search has to start from its own first byte.
    m_searched = 0;
    int result = ParseHead(text, headLength, breakLength);
    if (result == kParsed) in.Skip(headLength);
    return result;
}

// Expects text that ends with its final empty line. That guarantees a break for the scans below to
// stop at, so reading *targetEnd stays inside the head.
int HTTPMsg::ParseHead(const char* text, uint32_t headLength, uint32_t breakLength)
{
    const char* end = text + headLength;
    const char* p = text;
    if (StartsWith(p, end, "GET ", false)) {
        m_method = kGet;
        p += 4;
    } else if (StartsWith(p, end, "POST ", false)) {
        m_method = kPost;
        p += 5;
    } else {
        return kMalformed;
    }
    const char* targetEnd = p;
    while (targetEnd < end && *targetEnd != ' ' && *targetEnd != '\r' && *targetEnd != '\n') ++targetEnd;
    // Measured from the start of the line, method included, and tested before the target is copied
    // and decoded; the second test below covers the version too.
    if (targetEnd - text > static_cast<ptrdiff_t>(kMaxRequestLine)) return kLineTooLong;
    int result = ReadTarget(p, targetEnd);
    if (result != kParsed) return result;
    // A request line without a version stops at its line break instead of a space and is refused
    // here.
    if (*targetEnd != ' ') return kMalformed;

    const char* lineEnd = FindBreak(targetEnd, end, breakLength);
    if (lineEnd - text > static_cast<ptrdiff_t>(kMaxRequestLine)) return kLineTooLong;
    m_version.assign(targetEnd + 1, lineEnd);
    if (m_version.compare(0, 8, "HTTP/1.0") != 0 && m_version.compare(0, 8, "HTTP/1.1") != 0) return kMalformed;

    // Header lines up to the final empty line.
    const char* headersEnd = end - breakLength;
    // headersEnd leaves out the final empty line, which would otherwise count as a header without
    // a colon. In "GET /a HTTP/1.1\r\n\r\n" the head has 19 bytes, the line ends at 15, and p
    // starts at 17, which is headersEnd, so no header is read.
    for (p = lineEnd + breakLength; p < headersEnd;) {
        const char* next = FindBreak(p, end, breakLength);
        // The separator is a colon and a space: "Host: a" is accepted, "Host:a" ends the parse
        // with kBadHeaderLine. Later colons stay in the value.
        const char* colon = std::search(p, next, ": ", ": " + 2);
        if (colon == next) return kBadHeaderLine;
        QueryArgPairS header;
        header.name.assign(p, colon);
        header.value.assign(colon + 2, next);
        header.hasValue = true;
        // Only the exact value "close", in any case, sets the flag; a list that contains it does
        // not.
        if (strcasecmp(header.name.c_str(), "Connection") == 0 && strcasecmp(header.value.c_str(), "close") == 0)
            m_flags |= kCloseRequested;
        if (strcasecmp(header.name.c_str(), "Host") == 0) m_flags |= kHasHost;
        m_headers.push_back(std::move(header));
        p = next + breakLength;
    }
    // HTTP/1.1 requires a Host header; an HTTP/1.0 request may come without one.
    if (m_version == "HTTP/1.1" && (m_flags & kHasHost) == 0) return kMalformed;
    return kParsed;
}

int HTTPMsg::ReadTarget(const char* begin, const char* end)
{
    std::string target(begin, end);
    if (StartsWith(begin, end, "http:/", true) || StartsWith(begin, end, "https:/", true)) {
        // scheme "//" host [":" port] then the path; a host without a path has the path "/".
        size_t slash = target.find('/');
        if (slash + 1 >= target.size() || target[slash + 1] != '/') return kMalformed;
        size_t host = slash + 2;
        size_t pathStart = target.find_first_of("/?", host);
        if (pathStart == host || host >= target.size()) return kMalformed;
        if (pathStart == std::string::npos) target = "/";
        else if (target[pathStart] == '?') target.replace(0, pathStart, 1, '/');
        else target.erase(0, pathStart);
    }
    // Only paths below the root: the file streamer appends the path to its folders.
    if (target.empty() || target[0] != '/') return kMalformed;

    // The query is cut off before the path is decoded, so an encoded "?" stays in the path:
    // "/a%3Fb?x=1&&y" gives the path "/a?b", x with the value "1" and y without a value. Names and
    // values are stored as sent, undecoded.
    size_t question = target.find('?');
    if (question != std::string::npos) {
        size_t pos = question + 1;
        while (pos <= target.size()) {
            size_t amp = target.find('&', pos);
            if (amp == std::string::npos) amp = target.size();
            // Empty pieces, as from "&&" or a trailing "&", add no pair.
            if (amp > pos) {
                std::string pair = target.substr(pos, amp - pos);
                QueryArgPairS arg;
                // Splits at the first "=", so "a=b=c" has the value "b=c".
                size_t equals = pair.find('=');
                if (equals == std::string::npos) {
                    arg.name = pair;
                } else {
                    arg.name = pair.substr(0, equals);
                    arg.value = pair.substr(equals + 1);
                    arg.hasValue = true;
                }
                m_query.push_back(std::move(arg));
            }
            pos = amp + 1;
        }
        target.resize(question);
    }
    // The OEM code page is UTF-8 here: the decoded bytes are the path.
    return DecodePath(target, m_path) ? kParsed : kMalformed;
}

const char* HTTPMsg::GetQueryArg(const char* name) const { return FindValue(m_query, name); }

const char* HTTPMsg::GetHeader(const char* name) const { return FindValue(m_headers, name); }

int64_t HTTPMsg::ReadNumber(const char* text)
{
    // A missing header therefore reads as 0, the same as a header that says 0.
    if (text == nullptr) return 0;
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    int64_t value = 0;
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // The limit is tested before multiplying. At 922337203685477580 a following 7 still fits and
    // gives exactly the maximum, while an 8 saturates; further digits then keep it there.
    for (; *text >= '0' && *text <= '9'; ++text) {
        int digit = *text - '0';
        // Saturates instead of wrapping: a huge number stays huge.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    // The magnitude never exceeds the maximum, so negating it cannot overflow.
    return negative ? -value : value;
}

int64_t HTTPMsg::GetContentLength() const { return ReadNumber(GetHeader("Content-Length")); }

// "bytes=0-499,600-700" gives first 0 and last 499, "bytes=500-" gives 500 and -1, and
// "bytes=-500" gives 0 and 500 with suffix set. The unit before "=" is not compared, and neither
// is first with last; the caller has the file size and must do that.
HTTPRange HTTPMsg::GetRange() const
{
    HTTPRange range;
    const char* header = GetHeader("Range");
    if (header == nullptr) return range;
    std::string text(header);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    size_t equals = text.find('=');
    if (equals == std::string::npos) return range;
    // Set before the digits are checked, so a caller can tell a bad range from no range at all.
    range.present = true;
    // Only the first range of a list counts.
    text = text.substr(equals + 1, 127);
    text.resize(std::min(text.find(','), text.size()));
    size_t dash = text.find('-');
    std::string before = Trimmed(text.substr(0, dash));
    std::string after = dash == std::string::npos ? std::string() : Trimmed(text.substr(dash + 1));
    range.malformed = dash == std::string::npos || !AllDigits(before) || !AllDigits(after) ||
                      (before.empty() && after.empty());
    if (range.malformed) return range;
    range.first = ReadNumber(before.c_str());
    if (!after.empty()) {
        range.last = ReadNumber(after.c_str());
        range.suffix = before.empty();
    }
    return range;
}

// Takes an index into the status tables, not the number itself. It puts the content type back to
// text/plain, so SetContentType has to come after it.
void HTTPMsg::SetStatus(uint32_t kind, bool withPhrase)
{
    m_status = StatusNumber(kind);
    m_phrase = withPhrase ? StatusPhrase(kind) : "";
    m_contentType = "text/plain";
    m_response.Reset(1);
}

void HTTPMsg::SetNotFound() { SetStatus(kStatusNotFound, true); }

void HTTPMsg::WriteLine(const char* format, ...)
{
    char line[kMaxLine];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the length the whole text would have had, so 1024 or more means it was
    // cut. Then 1023 bytes go out, with the line break in the last two, at 1021 and 1022.
    if (static_cast<uint32_t>(n) >= sizeof line) {
        // A cut line still ends as a line.
        n = sizeof line - 1;
        line[n - 2] = '\r';
        line[n - 1] = '\n';
    }
    m_response.Write(line, static_cast<uint32_t>(n));
}

void HTTPMsg::WriteStatusLine() { WriteLine("%s %03u %s\r\n", m_responseVersion.c_str(), m_status, m_phrase.c_str()); }

void HTTPMsg::WriteHeader(const char* name, const char* value)
{
    if (value == nullptr) WriteLine("%s\r\n", name);
    else WriteLine("%s: %s\r\n", name, value);
}

void HTTPMsg::WriteNumberHeader(const char* name, int64_t value)
{
    // The cast makes the argument match %lld where int64_t is a plain long.
    WriteLine("%s: %lld\r\n", name, static_cast<long long>(value));
}

void HTTPMsg::WriteDateHeader(const char* name, int64_t unixSeconds)
{
    char date[64];
    nw_time_format_http(unixSeconds, date, sizeof date);
    WriteHeader(name, date);
}

// Writes the empty line that ends the head; a header written after it would land in the body.
void HTTPMsg::EndHeaders() { m_response.Write("\r\n", 2); }

} // namespace HTTP
