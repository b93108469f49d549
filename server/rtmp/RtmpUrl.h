#pragma once
// The connect information of one RTMP connection: the fields of a client's "connect" command
// object and the parts of an RTMP URL, with the query arguments of the application text.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace AMFUtils {
class AMFVar;
}

namespace RTMP {

class RtmpUrl {
public:
    enum Protocol : int32_t { kUnset = -1, kRtmp = 0, kRtmpt = 1, kRtmps = 2, kRtmpe = 3, kRtmpte = 4, kRtmfp = 5 };
    // Field capacities, terminator included.
    static constexpr uint32_t kAppCapacity = 260;
    static constexpr uint32_t kVersionCapacity = 32;
    static constexpr uint32_t kUrlCapacity = 1024;
    static constexpr uint32_t kHostCapacity = 260;
    static constexpr uint16_t kDefaultPort = 1935;

    using QueryArgPairS = std::pair<std::string, std::optional<std::string>>;

    // Empty "swfUrl" and "secureId" 0 until a connect object is read or a proof made.
    RtmpUrl();

    bool ParseUrl(const char* url);
    // From the command object of "connect"; false when it is absent or no AMF object.
    bool ReadConnectObject(const AMFUtils::AMFVar* object);
    // Null when absent or without a value; exact 0 compares names without regard to case.
    const char* GetQueryArg(const char* name, int exact) const;
    static uint16_t CheckValue(const char* bytes, uint32_t length);
    // The proof that admits an edge pull without a media token: "swfUrl" becomes 32 random letters
    // and digits followed by 32 hexadecimal digits of an HMAC-SHA256 (cut to 128 bits), keyed with
    // the LiveSync token, over them, "app" and "tcUrl"; "secureId" is its check value.
    void MakeSecureProof(const std::string& token);
    // True only for such a proof under the token that the connect object itself carried; never
    // with an empty token.
    bool CheckSecureId(const std::string& token) const;

    std::string app;
    std::string pyrelVer = "WIN 10,0,2,54";
    std::string swfUrl;
    std::string tcUrl = "rtmp://127.0.0.1/anyapp";
    bool fpad = false;
    int32_t capabilities = 0;
    int32_t audioCodecs = 0;
    int32_t videoCodecs = 0;
    int32_t videoFunction = 0;
    std::string pageUrl;
    int32_t objectEncoding = 0;
    uint16_t secureId = 0;
    int32_t protocol = kUnset;
    std::string host;
    uint16_t port = kDefaultPort;
    std::string stream;
    std::vector<QueryArgPairS> queryArgs;
    // Whether the connect object read carried "swfUrl" and "secureId".
    bool receivedSwfUrl = false;
    bool receivedSecureId = false;

private:
    static constexpr size_t kNonceLength = 32;
    static constexpr size_t kProofLength = 32;

    void SplitAppQuery();
    // The hexadecimal proof of the nonce for this record's "app" and "tcUrl".
    std::string ProofOf(const std::string& nonce, const std::string& token) const;
    bool ParseStreamName(const std::string& text);
};

} // namespace RTMP
