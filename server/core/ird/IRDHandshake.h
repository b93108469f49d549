#pragma once
// Handshake state of one IRD connection: three 1536-byte block exchanges signed with the
// installation's IRD keys, a Diffie-Hellman exchange, and RC4 on every later byte both ways.
// Unlike RTMP, IRD has no plain variant: a block without a signature is refused by either role.
#include <cstdint>

#include "HandshakeSteps.h"

#include "IRDKeys.h"

namespace NW {
class NWBuffer;
}

namespace IRD {

class Handshake : public RTMP::HandshakeSession {
public:
    static constexpr uint32_t kBlockSize = RTMP::kHandshakeBlockSize;
    static constexpr uint8_t kVersion = 6;

    // The keys are those of the process unless a caller brings its own.
    Handshake();
    explicit Handshake(const IRDKeys& keys);

    // Client role: C0 C1 (replacing the buffer's contents), then S0, then S1 S2 (answered with C2).
    int MakeC0C1(NW::NWBuffer& buffer);
    int ParseS0(NW::NWBuffer& buffer);
    int MakeC2FromS1S2(NW::NWBuffer& buffer);
    // Server role: C0, then C1 (answered with S0 S1 S2 in the same buffer), then C2.
    int ParseC0(NW::NWBuffer& buffer);
    int MakeS0S1S2(NW::NWBuffer& buffer);
    int VerifyC2(NW::NWBuffer& buffer);

    // The session's keys exist: the key exchange is done.
    bool HasKeys() const { return m_cipher.HasKeys(); }

private:
    int MakeSignature(bool serverSide);
    // The digest of a peer block in either scheme, with the key position of that scheme.
    int VerifySignature(const uint8_t* block, uint32_t& digestPosition, uint32_t& keyPosition, bool edgeKey);
    int DeriveKeys(const uint8_t* peerKey);

    IRDKeys m_keys;
    uint8_t m_version = kVersion;
    bool m_signed = true;
    uint8_t m_local[kBlockSize] = {};
    uint32_t m_dhPosition = 0;
    uint32_t m_digestPosition = 0;
};

} // namespace IRD
