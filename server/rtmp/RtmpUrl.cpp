/*
 * Holds what a connect request says about its target, filled either by splitting a URL or by
 * reading the client's AMF object. It also makes and checks a keyed proof carried in swfUrl: a
 * random nonce followed by hex digits, with a CRC of the whole in secureId. The proof covers app
 * and tcUrl, so both must have their final text before MakeSecureProof or CheckSecureId is called.
 * Texts are cut to fixed capacities as they are stored.
 */
#include "RtmpUrl.h"

#include <strings.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "AMFScalars.h"
#include "AMFString.h"
#include "AMFTable.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWRandom.h"
#include "RTMPCrypto.h"

#include <openssl/crypto.h>

using namespace AMFUtils;

namespace RTMP {

namespace {

constexpr size_t kNpos = std::string::npos;

std::string Cut(const std::string& text, uint32_t capacity)
{
    // The capacity counts a terminator, so at most capacity - 1 characters remain: with 5, "abcd"
    // stays and "abcde" becomes "abcd".
    return text.size() < capacity ? text : text.substr(0, capacity - 1);
}

bool EndsWith(const std::string& text, const char* tail)
{
    size_t n = std::char_traits<char>::length(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

const std::string* StringOf(const AMFTable& table, const char* key)
{
    const AMFVar* value = table.Find(key);
    return value != nullptr && value->TypeId() == kAMFString ? &static_cast<const AMFString*>(value)->Text() : nullptr;
}

bool NumberOf(const AMFTable& table, const char* key, int32_t& out)
{
    const AMFVar* value = table.Find(key);
    if (value == nullptr || value->TypeId() != kAMFNumber) return false;
    double number = static_cast<const AMFNumber*>(value)->Value();
    // The range is tested before the cast because converting a double that does not fit is
    // undefined. 3191.9 gives 3191; NaN and 4294967296 give 0 and still count as present. A
    // missing or non-number value leaves out unchanged.
    out = std::isfinite(number) && std::fabs(number) < 2147483648.0 ? static_cast<int32_t>(number) : 0;
    return true;
}

} // namespace

// No default "swfUrl" text: an outgoing connect makes its own and an accepted one reads the
// client's, and a check value of a random text no peer knows would admit nothing. A thousand
// random characters per connection would only cost memory and time.
RtmpUrl::RtmpUrl() = default;

uint16_t RtmpUrl::CheckValue(const char* bytes, uint32_t length)
{
    // CRC-16/CCITT-FALSE, a byte at a time: every connection checks a long random URL.
    static const std::array<uint16_t, 256> kTable = [] {
        std::array<uint16_t, 256> table{};
        for (uint32_t byte = 0; byte < 256; ++byte) {
            auto crc = static_cast<uint16_t>(byte << 8);
            // Each entry is the remainder after shifting one byte through eight steps. Byte 1
            // starts as 0x0100, reaches 0x8000 after seven shifts and ends as 0x1021.
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
            table[byte] = crc;
        }
        return table;
    }();
    uint16_t crc = 0xFFFF;
    for (uint32_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ static_cast<uint8_t>(bytes[i])) & 0xFF]);
    return crc;
}

std::string RtmpUrl::ProofOf(const std::string& nonce, const std::string& token) const
{
    // Lengths in front of the fields, so that no two field splits give the same bytes.
    std::string data;
    // App "a" with tcUrl "bc" adds "1:a2:bc", while "ab" with "c" adds "2:ab1:c".
    for (const std::string* field : {&nonce, &app, &tcUrl}) {
        data += std::to_string(field->size());
        data += ':';
        data += *field;
    }
    uint8_t digest[kDigestLength];
    HMACSHA256(reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(data.size()),
               reinterpret_cast<const uint8_t*>(token.data()), static_cast<uint32_t>(token.size()), digest);
    static const char kHex[] = "0123456789abcdef";
    std::string proof;
    // Every digest byte gives two hex digits, so kProofLength must be even and at most 64, twice
    // the digest's size.
    for (size_t i = 0; i < kProofLength / 2; ++i) {
        proof += kHex[digest[i] >> 4];
        proof += kHex[digest[i] & 15];
    }
    return proof;
}

void RtmpUrl::MakeSecureProof(const std::string& token)
{
    char nonce[kNonceLength];
    NW::nw_make_random_id(nonce, sizeof nonce);
    std::string text(nonce, sizeof nonce);
    swfUrl = text + ProofOf(text, token);
    secureId = CheckValue(swfUrl.data(), static_cast<uint32_t>(swfUrl.size()));
}

bool RtmpUrl::CheckSecureId(const std::string& token) const
{
    // The exact length is settled first, so the cut and the fixed-length comparison below stay
    // inside swfUrl. The flags tell a received field from one that merely holds its default.
    if (token.empty() || !receivedSwfUrl || !receivedSecureId || swfUrl.size() != kNonceLength + kProofLength)
        return false;
    std::string nonce = swfUrl.substr(0, kNonceLength);
    std::string expected = ProofOf(nonce, token);
    // The comparison takes the same time wherever the bytes differ. The CRC needs no token, so it
    // only adds to the proof and cannot replace it.
    bool proven = CRYPTO_memcmp(expected.data(), swfUrl.data() + kNonceLength, kProofLength) == 0;
    return proven && secureId == CheckValue(swfUrl.data(), static_cast<uint32_t>(swfUrl.size()));
}

const char* RtmpUrl::GetQueryArg(const char* name, int exact) const
{
    // The first match wins. Null means either no such name or a name without '='; "a=" gives an
    // empty string. The pointer lasts only while queryArgs is unchanged.
    for (const QueryArgPairS& pair : queryArgs) {
        bool same = exact != 0 ? pair.first == name : strcasecmp(pair.first.c_str(), name) == 0;
        if (same) return pair.second ? pair.second->c_str() : nullptr;
    }
    return nullptr;
}

// "live?a=1&b" leaves app as "live" and adds a with "1" and b without a value. Only the first '='
// splits a piece, so "x=y=z" gives x the value "y=z".
void RtmpUrl::SplitAppQuery()
{
    size_t q = app.find('?');
    if (q == kNpos) return;
    std::string rest = app.substr(q + 1);
    app.resize(q);
    size_t start = 0;
    for (;;) {
        size_t end = rest.find('&', start);
        std::string piece = rest.substr(start, end == kNpos ? kNpos : end - start);
        size_t eq = piece.find('=');
        if (eq == kNpos) queryArgs.emplace_back(piece, std::nullopt);
        else queryArgs.emplace_back(piece.substr(0, eq), piece.substr(eq + 1));
        if (end == kNpos) break;
        start = end + 1;
    }
}

bool RtmpUrl::ReadConnectObject(const AMFVar* object)
{
    // The cast turns a null object into a null table, so the type is read only from a real one.
    // Fields that are missing or of another type keep their values.
    const AMFTable* table = dynamic_cast<const AMFTable*>(object);
    if (table == nullptr || (object->TypeId() != kAMFObject && object->TypeId() != kAMFTypedObject &&
                             object->TypeId() != kAMFEcmaArray))
        return false;
    if (const std::string* text = StringOf(*table, "app")) {
        app = Cut(*text, kAppCapacity);
        SplitAppQuery();
    }
    if (const std::string* text = StringOf(*table, "pyrelVer")) pyrelVer = Cut(*text, kVersionCapacity);
    if (const std::string* text = StringOf(*table, "swfUrl")) {
        swfUrl = Cut(*text, kUrlCapacity);
        receivedSwfUrl = true;
    }
    if (const std::string* text = StringOf(*table, "tcUrl")) tcUrl = Cut(*text, kUrlCapacity);
    if (const std::string* text = StringOf(*table, "pageUrl")) pageUrl = Cut(*text, kUrlCapacity);
    if (const AMFVar* value = table->Find("fpad"); value != nullptr && value->TypeId() == kAMFBool)
        fpad = static_cast<const AMFBool*>(value)->m_value;
    NumberOf(*table, "capabilities", capabilities);
    NumberOf(*table, "audioCodecs", audioCodecs);
    NumberOf(*table, "videoCodecs", videoCodecs);
    NumberOf(*table, "videoFunction", videoFunction);
    NumberOf(*table, "objectEncoding", objectEncoding);
    if (int32_t id = 0; NumberOf(*table, "secureId", id)) {
        // Only the low 16 bits are kept, so 65541 becomes 5.
        secureId = static_cast<uint16_t>(id);
        receivedSecureId = true;
    }
    return true;
}

bool RtmpUrl::ParseUrl(const char* url)
{
    std::string text(url);
    tcUrl = Cut(text, kUrlCapacity);
    protocol = kRtmp;
    size_t sep = text.find("://");
    if (sep == kNpos) return false;
    std::string scheme = text.substr(0, sep);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme == "rtmpt") protocol = kRtmpt;
    else if (scheme == "rtmps") protocol = kRtmps;
    else if (scheme == "rtmpe") protocol = kRtmpe;
    else if (scheme == "rtmfp") protocol = kRtmfp;
    else if (scheme == "rtmpte") protocol = kRtmpte;

    std::string rest = text.substr(sep + 3);
    if (rest.empty()) return false;
    size_t len = rest.size();
    size_t slash = rest.find('/');
    // Without a slash the end lies one past the text, hence the later comparisons with len. A
    // colon at or beyond hostEnd belongs to the path, as in "h/live/mp4:a", and does not start a
    // port.
    size_t hostEnd = slash != kNpos ? slash : len + 1;
    if (size_t q = rest.find('?'); q != kNpos && q < hostEnd) hostEnd = q;
    size_t colon = rest.find(':');
    size_t hostLength = colon != kNpos && colon < hostEnd ? colon : hostEnd;
    if (hostEnd >= 256) {
        NW::nw_log_warning(__FILE__, __LINE__, "RtmpUrl::ParseUrl", "Hostname exceeds 255 characters!");
    } else {
        host = rest.substr(0, hostLength);
    }
    if (hostLength < hostEnd && hostLength < len && rest[hostLength] == ':') {
        std::string portText = rest.substr(hostLength + 1, std::min(hostEnd, len) - hostLength - 1);
        if (portText.size() >= 6) {
            NW::nw_log_warning(__FILE__, __LINE__, "RtmpUrl::ParseUrl", "Port number is longer than 5 characters!");
        } else {
            long value = std::strtol(portText.c_str(), nullptr, 10);
            // An empty port, 0 and numbers such as 70000 fall back to the default, while a text of
            // six or more characters leaves port unchanged.
            port = value == 0 || value > 65535 ? kDefaultPort : static_cast<uint16_t>(value);
        }
    }
    size_t pathStart = std::min(hostEnd, len);
    if (pathStart < len) ++pathStart;
    std::string path = rest.substr(pathStart);
    size_t r = path.size();
    size_t s1 = path.find('/');
    size_t q = path.find('?');
    size_t s2 = s1 != kNpos ? path.find('/', s1 + 1) : kNpos;
    std::string streamText;
    // With a stream list, app keeps the whole path including its query, and ParseStreamName picks
    // the list out of the part from '?' on.
    if (q != kNpos && path.find("slist=") != kNpos) {
        app = Cut(path, kAppCapacity);
        streamText = path.substr(q);
    } else if (path.rfind("ondemand/", 0) == 0) {
        // Everything after the prefix is the stream, so "ondemand/a/b.mp4" gives "a/b.mp4"; the
        // general rule below would put "a" into app.
        app = "ondemand";
        streamText = path.substr(9);
    } else {
        // App takes up to two path parts: "live/cam" splits into "live" and "cam", "live/room/cam"
        // into "live/room" and "cam". A lone "live" is all app, and the stream text is empty.
        size_t end = s2 != kNpos ? s2 : std::min(s1 == kNpos ? r : s1, r);
        app = Cut(path.substr(0, end), kAppCapacity);
        streamText = end < r ? path.substr(end + 1) : std::string();
    }
    // The result is ignored: a URL without a stream is still valid and leaves stream as it was.
    ParseStreamName(streamText);
    return true;
}

bool RtmpUrl::ParseStreamName(const std::string& text)
{
    if (text.empty()) return false;
    std::string name = text;
    bool whole = true;
    if (text[0] == '?' && text.find("slist=") != kNpos) {
        size_t start = text.find("slist=") + 6;
        size_t end = text.find('&', start);
        name = text.substr(start, end == kNpos ? kNpos : end - start);
        whole = end == kNpos;
    }
    // Extensions count only if the name closes the text. "?slist=a.mp4&x=1" therefore gives plain
    // "a.mp4", without a prefix.
    bool endsText = whole || EndsWith(text, name.c_str());
    bool mp4 = false;
    bool mp3 = false;
    if (endsText && (EndsWith(name, ".f4v") || EndsWith(name, ".mp4"))) {
        mp4 = true;
    } else if (endsText && name == text && EndsWith(name, ".flv")) {
        name.resize(name.size() - 4);
    } else if (endsText && EndsWith(name, ".mp3")) {
        name.resize(name.size() - 4);
        mp3 = true;
    }
    // An MP4 name keeps its extension and an MP3 name has lost it: "a.mp4" becomes "mp4:a.mp4",
    // "a.mp3" becomes "mp3:a". A prefix already there is not doubled.
    if (mp4 && name.rfind("mp4:", 0) != 0) name = "mp4:" + name;
    else if (mp3 && name.rfind("mp3:", 0) != 0) name = "mp3:" + name;
    stream = Cut(name, kUrlCapacity);
    return true;
}

} // namespace RTMP
