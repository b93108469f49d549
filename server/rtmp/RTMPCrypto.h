#pragma once
// Diffie-Hellman, HMAC-SHA256 and RC4 steps of the RTMP handshake; the IRD handshake uses them too.
#include <cstdint>

struct bignum_st;
struct rc4_key_st;

namespace NW {
class NWBuffer;
class NWMutex;
} // namespace NW

namespace RTMP {

// Diffie-Hellman on the 1024-bit MODP group of RFC 2409 (group 2), generator 2.
struct DHContext {
    bignum_st* p = nullptr;
    bignum_st* g = nullptr;
    bignum_st* privateKey = nullptr;
    bignum_st* publicKey = nullptr;
    int privateKeyBits = 1024;
};

using RC4Schedule = rc4_key_st;

constexpr uint32_t kDHKeyLength = 128;
constexpr uint32_t kDigestLength = 32;
constexpr uint32_t kHandshakeBlockSize = 1536;

DHContext* DHInit1024(int privateKeyBits);
void DHFree(DHContext* context);
// 1 when 2 <= y <= p - 2, else 0 (with a warning).
int IsValidPublicKey(const bignum_st* y, const bignum_st* p);
// 0 only when generation itself fails.
int DHGenerateKey(DHContext* context);
// Public key big-endian, right-aligned with leading zeros; 0 without a key or when it does not fit.
int DHGetPublicKey(DHContext* context, uint8_t* buffer, uint32_t length);
// Shared secret as big-endian bytes without leading zeros; its length, -1 on any failure.
int DHComputeSecret(DHContext* context, const uint8_t* peerKey, uint32_t length, uint8_t* out);

void HMACSHA256(const uint8_t* data, uint32_t length, const uint8_t* key, uint32_t keyLength, uint8_t* out);
// HMAC over the 1504 bytes of a handshake block without the 32 digest bytes at position.
void HandshakeDigest(uint32_t position, const uint8_t* block, const uint8_t* key, uint32_t keyLength,
                     uint8_t* out);
bool HandshakeVerifyDigest(uint32_t position, const uint8_t* block, const uint8_t* key, uint32_t keyLength);
// The digest that closes an answer block (S2, C2): HMAC over its bytes 0 to 1503, keyed with
// HMAC(key, the peer's 32 digest bytes).
void HandshakeResponseDigest(const uint8_t* block, const uint8_t* key, uint32_t keyLength, const uint8_t* peerDigest,
                             uint8_t* out);
// The outgoing schedule from the peer's public key, the incoming one from our own.
void HandshakeRC4Keys(const uint8_t* secret, const uint8_t* peerKey, const uint8_t* ownKey,
                      RC4Schedule* incoming, RC4Schedule* outgoing);
RC4Schedule* RC4Create();
void RC4Free(RC4Schedule* schedule);
void RC4Apply(RC4Schedule* schedule, uint8_t* bytes, uint32_t length);
// In place on every unread byte of the buffer under the lock; the read position stays.
void RC4ApplyUnread(RC4Schedule* schedule, NW::NWBuffer& buffer, NW::NWMutex& lock);

// A local block's key pair (the context is made on first use) written at the first scheme's key
// position; 0, or 6 after an error line naming where.
int HandshakeWritePublicKey(DHContext*& context, uint8_t* block, uint32_t& keyPosition, const char* where);
// The digest of a peer block in the first scheme, else the second, with that scheme's key position.
bool HandshakeFindDigest(const uint8_t* block, const uint8_t* key, uint32_t keyLength, uint32_t& digestPosition,
                         uint32_t& keyPosition);

// Digest and key positions of the two block schemes.
uint32_t HandshakeDigestOffset1(const uint8_t* block);
uint32_t HandshakeDigestOffset2(const uint8_t* block);
uint32_t HandshakeDHOffset1(const uint8_t* block);
uint32_t HandshakeDHOffset2(const uint8_t* block);

} // namespace RTMP
