#pragma once
// The request and response of one HTTP connection, reused for each request: the parsed request
// head (method, decoded path, version, query and header pairs, flags) and the response text that
// the status line and header writers append to.
#include <cstdint>
#include <string>
#include <vector>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWSockAddr.h"

namespace HTTP {

// One query argument or header; a query argument written without "=" has no value.
struct QueryArgPairS {
    std::string name;
    std::string value;
    bool hasValue = false;
};

// A "Range" header's first range. A suffix range ("bytes=-500") keeps first 0 and the count in
// last; last -1 is an open end.
struct HTTPRange {
    bool present = false;
    int64_t first = 0;
    int64_t last = -1;
    bool suffix = false;
    // Not a range of digits ("0--1", "-1-5", "abc"): not satisfiable.
    bool malformed = false;
};

class HTTPMsg {
public:
    enum Method : uint32_t { kNone = 0, kGet = 1, kPost = 2 };
    enum ParseResult : int {
        kParsed = 0,
        kMoreNeeded = 23,
        kMalformed = 41,
        kLineTooLong = 1,
        kBadHeaderLine = 34,
        kHeadTooLarge = 42,
    };
    enum Flags : uint32_t { kCloseRequested = 1, kHasHost = 2 };
    // The request line's limit, and the whole head's: a head must fit one receive block.
    static constexpr uint32_t kMaxRequestLine = 1023;
    static constexpr uint32_t kMaxHead = NW::NWBuffer::kBlockSize;
    // Header and status lines are formatted in a buffer of this size; a longer one is cut.
    static constexpr uint32_t kMaxLine = 1024;

    HTTPMsg();

    // Parses the head at the buffer's read position and consumes it; bytes after the head stay
    // as body bytes. Never looks past what the buffer holds.
    int Parse(NW::NWBuffer& in);

    uint32_t GetMethod() const { return m_method; }
    const std::string& GetPath() const { return m_path; }
    const std::string& GetVersion() const { return m_version; }
    uint32_t GetFlags() const { return m_flags; }
    const std::vector<QueryArgPairS>& GetQueryPairs() const { return m_query; }
    const std::vector<QueryArgPairS>& GetHeaderPairs() const { return m_headers; }
    // The first pair's value under the name, ignoring case; null when absent or without value.
    const char* GetQueryArg(const char* name) const;
    const char* GetHeader(const char* name) const;
    int64_t GetContentLength() const;
    HTTPRange GetRange() const;

    NW::NWSockAddr& RemoteAddress() { return m_remote; }
    const NW::NWSockAddr& GetRemoteAddress() const { return m_remote; }
    NW::NWSockAddr& LocalAddress() { return m_local; }

    // Response side. The status is 0 until a filter sets one.
    void SetStatus(uint32_t kind, bool withPhrase);
    void SetNotFound();
    uint32_t GetStatus() const { return m_status; }
    void SetContentType(const char* type) { m_contentType = type; }
    const std::string& GetContentType() const { return m_contentType; }
    void WriteStatusLine();
    // A null value writes the name as a whole line ("Connection: close").
    void WriteHeader(const char* name, const char* value);
    void WriteNumberHeader(const char* name, int64_t value);
    // The time (seconds since 1970) as an HTTP date.
    void WriteDateHeader(const char* name, int64_t unixSeconds);
    void EndHeaders();
    NW::NWBuffer& Response() { return m_response; }

    // Reads a decimal number as Content-Length is read: leading spaces and a sign, up to the
    // first other character.
    static int64_t ReadNumber(const char* text);

private:
    void ResetRequest();
    // Finds the head's end in what has arrived: the head's length with the final empty line, or
    // 0 when it is not complete yet.
    uint32_t FindHeadEnd(const char* text, uint32_t length, uint32_t& breakLength);
    int ParseHead(const char* text, uint32_t headLength, uint32_t breakLength);
    int ReadTarget(const char* begin, const char* end);
    void WriteLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

    uint32_t m_method = kNone;
    std::string m_path;
    std::string m_version;
    std::vector<QueryArgPairS> m_query;
    std::vector<QueryArgPairS> m_headers;
    uint32_t m_flags = 0;
    // Where the search for the head's end resumes after a partial head.
    uint32_t m_searched = 0;

    std::string m_responseVersion = "HTTP/1.1";
    uint32_t m_status = 0;
    std::string m_phrase;
    std::string m_contentType = "text/plain";
    NW::NWBuffer m_response;
    NW::NWSockAddr m_remote{};
    NW::NWSockAddr m_local{};
};

} // namespace HTTP
