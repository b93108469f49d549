#pragma once
// The two keys of the IRD handshake, shared by every IRD endpoint of one installation: the server
// key signs S1 and S2, the edge key C1 and C2. Each is a text part followed by a 32-byte tail. The
// process holds one setting, read from the preference keys IrdServerKey and IrdEdgeKey at start;
// until then, or where a key is missing or wrong, the built-in key of its role stands.
#include <cstdint>

namespace IRD {

struct IRDKeys {
    static constexpr uint32_t kServerTextLength = 39;
    static constexpr uint32_t kServerKeyLength = 71;
    static constexpr uint32_t kEdgeTextLength = 37;
    static constexpr uint32_t kEdgeKeyLength = 69;
    static constexpr const char* kServerKeyName = "IrdServerKey";
    static constexpr const char* kEdgeKeyName = "IrdEdgeKey";

    uint8_t server[kServerKeyLength];
    uint8_t edge[kEdgeKeyLength];
    bool serverIsDefault = true;
    bool edgeIsDefault = true;

    // The built-in keys.
    static IRDKeys Defaults();
    // A copy of the process's setting.
    static IRDKeys Current();
    static void SetCurrent(const IRDKeys& keys);
    // Sets the process's keys from the hexadecimal preference texts. An empty text keeps the
    // built-in key; a text of the wrong length or with other characters than hexadecimal digits
    // logs an error and keeps it too.
    static void Configure(const char* serverHex, const char* edgeHex);
    // A warning for each key that is still the built-in one, naming the preference to set.
    static void WarnIfDefault(const char* endpoint);
};

} // namespace IRD
