/*
 * Drives the RTMP handshake from both ends in memory and checks each message byte by byte. A
 * buffer carries one message at a time: a side reads its input from it and leaves its answer in
 * the same place, which the helpers drain and hand to the other side. ServerExchange feeds the
 * server a chosen C0 and C1, while FullExchange lets the real client and server talk up to C2. The
 * tests cover plain, signed and encrypted exchanges, refusals with their log lines, and the
 * Diffie-Hellman functions underneath.
 */
#include "Handshake.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWLogFunctions.h"
#include "RTMPCrypto.h"
#include "support/LogCapture.h"

using namespace RTMP;
using NW::NWBuffer;

namespace {

constexpr uint32_t kBlock = Handshake::kBlockSize;

// Takes everything readable, so an empty result means that the handshake left no answer behind.
std::vector<uint8_t> Drain(NWBuffer& buffer)
{
    std::vector<uint8_t> bytes(buffer.GetReadable());
    buffer.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

void Put(NWBuffer& buffer, const std::vector<uint8_t>& bytes)
{
    // The reset comes before the write so that the next message does not follow leftovers of the
    // previous one.
    buffer.Reset(1);
    buffer.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The values repeat every 256 bytes and wrap at 256: seed 3 gives 3, 10, 17 and, at index 37, 262
// - 256 = 6. Bytes 4 to 7 are nonzero for the seeds used here, so tests that want a plain block
// must clear them.
std::vector<uint8_t> PatternBlock(uint8_t seed)
{
    std::vector<uint8_t> block(kBlock);
    for (uint32_t i = 0; i < kBlock; ++i)
        block[i] = static_cast<uint8_t>(seed + i * 7);
    return block;
}

// A C1 signed with the player key, its digest in the given scheme.
std::vector<uint8_t> SignedC1(int scheme)
{
    std::vector<uint8_t> c1 = PatternBlock(11);
    std::memset(c1.data(), 0, 4);
    // A nonzero version announces a signed block; four zero bytes here would make it a plain one.
    const uint8_t version[4] = {9, 0, 124, 2};
    std::memcpy(c1.data() + 4, version, 4);
    // The digest position is derived from bytes of the block itself, and the digest covers the
    // block's content. Time and version therefore have to be in place before this, and the digest
    // goes in last.
    uint32_t position = scheme == 1 ? HandshakeDigestOffset1(c1.data()) : HandshakeDigestOffset2(c1.data());
    HandshakeDigest(position, c1.data(), Handshake::kPlayerKey, Handshake::kPlayerPartialKeyLength,
                    c1.data() + position);
    return c1;
}

// Server side of one exchange: C0 and C1 in, S0 S1 S2 out.
struct ServerExchange {
    Handshake server;
    NWBuffer buffer;
    int c0Result = -1;
    int s1s2Result = -1;
    std::vector<uint8_t> answer;

    ServerExchange(uint8_t c0, const std::vector<uint8_t>& c1)
    {
        buffer.Write(&c0, 1);
        c0Result = server.ParseC0(buffer);
        if (c0Result != 0)
            return;
        Put(buffer, c1);
        s1s2Result = server.ServerMakeS1S2(buffer);
        answer = Drain(buffer);
    }
    // S0 takes the first byte, then S1 and S2 one block each. Call S1 and S2 only after a
    // successful exchange, since an empty answer has no such ranges.
    std::vector<uint8_t> S1() const { return {answer.begin() + 1, answer.begin() + 1 + kBlock}; }
    std::vector<uint8_t> S2() const { return {answer.begin() + 1 + kBlock, answer.end()}; }
};

// Our client against our server, up to and including C2.
struct FullExchange {
    Handshake client;
    Handshake server;
    NWBuffer buffer;
    std::vector<uint8_t> c1, s1, s2, c2;
    int result = -1;

    explicit FullExchange(bool encrypted)
    {
        // Encryption must be chosen before C0 and C1 are made, because C0 already carries the
        // version that asks for it.
        client.SetEncrypted(encrypted);
        EXPECT_EQ(client.MakeC0C1(buffer), 0);
        std::vector<uint8_t> c0c1 = Drain(buffer);
        c1.assign(c0c1.begin() + 1, c0c1.end());
        buffer.Write(c0c1.data(), 1);
        EXPECT_EQ(server.ParseC0(buffer), 0);
        Put(buffer, c1);
        EXPECT_EQ(server.ServerMakeS1S2(buffer), 0);
        std::vector<uint8_t> answer = Drain(buffer);
        s1.assign(answer.begin() + 1, answer.begin() + 1 + kBlock);
        s2.assign(answer.begin() + 1 + kBlock, answer.end());
        Put(buffer, {answer.begin(), answer.begin() + 1});
        EXPECT_EQ(client.ParseS0(buffer), 0);
        Put(buffer, {answer.begin() + 1, answer.end()});
        result = client.MakeC2FromS1S2(buffer);
        c2 = Drain(buffer);
        Put(buffer, c2);
        // VerifyC2 returns 0 even when a plain C2 does not match, so this alone does not prove the
        // content. Tests that care check the c2 bytes themselves.
        EXPECT_EQ(server.VerifyC2(buffer), 0);
    }
};

// Recomputes the signature in two steps. The peer's digest is hashed with the long key to give a
// response key, and that key signs the block without its last 32 bytes, which must hold the
// result.
bool SignatureOf(const std::vector<uint8_t>& block, const uint8_t* key, uint32_t keyLength,
                 const uint8_t* peerDigest)
{
    uint8_t responseKey[kDigestLength];
    uint8_t expected[kDigestLength];
    HMACSHA256(peerDigest, kDigestLength, key, keyLength, responseKey);
    HMACSHA256(block.data(), kBlock - kDigestLength, responseKey, kDigestLength, expected);
    return std::memcmp(expected, block.data() + kBlock - kDigestLength, kDigestLength) == 0;
}

} // namespace

TEST(HandshakeServer, PlainC1IsAnsweredWithZeroS1AndEchoedC1)
{
    std::vector<uint8_t> c1 = PatternBlock(3);
    // With the version cleared the server treats C1 as plain, and its digest is not looked for.
    std::memset(c1.data() + 4, 0, 4);
    ServerExchange exchange(3, c1);
    ASSERT_EQ(exchange.s1s2Result, 0);
    ASSERT_EQ(exchange.answer.size(), 1 + 2 * kBlock);
    EXPECT_EQ(exchange.answer[0], 3);
    EXPECT_EQ(exchange.S1(), std::vector<uint8_t>(kBlock, 0));
    EXPECT_EQ(exchange.S2(), c1);
    EXPECT_FALSE(exchange.server.IsSigned());
    EXPECT_FALSE(exchange.server.IsEncrypted());
}

TEST(HandshakeServer, PlainC2MismatchOnlyWarns)
{
    std::vector<uint8_t> c1 = PatternBlock(5);
    std::memset(c1.data() + 4, 0, 4);
    ServerExchange exchange(3, c1);
    {
        RTMPTest::LogCapture log;
        // The plain S1 was all zeros, so an all-zero C2 is its correct echo and must not cause a
        // warning. The inner scope ends this log capture before the next one begins.
        Put(exchange.buffer, std::vector<uint8_t>(kBlock, 0));
        EXPECT_EQ(exchange.server.VerifyC2(exchange.buffer), 0);
        EXPECT_FALSE(log.Contains(NW::NW_LOG_WARNING, "client signature does not match!"));
    }
    RTMPTest::LogCapture log;
    std::vector<uint8_t> c2(kBlock, 0);
    // One differing byte is enough for the warning, but the result stays 0 and the connection may
    // go on.
    c2[100] = 1;
    Put(exchange.buffer, c2);
    EXPECT_EQ(exchange.server.VerifyC2(exchange.buffer), 0);
    EXPECT_TRUE(log.Contains(NW::NW_LOG_WARNING, "RTMP::Handshake::VerifyC2: client signature does not match!"));
}

TEST(HandshakeServer, EncryptionRequestWithUnsignedC1IsRefused)
{
    for (uint8_t c0 : {6, 8}) {
        RTMPTest::LogCapture log;
        std::vector<uint8_t> c1 = PatternBlock(9);
        std::memset(c1.data() + 4, 0, 4);
        ServerExchange exchange(c0, c1);
        // C0 alone is acceptable. The refusal can come only with C1, when it turns out to have no
        // digest.
        EXPECT_EQ(exchange.c0Result, 0);
        EXPECT_EQ(exchange.s1s2Result, Handshake::kDigestNotVerified) << int(c0);
        EXPECT_TRUE(exchange.answer.empty());
        EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "needs a signed C1"));
    }
}

TEST(HandshakeServer, C0VersionTable)
{
    struct Case {
        uint8_t c0;
        int result;
        bool encrypted;
    } cases[] = {{3, 0, false}, {6, 0, true}, {8, 0, true}, {9, 1, false}, {0, 1, false}, {4, 1, false}};
    for (const Case& c : cases) {
        RTMPTest::LogCapture log;
        Handshake server;
        NWBuffer buffer;
        buffer.Write(&c.c0, 1);
        EXPECT_EQ(server.ParseC0(buffer), c.result) << int(c.c0);
        EXPECT_EQ(server.IsEncrypted(), c.encrypted) << int(c.c0);
        // Compares both ways: the error must be logged for a refused version and must be absent
        // for an accepted one.
        EXPECT_EQ(log.Contains(NW::NW_LOG_ERROR,
                               "Server doesn't support this RTMP version[" + std::to_string(c.c0) + "]"),
                  c.result != 0);
    }
}

TEST(HandshakeServer, SignedC1InEitherSchemeGetsSchemeOneS1AndSignedS2)
{
    for (int scheme : {1, 2}) {
        std::vector<uint8_t> c1 = SignedC1(scheme);
        ServerExchange exchange(3, c1);
        ASSERT_EQ(exchange.s1s2Result, 0) << scheme;
        EXPECT_EQ(exchange.answer[0], 3);
        std::vector<uint8_t> s1 = exchange.S1();
        std::vector<uint8_t> s2 = exchange.S2();
        EXPECT_EQ(std::vector<uint8_t>(s1.begin(), s1.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 0, 3, 0, 1, 123}));
        // S1 carries its digest in scheme 1 even when the client used scheme 2.
        EXPECT_TRUE(HandshakeVerifyDigest(HandshakeDigestOffset1(s1.data()), s1.data(), Handshake::kServerKey,
                                          Handshake::kServerPartialKeyLength));
        EXPECT_EQ(std::vector<uint8_t>(s2.begin(), s2.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 0, 3, 0, 1, 123}));
        // S2 answers the client's digest, so it has to be looked up in the scheme that C1 used.
        // The signature takes the whole server key, while the S1 digest above uses only its first
        // part.
        uint32_t c1Digest = scheme == 1 ? HandshakeDigestOffset1(c1.data()) : HandshakeDigestOffset2(c1.data());
        EXPECT_TRUE(SignatureOf(s2, Handshake::kServerKey, sizeof Handshake::kServerKey, c1.data() + c1Digest));
    }
}

TEST(HandshakeServer, WrongDigestIsAnsweredWithNothing)
{
    RTMPTest::LogCapture log;
    std::vector<uint8_t> c1 = SignedC1(1);
    // Flipping one bit changes the digest whatever its value was, while the rest of C1 stays as
    // signed.
    c1[HandshakeDigestOffset1(c1.data())] ^= 0x01;
    ServerExchange exchange(3, c1);
    EXPECT_EQ(exchange.s1s2Result, Handshake::kDigestNotVerified);
    EXPECT_TRUE(exchange.answer.empty());
    EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "VerifyDigest error!"));
}

TEST(HandshakeServer, ShortC1IsNoBlock)
{
    Handshake server;
    NWBuffer buffer;
    std::vector<uint8_t> part(kBlock - 1, 0);
    buffer.Write(part.data(), static_cast<uint32_t>(part.size()));
    EXPECT_EQ(server.ServerMakeS1S2(buffer), Handshake::kShortBlock);
}

TEST(HandshakeServer, PeerPublicKeyOutsideTwoToPMinusTwoIsRefused)
{
    // p - 1 of the 1024-bit group: all ones except the final byte FE.
    std::vector<uint8_t> pMinus1(kDHKeyLength);
    DHContext* reference = DHInit1024(1024);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(BN_bn2binpad(reference->p, pMinus1.data(), kDHKeyLength), int(kDHKeyLength));
    DHFree(reference);
    // The last byte of p must be 0xFF so that p - 1 needs no borrow: replacing it with 0xFE is
    // then the whole subtraction.
    ASSERT_EQ(pMinus1.back(), 0xFF);
    pMinus1.back() = 0xFE;
    std::vector<uint8_t> one(kDHKeyLength, 0);
    one.back() = 1;
    struct Case {
        std::vector<uint8_t> key;
        const char* warning;
    } cases[] = {{one, "DH public key must be at least 2"}, {pMinus1, "DH public key must be at most p-2"}};
    for (const Case& c : cases) {
        std::vector<uint8_t> c1 = SignedC1(1);
        uint32_t keyPosition = HandshakeDHOffset2(c1.data());
        std::memcpy(c1.data() + keyPosition, c.key.data(), kDHKeyLength);
        // The key bytes are covered by the digest, so C1 must be signed again after the key is
        // replaced. Otherwise the server would refuse it for its digest and never reach the key
        // check.
        uint32_t digest = HandshakeDigestOffset1(c1.data());
        HandshakeDigest(digest, c1.data(), Handshake::kPlayerKey, Handshake::kPlayerPartialKeyLength, c1.data() + digest);
        RTMPTest::LogCapture log;
        ServerExchange exchange(6, c1);
        EXPECT_EQ(exchange.s1s2Result, Handshake::kDiffieHellmanFailed);
        EXPECT_TRUE(log.Contains(NW::NW_LOG_WARNING, c.warning));
        EXPECT_TRUE(log.Contains(NW::NW_LOG_DEBUG, "Wrong secret key position!"));
    }
}

TEST(HandshakeRoles, SignedExchangeBetweenOurClientAndServer)
{
    FullExchange exchange(false);
    EXPECT_EQ(exchange.result, 0);
    EXPECT_EQ(std::vector<uint8_t>(exchange.c1.begin() + 4, exchange.c1.begin() + 8),
              (std::vector<uint8_t>{9, 0, 124, 2}));
    EXPECT_TRUE(exchange.client.IsSigned());
    EXPECT_TRUE(exchange.server.IsSigned());
    uint32_t s1Digest = HandshakeDigestOffset1(exchange.s1.data());
    // C2 is signed with the full player key over the digest found in S1, mirroring how S2 answers
    // C1.
    EXPECT_TRUE(SignatureOf(exchange.c2, Handshake::kPlayerKey, sizeof Handshake::kPlayerKey,
                            exchange.s1.data() + s1Digest));
}

TEST(HandshakeRoles, EncryptedExchangeSharesTheRc4Streams)
{
    FullExchange exchange(true);
    ASSERT_EQ(exchange.result, 0);
    EXPECT_EQ(exchange.client.GetVersion(), 6);
    EXPECT_TRUE(exchange.server.IsEncrypted());

    const char text[] = "connect, then publish: every byte enciphered";
    std::vector<uint8_t> bytes(text, text + sizeof text);
    std::vector<uint8_t> wire = bytes;
    exchange.client.EncryptBytes(wire.data(), static_cast<uint32_t>(wire.size()));
    EXPECT_NE(wire, bytes);
    // RC4 keeps a running key stream, so the receiver must decrypt the same bytes in the same
    // order as the sender encrypted them.
    exchange.server.DecryptBytes(wire.data(), static_cast<uint32_t>(wire.size()));
    EXPECT_EQ(wire, bytes);

    NWBuffer answer;
    // Three blocks and 17 bytes make the data cross the buffer's internal block borders and end
    // inside a block.
    std::vector<uint8_t> large(3 * NWBuffer::kBlockSize + 17);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<uint8_t>(i);
    answer.Write(large.data(), static_cast<uint32_t>(large.size()));
    // The five bytes already read must not use up any key stream. If one side counted them and the
    // other did not, the streams would be five bytes apart and the rest unreadable.
    answer.Skip(5);
    exchange.server.EncryptOutgoing(answer);
    EXPECT_EQ(answer.GetReadPos(), 5u);
    exchange.client.DecryptIncoming(answer);
    EXPECT_EQ(answer.GetReadPos(), 5u);
    std::vector<uint8_t> back = Drain(answer);
    EXPECT_EQ(back, std::vector<uint8_t>(large.begin() + 5, large.end()));
}

TEST(HandshakeRoles, PlainClientBytesPassUntouched)
{
    FullExchange exchange(false);
    std::vector<uint8_t> bytes = {1, 2, 3};
    exchange.client.EncryptBytes(bytes.data(), 3);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(HandshakeClient, PlainS1IsAnsweredWithItsEcho)
{
    Handshake client;
    NWBuffer buffer;
    ASSERT_EQ(client.MakeC0C1(buffer), 0);
    std::vector<uint8_t> c0c1 = Drain(buffer);
    std::vector<uint8_t> s1 = PatternBlock(77);
    std::memset(s1.data() + 4, 0, 4);
    // S2 repeats the client's own C1, as a plain server does, so no mismatch warning may appear.
    // The client had offered a signed C1 but falls back to the plain exchange.
    std::vector<uint8_t> s2(c0c1.begin() + 1, c0c1.end());
    std::vector<uint8_t> s1s2 = s1;
    s1s2.insert(s1s2.end(), s2.begin(), s2.end());
    Put(buffer, {3});
    EXPECT_EQ(client.ParseS0(buffer), 0);
    Put(buffer, s1s2);
    RTMPTest::LogCapture log;
    EXPECT_EQ(client.MakeC2FromS1S2(buffer), 0);
    EXPECT_EQ(Drain(buffer), s1);
    EXPECT_FALSE(client.IsSigned());
    EXPECT_FALSE(log.Contains(NW::NW_LOG_WARNING, "client signature does not match!"));
}

TEST(HandshakeClient, SignedS1WithWrongDigestAndEncryptedPlainS1AreRefused)
{
    for (bool encrypted : {false, true}) {
        Handshake client;
        client.SetEncrypted(encrypted);
        NWBuffer buffer;
        ASSERT_EQ(client.MakeC0C1(buffer), 0);
        std::vector<uint8_t> s1 = PatternBlock(21);
        // Unencrypted, the pattern's version bytes 49, 56, 63, 70 claim a signature that does not
        // verify. Encrypted, the cleared version makes S1 plain, which cannot serve an encrypted
        // exchange.
        if (encrypted)
            std::memset(s1.data() + 4, 0, 4);
        std::vector<uint8_t> s1s2 = s1;
        s1s2.insert(s1s2.end(), s1.begin(), s1.end());
        Put(buffer, s1s2);
        EXPECT_EQ(client.MakeC2FromS1S2(buffer), Handshake::kDigestNotVerified) << encrypted;
    }
}

TEST(HandshakeClient, S0MismatchIsUnsupported)
{
    RTMPTest::LogCapture log;
    Handshake client;
    NWBuffer buffer;
    // A new client has not asked for encryption, so version 6 in the answer does not match its
    // request.
    Put(buffer, {6});
    EXPECT_EQ(client.ParseS0(buffer), Handshake::kUnsupportedVersion);
    EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "Server doesn't support this RTMP version[6]"));
}

TEST(HandshakeCrypto, BothSidesDeriveOneSecret)
{
    DHContext* a = DHInit1024(1024);
    DHContext* b = DHInit1024(1024);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(DHGenerateKey(a), 1);
    ASSERT_EQ(DHGenerateKey(b), 1);
    uint8_t keyA[kDHKeyLength], keyB[kDHKeyLength], secretA[kDHKeyLength], secretB[kDHKeyLength];
    ASSERT_EQ(DHGetPublicKey(a, keyA, sizeof keyA), 1);
    ASSERT_EQ(DHGetPublicKey(b, keyB, sizeof keyB), 1);
    // Each side combines its own context with the other's public key. Both must arrive at the same
    // bytes, since the RC4 keys depend on them.
    int lengthA = DHComputeSecret(a, keyB, sizeof keyB, secretA);
    int lengthB = DHComputeSecret(b, keyA, sizeof keyA, secretB);
    ASSERT_GT(lengthA, 0);
    ASSERT_EQ(lengthA, lengthB);
    EXPECT_EQ(std::memcmp(secretA, secretB, static_cast<size_t>(lengthA)), 0);
    uint8_t small[8];
    // A buffer too small for the public key gives 0, the failure result, where the full-size calls
    // gave 1.
    EXPECT_EQ(DHGetPublicKey(a, small, sizeof small), 0);
    DHFree(a);
    DHFree(b);
}

TEST(HandshakeClient, UnsignedS2AfterSignedS1IsOnlyNoted)
{
    Handshake client;
    NWBuffer buffer;
    ASSERT_EQ(client.MakeC0C1(buffer), 0);
    std::vector<uint8_t> c0c1 = Drain(buffer);
    ServerExchange server(3, std::vector<uint8_t>(c0c1.begin() + 1, c0c1.end()));
    ASSERT_EQ(server.s1s2Result, 0);
    std::vector<uint8_t> s1s2 = server.S1();
    std::vector<uint8_t> s2 = server.S2();
    ASSERT_EQ(s2.size(), kBlock);
    // Clearing the version of S2 marks it as unsigned while S1 keeps its valid digest. The client
    // only logs this and still produces a full C2 block.
    std::fill(s2.begin() + 4, s2.begin() + 8, 0);
    s1s2.insert(s1s2.end(), s2.begin(), s2.end());
    Put(buffer, s1s2);
    RTMPTest::LogCapture log;
    EXPECT_EQ(client.MakeC2FromS1S2(buffer), 0);
    EXPECT_EQ(buffer.GetReadable(), kBlock);
    EXPECT_TRUE(log.Contains(NW::NW_LOG_DEBUG, "Wait, did the server just refuse signed authetication?"));
}
