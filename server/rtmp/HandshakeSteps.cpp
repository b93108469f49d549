/*
 * Holds the block, digest and cipher steps that the handshake classes combine. A local block is
 * built and the peer's block verified; then HandshakeDeriveCipher turns the two public keys into a
 * pair of RC4 schedules, which HandshakeCipher owns once installed. Functions that can fail return
 * HandshakeSession results, and the caller's null arguments select the unsigned or unencrypted
 * forms.
 */
#include "HandshakeSteps.h"

#include <cstring>

#include <openssl/crypto.h>

#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWMutex.h"
#include "NWMP/NWRandom.h"

#include "ClientLogRate.h"

using namespace NW;

namespace RTMP {

namespace {

// The part of an answer block that lies before its closing digest.
constexpr uint32_t kSignedLength = kHandshakeBlockSize - kDigestLength;

// Enciphers a block of zeros and discards it, only to advance the schedule by one block's length.
void SkipKeystream(RC4Schedule* schedule)
{
    uint8_t scratch[kHandshakeBlockSize] = {};
    RC4Apply(schedule, scratch, sizeof scratch);
}

} // namespace

int HandshakeMakeLocalBlock(uint8_t* block, const uint8_t* version, DHContext** dh, uint32_t& dhPosition,
                            const uint8_t* key, uint32_t keyLength, uint32_t& digestPosition, const char* where)
{
    std::memset(block, 0, 8);
    if (version != nullptr) std::memcpy(block + 4, version, 4);
    // The random fill comes first because the public key and the digest overwrite parts of it.
    nw_make_random_bytes(block + 8, kHandshakeBlockSize - 8);
    if (dh != nullptr) {
        int result = HandshakeWritePublicKey(*dh, block, dhPosition, where);
        if (result != HandshakeSession::kOk) return result;
    }
    if (key != nullptr) {
        // The digest goes in last: its position is worked out from bytes of the block, and it must
        // cover the public key already in place.
        digestPosition = HandshakeDigestOffset1(block);
        HandshakeDigest(digestPosition, block, key, keyLength, block + digestPosition);
    }
    return HandshakeSession::kOk;
}

void HandshakeMakeAnswer(uint8_t* block, const uint8_t* version, const uint8_t* key, uint32_t keyLength,
                         const uint8_t* peerDigest)
{
    uint32_t randomFrom = 0;
    if (version != nullptr) {
        std::memset(block, 0, 4);
        std::memcpy(block + 4, version, 4);
        randomFrom = 8;
    }
    nw_make_random_bytes(block + randomFrom, kHandshakeBlockSize - randomFrom);
    HandshakeResponseDigest(block, key, keyLength, peerDigest, block + kSignedLength);
}

int HandshakeVerifyPeer(const uint8_t* block, const uint8_t* key, uint32_t keyLength, uint32_t& digestPosition,
                        uint32_t& keyPosition, ClientLogRate& rate, const char* where)
{
    if (HandshakeFindDigest(block, key, keyLength, digestPosition, keyPosition)) return HandshakeSession::kOk;
    if (rate.Admit()) nw_log_error(__FILE__, __LINE__, where, "VerifyDigest error!");
    return HandshakeSession::kDigestNotVerified;
}

int HandshakeDeriveCipher(DHContext* dh, const uint8_t* peerKey, const uint8_t* ownKey, RC4Schedule*& incoming,
                          RC4Schedule*& outgoing)
{
    uint8_t secret[kDHKeyLength] = {};
    // Fails before either schedule is created, so the caller has nothing to free.
    if (DHComputeSecret(dh, peerKey, kDHKeyLength, secret) < 0) return HandshakeSession::kDiffieHellmanFailed;
    incoming = RC4Create();
    outgoing = RC4Create();
    HandshakeRC4Keys(secret, peerKey, ownKey, incoming, outgoing);
    // A plain memset just before the return could be optimised away; OPENSSL_cleanse is not.
    OPENSSL_cleanse(secret, sizeof secret);
    SkipKeystream(incoming);
    SkipKeystream(outgoing);
    return HandshakeSession::kOk;
}

void HandshakeSession::ReleaseCrypto()
{
    DHFree(m_dh);
    // Cleared so that the destructor does not free the pair again after an explicit call.
    m_dh = nullptr;
    m_cipher.Release();
}

void HandshakeCipher::Install(RC4Schedule* incoming, RC4Schedule* outgoing)
{
    // Frees the old pair first, so the schedules passed in must not be the ones already held.
    Release();
    m_incoming = incoming;
    m_outgoing = outgoing;
}

void HandshakeCipher::Release()
{
    RC4Free(m_incoming);
    RC4Free(m_outgoing);
    m_incoming = nullptr;
    m_outgoing = nullptr;
}

void HandshakeCipher::Apply(RC4Schedule* schedule, NWBuffer& buffer)
{
    if (schedule != nullptr) RC4ApplyUnread(schedule, buffer, m_lock);
}

void HandshakeCipher::Apply(RC4Schedule* schedule, uint8_t* bytes, uint32_t length)
{
    // Tested before locking, so unencrypted connections never wait for the shared lock.
    if (schedule == nullptr) return;
    NWMutexLock lock(m_lock);
    RC4Apply(schedule, bytes, length);
}

} // namespace RTMP
