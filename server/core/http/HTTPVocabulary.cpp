/*
 * Maps a status kind, a small index, to its number and its phrase. The numbers have a table of
 * their own, while the phrases lie inside one long vocabulary of methods, header names and status
 * texts and are reached by an offset. Both lookups pass the kind through Checked first, so they
 * agree on every input.
 */
#include "HTTPVocabulary.h"

using NW::NWStrPtrLen;

namespace HTTP {

namespace {

// The phrases follow the methods, the header names and the single " ," entry, which is the extra
// 1. An entry added before them without its count changing would shift every phrase.
constexpr uint32_t kPhraseBase = kMethodCount + kHeaderNameCount + 1;

// Must run in the same order as the phrases below: position 20 holds 404 here and "Not Found"
// there. The order is not purely numeric, since 431 stands last in both.
const uint32_t kStatusNumbers[kStatusKindCount] = {
    100, 101, 200, 201, 202, 203, 204, 205, 206, 300, 301, 302, 303, 304, 305, 307, 400, 401, 402, 403,
    404, 405, 406, 407, 408, 409, 410, 411, 412, 413, 414, 415, 416, 417, 500, 501, 502, 503, 504, 505, 431,
};

const NWStrPtrLen kVocabulary[kVocabularySize] = {
    "GET", "HEAD", "POST", "OPTIONS", "PUT", "DELETE", "TRACE", "CONNECT",
    "Connection", "Date", "Authorization", "If-Modified-Since", "Server", "WWW-Authenticate", "Expires",
    "Last-Modified", "Cache-Control", "Pragma", "Trailer", "Transfer-Encoding", "Upgrade", "Via", "Warning",
    "Accept", "Accept-Charset", "Accept-Encoding", "Accept-Language", "Expect", "From", "Host", "If-Match",
    "If-None-Match", "If-Range", "If-Unmodified-Since", "Max-Forwards", "Proxy-Authorization", "Range",
    "Referer", "TE", "User-Agent", "Accept-Ranges", "Age", "ETag", "Location", "Proxy-Authenticate",
    "Retry-After", "Vary", "Allow", "Content-Encoding", "Content-Language", "Content-Length",
    "Content-Location", "Content-MD5", "Content-Range", "Content-Type", "X-SessionCookie", "X-Server-IP-Address",
    " ,",
    "Continue", "Switching Protocols", "OK", "Created", "Accepted", "Non Authoritative Information", "No Content",
    "Reset Content", "Partial Content", "Multiple Choices", "Moved Permanently", "Found", "See Other",
    "Not Modified", "Use Proxy", "Temporary Redirect", "Bad Request", "Unauthorized", "Payment Required",
    "Forbidden", "Not Found", "Method Not Allowed", "Not Acceptable", "Proxy Authentication Required",
    "Request Time-out", "Conflict", "Gone", "Length Required", "Precondition Failed", "Request Entity Too Large",
    "Request-URI Too Large", "Unsupported Media Type", "Request Range Not Satisfiable", "Expectation Failed",
    "Internal Server Error", "Not Implemented", "Bad Gateway", "Service Unavailable", "Gateway Timeout",
    "HTTP Version not supported", "Request Header Fields Too Large",
    "100", "101", "200", "201", "202", "203", "204", "205", "206", "300", "301", "302", "303", "304", "305", "307",
    "400", "401", "402", "403", "404", "405", "406", "407", "408", "409", "410", "411", "412", "413", "414", "415",
    "416", "417", "500", "501", "502", "503", "504", "505", "431",
    "HTTP/0.9", "HTTP/1.0",
};

// An unknown kind becomes the internal error, so it yields 500 with its matching phrase instead of
// reading past the tables.
uint32_t Checked(uint32_t kind) { return kind < kStatusKindCount ? kind : static_cast<uint32_t>(kStatusInternalError); }

} // namespace

const NWStrPtrLen* Vocabulary() { return kVocabulary; }

uint32_t StatusNumber(uint32_t kind) { return kStatusNumbers[Checked(kind)]; }

// Callers read the result up to its zero byte, so the entries have to be whole string literals.
const char* StatusPhrase(uint32_t kind) { return kVocabulary[kPhraseBase + Checked(kind)].GetPtr(); }

} // namespace HTTP
