#pragma once
// The steps that the RTMP handshake and the IRD handshake take alike on their blocks and keys:
// the signed local block, the answer block, the peer's digest, the RC4 session that follows and
// its cipher, and the results they give. Only the keys, versions and rules of each kind differ.
#include <cstdint>

#include "RTMPCrypto.h"

namespace RTMP {

class ClientLogRate;

// Our block (C1 or S1): zero time, the version field (zero when null), random bytes from byte 8,
// the key pair at the first scheme's key position when dh is given (made on first use), and the
// digest at the first scheme's digest position when key is given. kOk, or the key pair's error.
int HandshakeMakeLocalBlock(uint8_t* block, const uint8_t* version, DHContext** dh, uint32_t& dhPosition,
                            const uint8_t* key, uint32_t keyLength, uint32_t& digestPosition, const char* where);
// An answer block (S2 or C2): the version field after four zero bytes (all random when null),
// random bytes, and the response digest to the peer's digest at its end.
void HandshakeMakeAnswer(uint8_t* block, const uint8_t* version, const uint8_t* key, uint32_t keyLength,
                         const uint8_t* peerDigest);
// The peer block's digest in either scheme; without one, "VerifyDigest error!" from where, at the
// kind's rate (peers cause it), and kDigestNotVerified.
int HandshakeVerifyPeer(const uint8_t* block, const uint8_t* key, uint32_t keyLength, uint32_t& digestPosition,
                        uint32_t& keyPosition, ClientLogRate& rate, const char* where);
// Both RC4 schedules of the session from the Diffie-Hellman secret, each past its first 1536
// bytes as both sides skip them; kDiffieHellmanFailed, and no schedule, when the peer's key gives
// no secret.
int HandshakeDeriveCipher(DHContext* dh, const uint8_t* peerKey, const uint8_t* ownKey, RC4Schedule*& incoming,
                          RC4Schedule*& outgoing);

// The RC4 schedules of an encrypted session, both ways, stepped under the lock of the kind's
// connections; nothing is enciphered before they are installed.
class HandshakeCipher {
public:
    explicit HandshakeCipher(NW::NWMutex& lock) : m_lock(lock) {}
    ~HandshakeCipher() { Release(); }
    HandshakeCipher(const HandshakeCipher&) = delete;
    HandshakeCipher& operator=(const HandshakeCipher&) = delete;

    // Takes both schedules, freeing those it held.
    void Install(RC4Schedule* incoming, RC4Schedule* outgoing);
    void Release();
    bool HasKeys() const { return m_incoming != nullptr && m_outgoing != nullptr; }

    // In place on every unread byte, keeping the read position.
    void ApplyOutgoing(NW::NWBuffer& buffer) { Apply(m_outgoing, buffer); }
    void ApplyIncoming(NW::NWBuffer& buffer) { Apply(m_incoming, buffer); }
    void ApplyOutgoing(uint8_t* bytes, uint32_t length) { Apply(m_outgoing, bytes, length); }
    void ApplyIncoming(uint8_t* bytes, uint32_t length) { Apply(m_incoming, bytes, length); }

private:
    void Apply(RC4Schedule* schedule, NW::NWBuffer& buffer);
    void Apply(RC4Schedule* schedule, uint8_t* bytes, uint32_t length);

    NW::NWMutex& m_lock;
    RC4Schedule* m_incoming = nullptr;
    RC4Schedule* m_outgoing = nullptr;
};

// What each kind of handshake is to its connection: its results, its key pair, and the cipher of
// the session that follows it.
class HandshakeSession {
public:
    enum Result : int {
        kOk = 0,
        kUnsupportedVersion = 1,
        kDigestNotVerified = 4,
        kDiffieHellmanFailed = 6,
        kShortBlock = 25,
    };

    // In place on every unread byte, keeping the read position; nothing before the keys exist.
    int EncryptOutgoing(NW::NWBuffer& buffer)
    {
        m_cipher.ApplyOutgoing(buffer);
        return kOk;
    }
    int DecryptIncoming(NW::NWBuffer& buffer)
    {
        m_cipher.ApplyIncoming(buffer);
        return kOk;
    }
    // Frees the key pair and the cipher.
    void ReleaseCrypto();

protected:
    explicit HandshakeSession(NW::NWMutex& lock) : m_cipher(lock) {}
    ~HandshakeSession() { ReleaseCrypto(); }
    HandshakeSession(const HandshakeSession&) = delete;
    HandshakeSession& operator=(const HandshakeSession&) = delete;

    DHContext* m_dh = nullptr;
    HandshakeCipher m_cipher;
};

} // namespace RTMP
