#pragma once
// Handshake state of one RTMP connection: plain, digest-signed and encrypted variants in the
// server role (accepted connections) and the client role (the server's own outgoing connections).
#include <cstdint>
#include <memory>

#include "HandshakeSteps.h"

namespace NW {
class NWBuffer;
}

namespace RTMP {

class Handshake : public HandshakeSession {
public:
    static constexpr uint32_t kBlockSize = kHandshakeBlockSize;

    Handshake();

    // Server role: C0, then C1 (answered with S0 S1 S2 in the same buffer), then C2.
    int ParseC0(NW::NWBuffer& buffer);
    int ServerMakeS1S2(NW::NWBuffer& buffer);
    int VerifyC2(NW::NWBuffer& buffer);

    // Client role: C0 C1, then S0, then S1 S2 (answered with C2 in the same buffer).
    int MakeC0C1(NW::NWBuffer& buffer);
    int ParseS0(NW::NWBuffer& buffer);
    int MakeC2FromS1S2(NW::NWBuffer& buffer);

    // After the handshake, in place on every unread byte; nothing unless encrypted.
    void EncryptBytes(uint8_t* bytes, uint32_t length) { m_cipher.ApplyOutgoing(bytes, length); }
    void DecryptBytes(uint8_t* bytes, uint32_t length) { m_cipher.ApplyIncoming(bytes, length); }

    // The client role asks for the encrypted variant (C0 = 6).
    void SetEncrypted(bool encrypted) { m_encrypted = encrypted; }
    bool IsEncrypted() const { return m_encrypted != 0; }
    bool IsSigned() const { return m_signed != 0; }
    uint8_t GetVersion() const { return static_cast<uint8_t>(m_version); }
    // Null once the handshake is over.
    const uint8_t* GetLocalBlock() const { return m_local.get(); }

    // The published digest keys of this handshake; the partial keys are their first 36 and 30 bytes.
    static const uint8_t kServerKey[68];
    static const uint8_t kPlayerKey[62];
    static constexpr uint32_t kServerPartialKeyLength = 36;
    static constexpr uint32_t kPlayerPartialKeyLength = 30;

private:
    int MakeSignature(bool serverSide);
    int VerifySignature(const uint8_t* block, uint32_t& digestPosition, uint32_t& keyPosition, bool playerKey);
    int GetKey(const uint8_t* peerKey, RC4Schedule*& incoming, RC4Schedule*& outgoing);
    // Our own block (S1 or C1), made on first use: a connection keeps it only while it shakes hands.
    uint8_t* Local();

    int32_t m_version = 3;
    uint8_t m_encrypted = 0;
    uint8_t m_signed = 1;
    std::unique_ptr<uint8_t[]> m_local;
    uint32_t m_dhPosition = 0;
    uint32_t m_digestPosition = 0;
};

} // namespace RTMP
