/*
 * Runs both sides of the IRD handshake; incoming blocks are read from a buffer, and the public
 * Make steps leave their reply in it. A client goes through MakeC0C1, ParseS0 and MakeC2FromS1S2;
 * a server through ParseC0, MakeS0S1S2 and VerifyC2. MakeSignature fills m_local, which DeriveKeys
 * and VerifyC2 use later, so the steps of one connection must share one object. The edge key signs
 * what the client sends, the server key what the server sends.
 */
#include "IRDHandshake.h"

#include <cstring>

#include <openssl/crypto.h>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWMutex.h"

#include "ClientLogRate.h"

using namespace NW;
using namespace RTMP;

namespace IRD {

namespace {

constexpr uint8_t kServerVersion[4] = {0x03, 0x00, 0x01, 0x7B};
constexpr uint8_t kClientVersion[4] = {0x09, 0x00, 0x7C, 0x02};
// Where the closing digest of an answer block starts; VerifyC2 compares from here to the block's
// end.
constexpr uint32_t kSignedLength = Handshake::kBlockSize - kDigestLength;
// The S2 key is the full server key padded with zeros.
constexpr uint32_t kPaddedServerKeyLength = IRDKeys::kServerKeyLength + 12;

// One lock around every RC4 step of every IRD connection, apart from the RTMP one. It outlives
// static destruction: connections of process-wide endpoints may still run at the exit.
NWMutex& RC4Lock()
{
    static NWMutex* const lock = new NWMutex;
    return *lock;
}

bool IsZero4(const uint8_t* bytes)
{
    return (bytes[0] | bytes[1] | bytes[2] | bytes[3]) == 0;
}

int UnsupportedVersion(const char* where, uint8_t version)
{
    nw_log_error(__FILE__, __LINE__, where, "Server doesn't support this IRD version[%d]", version);
    return Handshake::kUnsupportedVersion;
}

} // namespace

Handshake::Handshake() : Handshake(IRDKeys::Current()) {}

Handshake::Handshake(const IRDKeys& keys) : HandshakeSession(RC4Lock()), m_keys(keys) {}

int Handshake::MakeSignature(bool serverSide)
{
    // Block signatures take the key's text length; S2 and C2 are made with its key length instead.
    const uint8_t* key = serverSide ? m_keys.server : m_keys.edge;
    uint32_t keyLength = serverSide ? IRDKeys::kServerTextLength : IRDKeys::kEdgeTextLength;
    return HandshakeMakeLocalBlock(m_local, serverSide ? kServerVersion : kClientVersion, &m_dh, m_dhPosition, key,
                                   keyLength, m_digestPosition, "IRD::Handshake::MakeSignature");
}

int Handshake::VerifySignature(const uint8_t* block, uint32_t& digestPosition, uint32_t& keyPosition, bool edgeKey)
{
    // edgeKey tells who signed the block: true for a client's C1, false for a server's S1. The two
    // positions found are offsets into that block, of its digest and its public key.
    const uint8_t* key = edgeKey ? m_keys.edge : m_keys.server;
    uint32_t keyLength = edgeKey ? IRDKeys::kEdgeTextLength : IRDKeys::kServerTextLength;
    // Peers cause it: the line keeps to a bounded rate, as the RTMP one does.
    static ClientLogRate rate("IRD::Handshake::VerifySignature");
    return HandshakeVerifyPeer(block, key, keyLength, digestPosition, keyPosition, rate,
                               "IRD::Handshake::VerifySignature");
}

int Handshake::DeriveKeys(const uint8_t* peerKey)
{
    RC4Schedule* incoming = nullptr;
    RC4Schedule* outgoing = nullptr;
    // Needs m_local and m_dhPosition from MakeSignature; the two schedules reach m_cipher only on
    // success.
    if (HandshakeDeriveCipher(m_dh, peerKey, m_local + m_dhPosition, incoming, outgoing) != kOk) {
        nw_log_error(__FILE__, __LINE__, "IRD::Handshake::DeriveKeys", "%s: Wrong secret key position!",
                     "IRD::Handshake::DeriveKeys");
        return kDiffieHellmanFailed;
    }
    m_cipher.Install(incoming, outgoing);
    return kOk;
}

int Handshake::MakeC0C1(NWBuffer& buffer)
{
    // Kept for ParseS0, which accepts only the same version back.
    m_version = kVersion;
    buffer.Reset(1);
    buffer.Write(&m_version, 1);
    int result = MakeSignature(false);
    if (result != kOk)
        return result;
    buffer.Write(m_local, kBlockSize);
    return kOk;
}

int Handshake::ParseS0(NWBuffer& buffer)
{
    uint8_t version = 0;
    if (buffer.Read(&version, 1) != 1)
        return kShortBlock;
    return version == m_version ? kOk : UnsupportedVersion("IRD::Handshake::ParseS0", version);
}

int Handshake::MakeC2FromS1S2(NWBuffer& buffer)
{
    static const char* const kWhere = "IRD::Handshake::MakeC2FromS1S2";
    uint8_t s1[kBlockSize];
    uint8_t s2[kBlockSize];
    if (buffer.Read(s1, kBlockSize) != kBlockSize || buffer.Read(s2, kBlockSize) != kBlockSize)
        return kShortBlock;
    // Bytes 4 to 7 hold the peer's version field; all zero marks an unsigned block.
    m_signed = !IsZero4(s1 + 4);
    uint32_t peerDigest = 0, peerKey = 0;
    int result = VerifySignature(s1, peerDigest, peerKey, false);
    if (result != kOk)
        return result;
    // A signature without the version field would leave the session unencrypted on a plain
    // server's terms; IRD has no such session.
    if (!m_signed) {
        nw_log_error(__FILE__, __LINE__, kWhere, "%s: unsigned S1 refused", kWhere);
        return kDigestNotVerified;
    }
    // The peer's public key is used only after the signature of S1 has been verified.
    if ((result = DeriveKeys(s1 + peerKey)) != kOk)
        return result;
    if (IsZero4(s2 + 4))
        nw_log_info(__FILE__, __LINE__, kWhere, "%s: Wait, did the server just refuse signed authetication?", kWhere);
    uint8_t c2[kBlockSize];
    // Tied to the digest found in S1: the server recomputes it in VerifyC2 from the same digest in
    // its own m_local, with the same edge key and length.
    HandshakeMakeAnswer(c2, nullptr, m_keys.edge, IRDKeys::kEdgeKeyLength, s1 + peerDigest);
    // S1 and S2 are in local arrays by now, so the buffer can take the reply.
    buffer.Reset(1);
    buffer.Write(c2, kBlockSize);
    return kOk;
}

int Handshake::ParseC0(NWBuffer& buffer)
{
    uint8_t version = 0;
    if (buffer.Read(&version, 1) != 1)
        return kShortBlock;
    if (version != 3 && version != 6 && version != 8)
        return UnsupportedVersion("IRD::Handshake::ParseC0", version);
    // MakeS0S1S2 sends this back as S0, so a client that opened with 6 is answered with 6.
    m_version = version;
    return kOk;
}

int Handshake::MakeS0S1S2(NWBuffer& buffer)
{
    static const char* const kWhere = "IRD::Handshake::MakeS0S1S2";
    uint8_t c1[kBlockSize];
    if (buffer.Read(c1, kBlockSize) != kBlockSize)
        return kShortBlock;
    m_signed = !IsZero4(c1 + 4);
    // An unsigned C1 would get a plain session that skips the installation's keys.
    if (!m_signed) {
        nw_log_error(__FILE__, __LINE__, kWhere, "%s: unsigned C1 refused, connection to be closed", kWhere);
        return kDigestNotVerified;
    }
    uint32_t peerDigest = 0, peerKey = 0;
    int result = VerifySignature(c1, peerDigest, peerKey, true);
    // The order matters: C1 is verified first, and MakeSignature must come before DeriveKeys,
    // which reads m_local at m_dhPosition. The first failure ends the chain and its code is
    // returned.
    if (result != kOk || (result = MakeSignature(true)) != kOk || (result = DeriveKeys(c1 + peerKey)) != kOk)
        return result;

    uint8_t paddedKey[kPaddedServerKeyLength] = {};
    std::memcpy(paddedKey, m_keys.server, IRDKeys::kServerKeyLength);
    uint8_t s2[kBlockSize];
    HandshakeMakeAnswer(s2, kServerVersion, paddedKey, sizeof paddedKey, c1 + peerDigest);
    buffer.Reset(1);
    buffer.Write(&m_version, 1);
    buffer.Write(m_local, kBlockSize);
    buffer.Write(s2, kBlockSize);
    return kOk;
}

int Handshake::VerifyC2(NWBuffer& buffer)
{
    uint8_t c2[kBlockSize];
    if (buffer.Read(c2, kBlockSize) != kBlockSize)
        return kShortBlock;
    uint8_t expected[kDigestLength];
    // Built from the digest inside the S1 sent earlier, so MakeS0S1S2 must have run on this
    // object.
    HandshakeResponseDigest(c2, m_keys.edge, IRDKeys::kEdgeKeyLength, m_local + m_digestPosition, expected);
    // Compares in a time that does not depend on where the digests differ.
    if (CRYPTO_memcmp(expected, c2 + kSignedLength, kDigestLength) != 0) {
        nw_log_error(__FILE__, __LINE__, "IRD::Handshake::VerifyC2", "Invalid acknowledgement!Connection to be closed.");
        return kDiffieHellmanFailed;
    }
    return kOk;
}

} // namespace IRD
