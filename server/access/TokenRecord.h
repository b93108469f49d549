#pragma once
// One playback token: 16 random letters and digits, its lifetime from the creation time, its use
// limit and the application it is for, and its wire record (big-endian, no padding).
#include <cstddef>
#include <cstdint>

#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWNodeList.h"

namespace NW {
class NWOutputStream;
}

class TokenRecord : public NW::NWNodeList::Node, public NW::NWPooled<TokenRecord, 64> {
public:
    static constexpr size_t kTokenLength = 16;
    static constexpr size_t kMaxApplication = 259;
    // The wire record carries the application's length in one byte.
    static constexpr size_t kMaxWireApplication = 255;
    static constexpr uint32_t kWireHeaderSize = 25;

    TokenRecord() = default;
    // Copies creation time, duration, limit, the token and at most 259 application bytes.
    void CopyFrom(const TokenRecord& other);
    void SetApplication(const char* application);
    // The token, the duration, the limit, the application's length and its bytes; the bytes
    // written (25 plus the application's length).
    uint32_t Write(NW::NWOutputStream& out) const;

    char m_token[kTokenLength + 1] = {};
    uint32_t m_creationTime = 0;  // seconds since 1970
    uint32_t m_duration = 0;      // seconds
    int32_t m_limit = -1;         // -1: no limit
    char m_application[kMaxApplication + 1] = {};
};
