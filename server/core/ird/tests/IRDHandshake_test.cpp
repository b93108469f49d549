/*
 * Runs the client and server roles of the IRD handshake against each other and compares the bytes
 * they produce with digests computed separately by the openssl command. Most tests keep the
 * exchange in one in-memory buffer that carries each step's output to the next; the loopback test
 * sends the same blocks over a socket and follows them with an encrypted chunk. The steps depend
 * on their order: MakeC0C1, ParseC0, MakeS0S1S2, ParseS0, MakeC2FromS1S2, VerifyC2. Keys come from
 * a seeded pattern, so a test can give both ends equal keys or change a single byte. The last test
 * replaces the process-wide keys and restores them at its end.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWLogFunctions.h"

#include "IRDHandshake.h"
#include "IRDKeys.h"
#include "IRDMQueue.h"
#include "IRDParser.h"
#include "support/Loopback.h"
#include "support/LogCapture.h"
#include "RTMPCrypto.h"

using namespace IRD;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t kBlock = Handshake::kBlockSize;

// Fills both keys with byte patterns that depend only on the seed, wrapping modulo 256. Seed 0x21
// gives a server key starting 21 24 27 and an edge key starting 22 27 2c, so mixing up the two
// keys changes the digests.
IRDKeys TestKeys(uint8_t seed)
{
    IRDKeys keys;
    for (uint32_t i = 0; i < IRDKeys::kServerKeyLength; ++i)
        keys.server[i] = static_cast<uint8_t>(seed + 3 * i);
    for (uint32_t i = 0; i < IRDKeys::kEdgeKeyLength; ++i)
        keys.edge[i] = static_cast<uint8_t>(seed + 5 * i + 1);
    // These bytes are not the built-in keys, so neither flag may claim that they are.
    keys.serverIsDefault = keys.edgeIsDefault = false;
    return keys;
}

// Shrinks the result to the count that Read reports, so a buffer holding too little gives a
// shorter vector and not one padded with zeros. The size checks in the tests rely on this.
Bytes Take(NW::NWBuffer& buffer, uint32_t n)
{
    Bytes bytes(n);
    bytes.resize(buffer.Read(bytes.data(), n));
    return bytes;
}

// Replaces the buffer's contents. Without the reset, bytes left over from an earlier step would
// stand in front of the new block.
void Put(NW::NWBuffer& buffer, const Bytes& bytes)
{
    buffer.Reset(1);
    buffer.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

std::string Hex(const uint8_t* bytes, size_t n)
{
    std::string text;
    // Room for two hexadecimal digits and the terminating null that snprintf writes.
    char digits[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

// HMAC-SHA256 as OpenSSL's command line computes it.
Bytes OpensslHmac(const uint8_t* key, size_t keyLength, const uint8_t* data, size_t length)
{
    // The process id keeps test processes running at the same time from sharing an input file.
    // Calls within one process reuse the name one after another.
    std::string path = std::filesystem::temp_directory_path() / ("ird-hmac-" + std::to_string(getpid()));
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before openssl opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
    // The key is passed as hexadecimal because its bytes can hold any value, and -binary makes
    // openssl print the raw 32 digest bytes instead of text.
    std::string command = "openssl dgst -sha256 -mac HMAC -macopt hexkey:" + Hex(key, keyLength) + " -binary " + path;
    Bytes digest(32);
    FILE* pipe = popen(command.c_str(), "r");
    size_t got = pipe != nullptr ? std::fread(digest.data(), 1, digest.size(), pipe) : 0;
    if (pipe != nullptr)
        pclose(pipe);
    std::filesystem::remove(path);
    // If openssl cannot be run, nothing is read and the result is empty. The comparison then fails
    // on size instead of matching against 32 zero bytes.
    digest.resize(got);
    return digest;
}

// The block without the 32 digest bytes at the position.
Bytes WithoutDigest(const Bytes& block, uint32_t position)
{
    // A digest cannot cover itself, so the signed text is what lies before and after it, joined
    // together: kBlock - 32 bytes.
    Bytes rest(block.begin(), block.begin() + position);
    rest.insert(rest.end(), block.begin() + position + 32, block.end());
    return rest;
}

// A response block's last 32 bytes as OpenSSL computes them from the key and the peer's digest.
Bytes OpensslResponse(const uint8_t* key, size_t keyLength, const uint8_t* peerDigest, const Bytes& block)
{
    // Works in two steps: the peer's digest, signed with the long-term key, gives a 32-byte key
    // for this exchange, and that key signs everything in the block before its last 32 bytes.
    Bytes responseKey = OpensslHmac(key, keyLength, peerDigest, 32);
    return OpensslHmac(responseKey.data(), responseKey.size(), block.data(), kBlock - 32);
}

struct Exchange {
    Bytes c0c1, s0s1s2, c2;
    // Starting at -1 keeps a role that was never reached from looking successful, since 0 means
    // success.
    int client = -1, server = -1;
};

// Runs both roles in memory up to the server's check of C2.
Exchange RunBoth(Handshake& client, Handshake& server)
{
    Exchange e;
    NW::NWBuffer buffer;
    // Each result field keeps the latest return value of its role, and the first nonzero one ends
    // the run. Blocks that were not reached stay empty.
    if ((e.client = client.MakeC0C1(buffer)) != 0)
        return e;
    e.c0c1 = Take(buffer, buffer.GetReadable());
    // Taking the block out for the record consumed it, so it is put back for the peer to read.
    Put(buffer, e.c0c1);
    if ((e.server = server.ParseC0(buffer)) != 0 || (e.server = server.MakeS0S1S2(buffer)) != 0)
        return e;
    e.s0s1s2 = Take(buffer, buffer.GetReadable());
    Put(buffer, e.s0s1s2);
    // If the client stops here, e.server is still 0 from MakeS0S1S2, although the server never saw
    // a C2.
    if ((e.client = client.ParseS0(buffer)) != 0 || (e.client = client.MakeC2FromS1S2(buffer)) != 0)
        return e;
    e.c2 = Take(buffer, buffer.GetReadable());
    Put(buffer, e.c2);
    e.server = server.VerifyC2(buffer);
    return e;
}

} // namespace

TEST(IRDHandshake, DigestsMatchOpensslForFixedKeys)
{
    IRDKeys keys = TestKeys(0x21);
    Handshake client(keys);
    Handshake server(keys);
    Exchange e = RunBoth(client, server);
    ASSERT_EQ(e.client, 0);
    ASSERT_EQ(e.server, 0);
    // C0 and S0 are one version byte each, sent in front of the blocks. C2 has no such byte.
    ASSERT_EQ(e.c0c1.size(), 1 + kBlock);
    ASSERT_EQ(e.s0s1s2.size(), 1 + 2 * kBlock);
    ASSERT_EQ(e.c2.size(), kBlock);
    EXPECT_EQ(e.c0c1[0], 6);
    EXPECT_EQ(e.s0s1s2[0], 6);

    // The version byte is cut off, because the digest offsets count from the start of the block.
    Bytes c1(e.c0c1.begin() + 1, e.c0c1.end());
    Bytes s1(e.s0s1s2.begin() + 1, e.s0s1s2.begin() + 1 + kBlock);
    Bytes s2(e.s0s1s2.begin() + 1 + kBlock, e.s0s1s2.end());
    EXPECT_EQ(Bytes(c1.begin() + 4, c1.begin() + 8), (Bytes{0x09, 0x00, 0x7C, 0x02}));
    EXPECT_EQ(Bytes(s1.begin() + 4, s1.begin() + 8), (Bytes{0x03, 0x00, 0x01, 0x7B}));
    EXPECT_EQ(Bytes(s2.begin() + 4, s2.begin() + 8), (Bytes{0x03, 0x00, 0x01, 0x7B}));

    // C1 is signed with the edge key's text part, S1 with the server key's, both at the first
    // scheme's digest position.
    uint32_t c1Digest = RTMP::HandshakeDigestOffset1(c1.data());
    uint32_t s1Digest = RTMP::HandshakeDigestOffset1(s1.data());
    Bytes expected = OpensslHmac(keys.edge, IRDKeys::kEdgeTextLength, WithoutDigest(c1, c1Digest).data(), kBlock - 32);
    EXPECT_EQ(Bytes(c1.begin() + c1Digest, c1.begin() + c1Digest + 32), expected);
    expected = OpensslHmac(keys.server, IRDKeys::kServerTextLength, WithoutDigest(s1, s1Digest).data(), kBlock - 32);
    EXPECT_EQ(Bytes(s1.begin() + s1Digest, s1.begin() + s1Digest + 32), expected);

    // S2 answers C1's digest under the server key padded to 83 bytes, C2 S1's under the edge key.
    uint8_t padded[83] = {};
    // Copying 71 bytes leaves the last 12 of the 83 at zero. These zeros change the result:
    // HMAC-SHA256 hashes any key longer than 64 bytes first, so the 71-byte and 83-byte forms give
    // different digests.
    std::memcpy(padded, keys.server, IRDKeys::kServerKeyLength);
    EXPECT_EQ(Bytes(s2.end() - 32, s2.end()), OpensslResponse(padded, sizeof padded, &c1[c1Digest], s2));
    EXPECT_EQ(Bytes(e.c2.end() - 32, e.c2.end()),
              OpensslResponse(keys.edge, IRDKeys::kEdgeKeyLength, &s1[s1Digest], e.c2));
    EXPECT_TRUE(client.HasKeys());
    EXPECT_TRUE(server.HasKeys());
}

TEST(IRDHandshake, ServerAcceptsOnlyTheKnownVersions)
{
    struct Case {
        uint8_t c0;
        int result;
    };
    // 3, 6 and 8 are accepted. 5 and 9, next to accepted values, and 0 must be refused with result
    // 1.
    const Case cases[] = {{3, 0}, {6, 0}, {8, 0}, {5, 1}, {9, 1}, {0, 1}};
    for (const Case& c : cases) {
        RTMPTest::LogCapture log;
        Handshake server(TestKeys(1));
        NW::NWBuffer buffer;
        // Only the version byte is supplied, so ParseC0 has to decide without any of C1.
        Put(buffer, {c.c0});
        EXPECT_EQ(server.ParseC0(buffer), c.result) << int(c.c0);
        // Comparing the two truth values checks both directions: a refused version must log the
        // line with its number, and an accepted one must not.
        EXPECT_EQ(log.Contains(NW::NW_LOG_ERROR, "Server doesn't support this IRD version[" +
                                                     std::to_string(c.c0) + "]"),
                  c.result != 0);
    }
}

TEST(IRDHandshake, VersionThreeWithASignedC1IsStillEncrypted)
{
    IRDKeys keys = TestKeys(2);
    Handshake client(keys);
    Handshake server(keys);
    NW::NWBuffer buffer;
    ASSERT_EQ(client.MakeC0C1(buffer), 0);
    Bytes c0c1 = Take(buffer, buffer.GetReadable());
    // The digest in C1 covers only the block behind the version byte, so changing C0 leaves the
    // signature valid.
    c0c1[0] = 3;
    Put(buffer, c0c1);
    ASSERT_EQ(server.ParseC0(buffer), 0);
    ASSERT_EQ(server.MakeS0S1S2(buffer), 0);
    Bytes answer = Take(buffer, buffer.GetReadable());
    // The server answers with the version the client sent, not with the 6 that MakeC0C1 wrote.
    EXPECT_EQ(answer[0], 3);
    // The S0 byte is still in front here, so offset 5 is byte 4 of S1.
    EXPECT_EQ(Bytes(answer.begin() + 5, answer.begin() + 9), (Bytes{0x03, 0x00, 0x01, 0x7B}));
    EXPECT_TRUE(server.HasKeys());
}

TEST(IRDHandshake, UnsignedBlocksAreRefusedByBothRoles)
{
    IRDKeys keys = TestKeys(3);
    {
        RTMPTest::LogCapture log;
        Handshake server(keys);
        NW::NWBuffer buffer;
        Bytes c0c1(1 + kBlock, 0x5A);
        c0c1[0] = 6;
        // Clears the first eight bytes of C1, just behind C0. The rest stays constant filler, so
        // no valid digest is found in the block.
        std::memset(&c0c1[1], 0, 8);
        Put(buffer, c0c1);
        // Version 6 is accepted by itself. The refusal comes only when the server examines C1 to
        // build its answer.
        ASSERT_EQ(server.ParseC0(buffer), 0);
        EXPECT_EQ(server.MakeS0S1S2(buffer), Handshake::kDigestNotVerified);
        EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "unsigned C1 refused"));
        EXPECT_FALSE(server.HasKeys());
    }
    {
        // The plain answer of an RTMP-style server: S1 all zeros, S2 the echo of C1.
        RTMPTest::LogCapture log;
        Handshake client(keys);
        NW::NWBuffer buffer;
        ASSERT_EQ(client.MakeC0C1(buffer), 0);
        Bytes c0c1 = Take(buffer, buffer.GetReadable());
        Bytes answer = {6};
        // Keeps the version byte and appends kBlock zeros as S1. The client's own C1, without its
        // C0, then follows as S2.
        answer.resize(1 + kBlock, 0);
        answer.insert(answer.end(), c0c1.begin() + 1, c0c1.end());
        Put(buffer, answer);
        ASSERT_EQ(client.ParseS0(buffer), 0);
        EXPECT_EQ(client.MakeC2FromS1S2(buffer), Handshake::kDigestNotVerified);
        EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "VerifyDigest error!"));
    }
}

TEST(IRDHandshake, KeysThatDifferInOneByteFail)
{
    // Index names the byte to flip in the server's copy of the keys, client and server are the
    // expected results, and line is the expected error text, or null where none is looked for.
    struct Case {
        const char* what;
        bool serverKey;
        uint32_t index;
        int client;
        int server;
        const char* line;
    };
    // The text part of a key signs C1 or S1, while the whole key goes into S2 or C2. Flipping byte
    // 68, the last of the 69 edge key bytes, therefore leaves C1 valid and lets the exchange run
    // on until VerifyC2 fails. Flipping byte 0 already fails at C1, so no C2 is ever made.
    const Case cases[] = {
        {"server key text part", true, 5, Handshake::kDigestNotVerified, 0, "VerifyDigest error!"},
        {"server key tail", true, 60, 0, 0, nullptr},  // the client does not check S2
        {"edge key text part", false, 0, 0, Handshake::kDigestNotVerified, "VerifyDigest error!"},
        {"edge key tail", false, 68, 0, Handshake::kDiffieHellmanFailed,
         "Invalid acknowledgement!Connection to be closed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RTMPTest::LogCapture log;
        IRDKeys keys = TestKeys(4);
        IRDKeys other = keys;
        (c.serverKey ? other.server : other.edge)[c.index] ^= 0x40;
        Handshake client(keys);
        Handshake server(other);
        Exchange e = RunBoth(client, server);
        EXPECT_EQ(e.client, c.client);
        // When the client has refused S1, the server's value only shows that it built its answer,
        // so it is not compared.
        if (c.client == 0) {
            EXPECT_EQ(e.server, c.server);
        }
        if (c.line != nullptr) {
            EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, c.line));
        }
    }
}

TEST(IRDHandshake, OneWrongByteInTheC2DigestCloses)
{
    IRDKeys keys = TestKeys(5);
    Handshake client(keys);
    Handshake server(keys);
    // One buffer serves all steps without Take or Put in between: each step consumes its input and
    // leaves its output as the next step's input.
    NW::NWBuffer buffer;
    ASSERT_EQ(client.MakeC0C1(buffer), 0);
    ASSERT_EQ(server.ParseC0(buffer), 0);
    ASSERT_EQ(server.MakeS0S1S2(buffer), 0);
    ASSERT_EQ(client.ParseS0(buffer), 0);
    ASSERT_EQ(client.MakeC2FromS1S2(buffer), 0);
    Bytes c2 = Take(buffer, kBlock);
    // This position lies within the last 32 bytes, so the digest is damaged and the data it covers
    // stays as it was.
    c2[kBlock - 7] ^= 1;
    Put(buffer, c2);
    RTMPTest::LogCapture log;
    EXPECT_EQ(server.VerifyC2(buffer), Handshake::kDiffieHellmanFailed);
    EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, "Invalid acknowledgement!Connection to be closed."));
}

TEST(IRDHandshake, PeerBlockInTheSecondSchemeIsAccepted)
{
    // A C1 laid out in the second scheme: key at the first 764-byte half, digest in the second.
    IRDKeys keys = TestKeys(6);
    Handshake server(keys);
    Bytes c1(kBlock);
    // The offsets are computed from bytes of the block itself, so a fixed pattern puts the key and
    // the digest in the same places on every run.
    for (uint32_t i = 0; i < kBlock; ++i)
        c1[i] = static_cast<uint8_t>(i * 31 + 7);
    std::memcpy(&c1[4], "\x09\x00\x7C\x02", 4);
    RTMP::DHContext* dh = RTMP::DHInit1024(1024);
    ASSERT_NE(dh, nullptr);
    ASSERT_EQ(RTMP::DHGenerateKey(dh), 1);
    // The public key must be in place before the digest is made, because the digest covers it. The
    // same holds for the four bytes written above.
    ASSERT_EQ(RTMP::DHGetPublicKey(dh, &c1[RTMP::HandshakeDHOffset1(c1.data())], 128), 1);
    uint32_t digest = RTMP::HandshakeDigestOffset2(c1.data());
    // Writes the 32 digest bytes into the block at the position that the calculation leaves out.
    RTMP::HandshakeDigest(digest, c1.data(), keys.edge, IRDKeys::kEdgeTextLength, &c1[digest]);
    RTMP::DHFree(dh);
    // Proves that the first scheme does not match this block. Otherwise the server could accept it
    // without trying the second scheme, and the test would show nothing.
    ASSERT_FALSE(RTMP::HandshakeVerifyDigest(RTMP::HandshakeDigestOffset1(c1.data()), c1.data(), keys.edge,
                                             IRDKeys::kEdgeTextLength));
    NW::NWBuffer buffer;
    Bytes c0c1 = {6};
    c0c1.insert(c0c1.end(), c1.begin(), c1.end());
    Put(buffer, c0c1);
    ASSERT_EQ(server.ParseC0(buffer), 0);
    EXPECT_EQ(server.MakeS0S1S2(buffer), 0);
    EXPECT_TRUE(server.HasKeys());
}

namespace {

// Sends the buffer piece by piece until ReadPtr returns null. It returns void because ASSERT_EQ
// leaves the function with a plain return. MSG_NOSIGNAL turns a closed peer into a failed send
// instead of a signal that ends the test process.
void SendAll(int fd, NW::NWBuffer& buffer)
{
    uint32_t n = 0;
    while (const uint8_t* bytes = buffer.ReadPtr(NW::NWBuffer::kBlockSize, n))
        ASSERT_EQ(send(fd, bytes, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
    buffer.Reset(1);
}

// Exactly n bytes into the buffer (which it empties first); false when the peer closes.
bool ReceiveExactly(int fd, NW::NWBuffer& buffer, uint32_t n)
{
    buffer.Reset(1);
    std::vector<uint8_t> bytes(n);
    size_t got = 0;
    while (got < n) {
        // recv may return fewer bytes than asked for, so the loop continues from what has arrived.
        // Zero (peer closed) and -1 (error) both end it, leaving the buffer empty.
        ssize_t r = recv(fd, bytes.data() + got, n - got, 0);
        if (r <= 0)
            return false;
        got += static_cast<size_t>(r);
    }
    buffer.Write(bytes.data(), n);
    return true;
}

// Puts messages back together from their pieces: a first piece clears the text, each piece is
// appended, and a last piece stores the result. A message in one piece meets both conditions in a
// single call.
class Collector : public IRDChunkHandler {
public:
    int OnChunk(const IRDHeader&, uint32_t piece, const uint8_t* bytes, uint32_t length) override
    {
        if (piece == kWhole || piece == kFirst)
            current.clear();
        current.append(reinterpret_cast<const char*>(bytes), length);
        if (piece == kWhole || piece == kLast)
            messages.push_back(current);
        return 0;
    }
    std::string current;
    std::vector<std::string> messages;
};

} // namespace

TEST(IRDHandshake, RolesOverLoopbackEncryptTheChunkStream)
{
    const std::string plain = "a framed command that must not be seen on the wire: livesync cam";
    IRDKeys keys = TestKeys(7);
    uint16_t port = 0;
    int listener = IRDTest::ListenLoopback(port);
    ASSERT_GE(listener, 0);
    std::promise<Bytes> wire;
    std::promise<std::vector<std::string>> received;
    std::thread server([&] {
        int fd = accept(listener, nullptr, nullptr);
        Handshake handshake(keys);
        NW::NWBuffer buffer;
        // The version byte is received alone and parsed first, because the next ReceiveExactly
        // empties the buffer before it reads C1.
        bool ok = ReceiveExactly(fd, buffer, 1) && handshake.ParseC0(buffer) == 0 &&
                  ReceiveExactly(fd, buffer, kBlock) && handshake.MakeS0S1S2(buffer) == 0;
        if (ok)
            SendAll(fd, buffer);
        ok = ok && ReceiveExactly(fd, buffer, kBlock) && handshake.VerifyC2(buffer) == 0;
        Collector collector;
        IRDParser parser(&collector);
        Bytes raw;
        // The chunk takes 13 bytes on the wire besides the text itself.
        uint32_t length = 13 + static_cast<uint32_t>(plain.size());
        if (ok && ReceiveExactly(fd, buffer, length)) {
            // The copy is taken before decryption, which changes the buffer in place, so the
            // search for readable text below runs on the bytes as they arrived.
            raw = Take(buffer, length);
            Put(buffer, raw);
            handshake.DecryptIncoming(buffer);
            parser.Parse(buffer);
        }
        close(fd);
        // Both promises are also set after a failed handshake, with empty values, so the main
        // thread's get() calls return and its assertions report the failure.
        wire.set_value(raw);
        received.set_value(collector.messages);
    });

    int fd = IRDTest::DialLoopback(port);
    ASSERT_GE(fd, 0);
    Handshake handshake(keys);
    NW::NWBuffer buffer;
    ASSERT_EQ(handshake.MakeC0C1(buffer), 0);
    SendAll(fd, buffer);
    ASSERT_TRUE(ReceiveExactly(fd, buffer, 1));
    ASSERT_EQ(handshake.ParseS0(buffer), 0);
    // S1 and S2 are needed together, because the client makes C2 from both blocks in one call.
    ASSERT_TRUE(ReceiveExactly(fd, buffer, 2 * kBlock));
    ASSERT_EQ(handshake.MakeC2FromS1S2(buffer), 0);
    SendAll(fd, buffer);
    IRDMQueue queue;
    NW::NWBuffer payload;
    payload.Write(plain.data(), static_cast<uint32_t>(plain.size()));
    IRDHeader header;
    header.type = 11;
    ASSERT_TRUE(queue.Enqueue(header, payload));
    // The popped item belongs to the caller, which deletes it after sending.
    IRDMItem* item = queue.PopFront();
    handshake.EncryptOutgoing(item->m_buffer);
    // Encryption must not move the read position, or SendAll would start behind the first bytes of
    // the chunk.
    EXPECT_EQ(item->m_buffer.GetReadPos(), 0u);
    SendAll(fd, item->m_buffer);
    delete item;

    Bytes seen = wire.get_future().get();
    std::vector<std::string> messages = received.get_future().get();
    server.join();
    close(fd);
    close(listener);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], plain);
    std::string onWire(seen.begin(), seen.end());
    EXPECT_EQ(onWire.find("livesync"), std::string::npos);
    // The first eight characters are "a framed". Together with "livesync" further on, this checks
    // both the beginning and a later part of the text.
    EXPECT_EQ(onWire.find(plain.substr(0, 8)), std::string::npos);
}

TEST(IRDKeys, PreferenceTextsSetTheProcessKeys)
{
    // The current keys are shared by the whole process, so they are saved here and set again at
    // the end for tests that run later.
    IRDKeys saved = IRDKeys::Current();
    IRDKeys wanted = TestKeys(8);
    std::string serverHex = Hex(wanted.server, IRDKeys::kServerKeyLength);
    std::string edgeHex = Hex(wanted.edge, IRDKeys::kEdgeKeyLength);
    {
        RTMPTest::LogCapture log;
        IRDKeys::Configure(serverHex.c_str(), edgeHex.c_str());
        IRDKeys now = IRDKeys::Current();
        EXPECT_EQ(Bytes(now.server, now.server + 71), Bytes(wanted.server, wanted.server + 71));
        EXPECT_EQ(Bytes(now.edge, now.edge + 69), Bytes(wanted.edge, wanted.edge + 69));
        EXPECT_FALSE(now.serverIsDefault || now.edgeIsDefault);
        IRDKeys::WarnIfDefault("IRD::IRDServer::Start");
        // With both keys configured, neither Configure nor WarnIfDefault may log anything at all.
        EXPECT_TRUE(log.Lines().empty());
        // A handshake made now runs on them.
        Handshake client;
        // The client takes the process keys while the server gets the wanted ones directly, so the
        // handshake succeeds only if Configure stored the same bytes.
        Handshake server(wanted);
        Exchange e = RunBoth(client, server);
        EXPECT_EQ(e.client, 0);
        EXPECT_EQ(e.server, 0);
    }
    struct Case {
        const char* what;
        std::string server;
        std::string edge;
        bool serverDefault;
        bool edgeDefault;
        const char* line;
    };
    // Each text is judged by itself, and a bad one falls back to the built-in key without
    // affecting the other. A 71-byte key needs 142 digits: dropping two leaves 70 bytes, and
    // adding one makes 143, an odd count. Replacing two digits with "zz" keeps the length right,
    // so only the digit check can refuse that text.
    const Case cases[] = {
        {"both missing", "", "", true, true, nullptr},
        {"server key one byte short", serverHex.substr(2), edgeHex, true, false, "IrdServerKey must be 71 bytes"},
        {"edge key not hexadecimal", serverHex, "zz" + edgeHex.substr(2), false, true, "not all hexadecimal"},
        {"odd digit count", serverHex + "0", edgeHex, true, false, "IrdServerKey must be 71 bytes"},
    };
    IRDKeys defaults = IRDKeys::Defaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RTMPTest::LogCapture log;
        IRDKeys::Configure(c.server.c_str(), c.edge.c_str());
        IRDKeys now = IRDKeys::Current();
        EXPECT_EQ(now.serverIsDefault, c.serverDefault);
        EXPECT_EQ(now.edgeIsDefault, c.edgeDefault);
        const uint8_t* server = c.serverDefault ? defaults.server : wanted.server;
        // The whole key is compared, so a refused text must not leave some of its bytes mixed into
        // the built-in key.
        EXPECT_EQ(std::memcmp(now.server, server, IRDKeys::kServerKeyLength), 0);
        if (c.line != nullptr) {
            EXPECT_TRUE(log.Contains(NW::NW_LOG_ERROR, c.line));
        } else {
            // An empty preference is not an error. Only the warning below mentions it.
            EXPECT_FALSE(log.Contains(NW::NW_LOG_ERROR, "IRD::IRDKeys"));
        }
        IRDKeys::WarnIfDefault("IRD::IRDServer::Start");
        EXPECT_EQ(log.Contains(NW::NW_LOG_WARNING, "set IrdServerKey"), c.serverDefault);
        EXPECT_EQ(log.Contains(NW::NW_LOG_WARNING, "set IrdEdgeKey"), c.edgeDefault);
        // Nothing of a key reaches the log.
        for (const std::string& line : log.Lines())
            EXPECT_EQ(line.find(serverHex.substr(0, 16)), std::string::npos);
    }
    // The built-in keys complete a handshake too.
    Handshake client;
    Handshake server;
    Exchange e = RunBoth(client, server);
    EXPECT_EQ(e.client, 0);
    EXPECT_EQ(e.server, 0);
    IRDKeys::SetCurrent(saved);
}
