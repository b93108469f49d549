/*
 * Carries out the key agreement, digests and stream cipher of a handshake on 1536-byte blocks. A
 * side writes its public key into its block before making the digest, because the digest covers
 * the key. The peer's block is searched for a digest under two layouts, and the one that matches
 * tells where the peer's key lies. The shared secret and both public keys then give two RC4
 * schedules, which change bytes in place and move on with every byte.
 */
#include "RTMPCrypto.h"

// RC4 has only the low-level interface outside the legacy provider.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/bn.h>
#include <openssl/hmac.h>
#include <openssl/rc4.h>

#include <cstring>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWMutex.h"

using namespace NW;

namespace RTMP {

namespace {

const char kModp1024[] =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";

uint32_t SumOf(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) + bytes[1] + bytes[2] + bytes[3];
}

} // namespace

DHContext* DHInit1024(int privateKeyBits)
{
    DHContext* context = new DHContext;
    context->privateKeyBits = privateKeyBits;
    context->g = BN_new();
    // BN_hex2bn allocates p, which is still null here. DHFree accepts a half-built context, since
    // the BN free calls take null.
    if (BN_hex2bn(&context->p, kModp1024) == 0 || context->g == nullptr || !BN_set_word(context->g, 2)) {
        DHFree(context);
        return nullptr;
    }
    return context;
}

void DHFree(DHContext* context)
{
    if (context == nullptr)
        return;
    BN_free(context->p);
    BN_free(context->g);
    BN_clear_free(context->privateKey);
    BN_free(context->publicKey);
    delete context;
}

// One number serves as both bounds, first 1 and then p-1. A key of 0, 1 or p-1 would leave only 0,
// 1 or p-1 as shared secret, whatever the private key. A failed allocation also gives 0.
int IsValidPublicKey(const bignum_st* y, const bignum_st* p)
{
    BIGNUM* bound = BN_new();
    int valid = 0;
    if (bound != nullptr && BN_set_word(bound, 1)) {
        if (BN_cmp(y, bound) <= 0) {
            nw_log_warning(__FILE__, __LINE__, "RTMP::IsValidPublicKey", "DH public key must be at least 2");
        } else if (BN_copy(bound, p) && BN_sub_word(bound, 1) && BN_cmp(y, bound) >= 0) {
            nw_log_warning(__FILE__, __LINE__, "RTMP::IsValidPublicKey", "DH public key must be at most p-2");
        } else {
            valid = 1;
        }
    }
    BN_free(bound);
    return valid;
}

int DHGenerateKey(DHContext* context)
{
    BN_CTX* bn = BN_CTX_new();
    if (bn == nullptr)
        return 0;
    int ok = 0;
    // Another round comes only when the pair was computed but its public key is out of range: a
    // private key of 0, for one, gives public key 1. Each round first frees the previous pair.
    for (;;) {
        BN_clear_free(context->privateKey);
        BN_free(context->publicKey);
        context->privateKey = BN_secure_new();
        context->publicKey = BN_new();
        if (context->privateKey == nullptr || context->publicKey == nullptr ||
            !BN_rand(context->privateKey, context->privateKeyBits, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) ||
            !BN_mod_exp(context->publicKey, context->g, context->privateKey, context->p, bn))
            break;
        if (IsValidPublicKey(context->publicKey, context->p)) {
            ok = 1;
            break;
        }
    }
    BN_CTX_free(bn);
    return ok;
}

int DHGetPublicKey(DHContext* context, uint8_t* buffer, uint32_t length)
{
    if (context == nullptr || context->publicKey == nullptr)
        return 0;
    return BN_bn2binpad(context->publicKey, buffer, static_cast<int>(length)) < 0 ? 0 : 1;
}

int DHComputeSecret(DHContext* context, const uint8_t* peerKey, uint32_t length, uint8_t* out)
{
    if (context == nullptr || context->privateKey == nullptr)
        return -1;
    BIGNUM* y = BN_bin2bn(peerKey, static_cast<int>(length), nullptr);
    BIGNUM* secret = BN_new();
    BN_CTX* bn = BN_CTX_new();
    int result = -1;
    // The peer's key is checked before the private key is applied to it. The buffer needs room for
    // 128 bytes, the size of p, even when the returned length is smaller.
    if (y != nullptr && secret != nullptr && bn != nullptr && IsValidPublicKey(y, context->p) &&
        BN_mod_exp(secret, y, context->privateKey, context->p, bn))
        result = BN_bn2bin(secret, out);
    BN_free(y);
    BN_clear_free(secret);
    BN_CTX_free(bn);
    return result;
}

void HMACSHA256(const uint8_t* data, uint32_t length, const uint8_t* key, uint32_t keyLength, uint8_t* out)
{
    unsigned int outLength = kDigestLength;
    HMAC(EVP_sha256(), key, static_cast<int>(keyLength), data, length, out, &outLength);
}

void HandshakeDigest(uint32_t position, const uint8_t* block, const uint8_t* key, uint32_t keyLength,
                     uint8_t* out)
{
    // Leaving out the digest's own bytes lets it be stored in the block it covers. With position
    // 304, bytes 0 to 303 are joined to the 1200 bytes from 336 on. The position must not exceed
    // 1504.
    uint8_t message[kHandshakeBlockSize - kDigestLength];
    std::memcpy(message, block, position);
    std::memcpy(message + position, block + position + kDigestLength,
                kHandshakeBlockSize - position - kDigestLength);
    HMACSHA256(message, sizeof message, key, keyLength, out);
}

bool HandshakeVerifyDigest(uint32_t position, const uint8_t* block, const uint8_t* key, uint32_t keyLength)
{
    uint8_t digest[kDigestLength];
    HandshakeDigest(position, block, key, keyLength, digest);
    return std::memcmp(digest, block + position, kDigestLength) == 0;
}

void HandshakeResponseDigest(const uint8_t* block, const uint8_t* key, uint32_t keyLength, const uint8_t* peerDigest,
                             uint8_t* out)
{
    uint8_t responseKey[kDigestLength];
    HMACSHA256(peerDigest, kDigestLength, key, keyLength, responseKey);
    HMACSHA256(block, kHandshakeBlockSize - kDigestLength, responseKey, kDigestLength, out);
}

// The peer's own key is our peerKey, so our outgoing schedule equals its incoming one. Only the
// first 16 of the 32 digest bytes become an RC4 key. The secret is read at its full 128 bytes.
void HandshakeRC4Keys(const uint8_t* secret, const uint8_t* peerKey, const uint8_t* ownKey,
                      RC4Schedule* incoming, RC4Schedule* outgoing)
{
    uint8_t digest[kDigestLength];
    HMACSHA256(peerKey, kDHKeyLength, secret, kDHKeyLength, digest);
    RC4_set_key(outgoing, 16, digest);
    HMACSHA256(ownKey, kDHKeyLength, secret, kDHKeyLength, digest);
    RC4_set_key(incoming, 16, digest);
}

RC4Schedule* RC4Create()
{
    return new RC4_KEY{};
}

void RC4Free(RC4Schedule* schedule)
{
    delete schedule;
}

void RC4Apply(RC4Schedule* schedule, uint8_t* bytes, uint32_t length)
{
    RC4(schedule, length, bytes, bytes);
}

void RC4ApplyUnread(RC4Schedule* schedule, NWBuffer& buffer, NWMutex& lock)
{
    uint32_t start = buffer.GetReadPos();
    uint32_t n = 0;
    {
        NWMutexLock hold(lock);
        // Reading moves the read position on until nothing is unread, so afterwards it is set back
        // by rewinding and skipping to start.
        while (uint8_t* bytes = buffer.ReadPtr(NWBuffer::kBlockSize, n))
            RC4(schedule, n, bytes, bytes);
    }
    buffer.Rewind();
    buffer.Skip(start);
}

int HandshakeWritePublicKey(DHContext*& context, uint8_t* block, uint32_t& keyPosition, const char* where)
{
    if (context == nullptr && (context = DHInit1024(1024)) == nullptr) {
        nw_log_error(__FILE__, __LINE__, where, "%s: Couldn't initialize Diffie-Hellmann!", where);
        return 6;
    }
    // The position depends on bytes 1532 to 1535, so the block must be filled before this call.
    // The key ends by byte 1531 and cannot change them.
    keyPosition = HandshakeDHOffset2(block);
    if (!DHGenerateKey(context)) {
        nw_log_error(__FILE__, __LINE__, where, "%s: Couldn't generate Diffie-Hellmann public key!", where);
        return 6;
    }
    if (!DHGetPublicKey(context, block + keyPosition, kDHKeyLength)) {
        nw_log_error(__FILE__, __LINE__, where, "%s: Couldn't write public key!", where);
        return 6;
    }
    return 0;
}

bool HandshakeFindDigest(const uint8_t* block, const uint8_t* key, uint32_t keyLength, uint32_t& digestPosition,
                         uint32_t& keyPosition)
{
    digestPosition = HandshakeDigestOffset1(block);
    if (HandshakeVerifyDigest(digestPosition, block, key, keyLength)) {
        keyPosition = HandshakeDHOffset2(block);
        return true;
    }
    // If this layout fails too, digestPosition keeps its candidate and keyPosition stays as it
    // was.
    digestPosition = HandshakeDigestOffset2(block);
    if (HandshakeVerifyDigest(digestPosition, block, key, keyLength)) {
        keyPosition = HandshakeDHOffset1(block);
        return true;
    }
    return false;
}

uint32_t HandshakeDigestOffset1(const uint8_t* block)
{
    // Gives 12 to 739, so the digest ends by byte 771, before this layout's key area. Four bytes
    // of 255 sum to 1020, and 1020 % 728 + 12 is 304.
    return SumOf(block + 8) % 728 + 12;
}

uint32_t HandshakeDigestOffset2(const uint8_t* block)
{
    return SumOf(block + 772) % 728 + 776;
}

uint32_t HandshakeDHOffset1(const uint8_t* block)
{
    // Gives 8 to 639, so the 128 key bytes end by 767, just before the bytes summed here.
    return SumOf(block + 768) % 632 + 8;
}

uint32_t HandshakeDHOffset2(const uint8_t* block)
{
    return SumOf(block + 1532) % 632 + 772;
}

} // namespace RTMP
