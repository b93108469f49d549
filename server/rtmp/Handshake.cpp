/*
 * Runs the RTMP handshake for both roles, with the block building and digest work left to the
 * shared handshake steps. A server calls ParseC0, ServerMakeS1S2 and VerifyC2; a client calls
 * MakeC0C1, ParseS0 and MakeC2FromS1S2. The version byte settles m_encrypted for a server, and the
 * peer's version field settles m_signed; together they choose the variant. The local block must
 * live until the keys are derived, because our public key is read back out of it. Its release
 * marks the end of the handshake.
 */
#include "Handshake.h"
#include "ClientLogRate.h"

#include <cstring>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWMutex.h"

using namespace NW;

namespace RTMP {

namespace {

constexpr uint8_t kServerVersion[4] = {3, 0, 1, 123};
constexpr uint8_t kClientVersion[4] = {9, 0, 124, 2};

// One lock around every RC4 step of every RTMP connection.
NWMutex& RC4Lock()
{
    // Built on first use and shared by the Handshake objects, whose ciphers keep a reference to
    // it.
    static NWMutex lock;
    return lock;
}

// Applied to bytes 4 to 7 of a peer's block, where zeros mean that the peer does not sign.
bool IsZero4(const uint8_t* bytes)
{
    return (bytes[0] | bytes[1] | bytes[2] | bytes[3]) == 0;
}

} // namespace

// The 36 characters of text sign and verify S1; S2 is signed with all 68 bytes. kPlayerKey is
// split the same way, 30 characters and then 32 bytes.
const uint8_t Handshake::kServerKey[68] = {
    'G', 'e', 'n', 'u', 'i', 'n', 'e', ' ', 'A', 'd', 'o', 'b', 'e', ' ', 'F', 'l', 'a', 's',
    'h', ' ', 'M', 'e', 'd', 'i', 'a', ' ', 'S', 'e', 'r', 'v', 'e', 'r', ' ', '0', '0', '1',
    0xF0, 0xEE, 0xC2, 0x4A, 0x80, 0x68, 0xBE, 0xE8, 0x2E, 0x00, 0xD0, 0xD1, 0x02, 0x9E, 0x7E, 0x57,
    0x6E, 0xEC, 0x5D, 0x2D, 0x29, 0x80, 0x6F, 0xAB, 0x93, 0xB8, 0xE6, 0x36, 0xCF, 0xEB, 0x31, 0xAE};

const uint8_t Handshake::kPlayerKey[62] = {
    'G', 'e', 'n', 'u', 'i', 'n', 'e', ' ', 'A', 'd', 'o', 'b', 'e', ' ', 'F', 'l', 'a', 's',
    'h', ' ', 'P', 'l', 'a', 'y', 'e', 'r', ' ', '0', '0', '1',
    0xF0, 0xEE, 0xC2, 0x4A, 0x80, 0x68, 0xBE, 0xE8, 0x2E, 0x00, 0xD0, 0xD1, 0x02, 0x9E, 0x7E, 0x57,
    0x6E, 0xEC, 0x5D, 0x2D, 0x29, 0x80, 0x6F, 0xAB, 0x93, 0xB8, 0xE6, 0x36, 0xCF, 0xEB, 0x31, 0xAE};

Handshake::Handshake() : HandshakeSession(RC4Lock()) {}

uint8_t* Handshake::Local()
{
    // Zero-filled, as an unsigned S1 is.
    if (!m_local) m_local = std::make_unique<uint8_t[]>(kBlockSize);
    return m_local.get();
}

int Handshake::ParseC0(NWBuffer& buffer)
{
    uint8_t version = 0;
    if (buffer.Read(&version, 1) != 1)
        return kShortBlock;
    // Kept because ServerMakeS1S2 sends the same number back as S0.
    m_version = version;
    if (version == 6 || version == 8) {
        m_encrypted = 1;
    } else if (version != 3) {
        static ClientLogRate rate("RTMP::Handshake::ParseC0");
        if (rate.Admit())
            nw_log_error(__FILE__, __LINE__, "RTMP::Handshake::ParseC0", "Server doesn't support this RTMP version[%d]",
                         version);
        return kUnsupportedVersion;
    }
    return kOk;
}

// Null arguments switch parts off: no version and no digest when unsigned, no key pair when
// unencrypted. m_signed and m_encrypted must therefore be settled before this call.
int Handshake::MakeSignature(bool serverSide)
{
    const uint8_t* version = serverSide ? kServerVersion : kClientVersion;
    const uint8_t* key = serverSide ? kServerKey : kPlayerKey;
    uint32_t keyLength = serverSide ? kServerPartialKeyLength : kPlayerPartialKeyLength;
    return HandshakeMakeLocalBlock(Local(), m_signed ? version : nullptr, m_encrypted ? &m_dh : nullptr, m_dhPosition,
                                   m_signed ? key : nullptr, keyLength, m_digestPosition,
                                   "RTMP::Handshake::MakeSignature");
}

// The key is that of the side that made the block: the player key for C1, the server key for S1.
// Both positions come back as offsets into the block.
int Handshake::VerifySignature(const uint8_t* block, uint32_t& digestPosition, uint32_t& keyPosition,
                               bool playerKey)
{
    const uint8_t* key = playerKey ? kPlayerKey : kServerKey;
    uint32_t keyLength = playerKey ? kPlayerPartialKeyLength : kServerPartialKeyLength;
    static ClientLogRate rate("RTMP::Handshake::VerifySignature");
    return HandshakeVerifyPeer(block, key, keyLength, digestPosition, keyPosition, rate,
                               "RTMP::Handshake::VerifySignature");
}

// Needs an earlier MakeSignature with m_encrypted set, which creates m_dh and places our public
// key at m_dhPosition. On success the caller owns both schedules until it installs them.
int Handshake::GetKey(const uint8_t* peerKey, RC4Schedule*& incoming, RC4Schedule*& outgoing)
{
    if (HandshakeDeriveCipher(m_dh, peerKey, Local() + m_dhPosition, incoming, outgoing) == kOk) return kOk;
    nw_log_info(__FILE__, __LINE__, "RTMP::Handshake::GetKey", "%s: Wrong secret key position!",
                "RTMP::Handshake::GetKey");
    return kDiffieHellmanFailed;
}

int Handshake::ServerMakeS1S2(NWBuffer& buffer)
{
    // C1 is copied out because the same buffer is then reset and filled with the answer, while C1
    // is still needed for its digest, its key or its echo.
    uint8_t c1[kBlockSize];
    if (buffer.Read(c1, kBlockSize) != kBlockSize)
        return kShortBlock;
    m_signed = IsZero4(c1 + 4) ? 0 : 1;
    buffer.Reset(1);
    uint8_t s0 = static_cast<uint8_t>(m_version);

    if (!m_signed) {
        // Without the digest there is no key exchange: an encrypted session cannot start.
        if (m_encrypted) {
            nw_log_error(__FILE__, __LINE__, "RTMP::Handshake::ServerMakeS1S2",
                         "Encrypted RTMP version[%d] needs a signed C1", m_version);
            return kDigestNotVerified;
        }
        // The unsigned answer is S0, an all-zero S1, and C1 echoed as S2.
        std::memset(Local(), 0, kBlockSize);
        buffer.Write(&s0, 1);
        buffer.Write(Local(), kBlockSize);
        buffer.Write(c1, kBlockSize);
        return kOk;
    }

    uint32_t peerDigest = 0, peerKey = 0;
    // C1 is verified before our own block is made, so a peer with a bad digest costs no key pair.
    int result = VerifySignature(c1, peerDigest, peerKey, true);
    if (result != kOk)
        return result;
    if ((result = MakeSignature(true)) != kOk)
        return result;
    if (m_encrypted) {
        RC4Schedule* incoming = nullptr;
        RC4Schedule* outgoing = nullptr;
        // Must follow MakeSignature, as the secret needs our private key and the public key just
        // written into S1.
        if ((result = GetKey(c1 + peerKey, incoming, outgoing)) != kOk)
            return result;
        // The cipher takes over both schedules. S0, S1 and S2 are written below as plain bytes;
        // running EncryptOutgoing over them would also advance the keystream.
        m_cipher.Install(incoming, outgoing);
    }

    uint8_t s2[kBlockSize];
    HandshakeMakeAnswer(s2, kServerVersion, kServerKey, sizeof kServerKey, c1 + peerDigest);
    buffer.Write(&s0, 1);
    buffer.Write(Local(), kBlockSize);
    buffer.Write(s2, kBlockSize);
    return kOk;
}

int Handshake::VerifyC2(NWBuffer& buffer)
{
    uint8_t c2[kBlockSize];
    uint32_t n = buffer.Read(c2, kBlockSize);
    static ClientLogRate rate("RTMP::Handshake::VerifyC2");
    // An unsigned C2 is compared with the zero-filled S1. Admit stands last, so it is asked only
    // once a mismatch is found.
    if (!m_signed && (n != kBlockSize || std::memcmp(c2, Local(), kBlockSize) != 0) && rate.Admit())
        nw_log_warning(__FILE__, __LINE__, "RTMP::Handshake::VerifyC2", "%s: client signature does not match!",
                       "RTMP::Handshake::VerifyC2");
    // GetLocalBlock returns null from here on; another call to Local would make a fresh zeroed
    // block, not bring S1 back.
    m_local.reset();
    return kOk;
}

int Handshake::MakeC0C1(NWBuffer& buffer)
{
    // Must come before C0 is written, since ParseS0 later compares the server's answer with this
    // same m_version.
    if (m_encrypted)
        m_version = 6;
    buffer.Reset(1);
    uint8_t c0 = static_cast<uint8_t>(m_version);
    buffer.Write(&c0, 1);
    // On failure the buffer already holds C0 without its C1, so it must not be sent.
    int result = MakeSignature(false);
    if (result != kOk)
        return result;
    buffer.Write(Local(), kBlockSize);
    return kOk;
}

int Handshake::ParseS0(NWBuffer& buffer)
{
    uint8_t version = 0;
    if (buffer.Read(&version, 1) != 1)
        return kShortBlock;
    // The server has to repeat the version we sent: after C0 = 6, an S0 of 3 ends the attempt.
    if (version != m_version) {
        nw_log_error(__FILE__, __LINE__, "RTMP::Handshake::ParseS0", "Server doesn't support this RTMP version[%d]",
                     version);
        return kUnsupportedVersion;
    }
    return kOk;
}

int Handshake::MakeC2FromS1S2(NWBuffer& buffer)
{
    static const char* const kWhere = "RTMP::Handshake::MakeC2FromS1S2";
    uint8_t s1[kBlockSize];
    uint8_t s2[kBlockSize];
    if (buffer.Read(s1, kBlockSize) != kBlockSize || buffer.Read(s2, kBlockSize) != kBlockSize)
        return kShortBlock;
    // Until now m_signed described our C1; from here it tells whether the server signed.
    m_signed = IsZero4(s1 + 4) ? 0 : 1;

    // A plain server signs nothing: answer with its S1, unless we asked for encryption, which
    // needs its signed key.
    if (!m_signed && !m_encrypted) {
        // A plain server echoes C1 as S2. A difference is only logged and the handshake goes on.
        if (std::memcmp(s2, Local(), kBlockSize) != 0)
            nw_log_warning(__FILE__, __LINE__, kWhere, "%s: client signature does not match!", kWhere);
        buffer.Reset(1);
        buffer.Write(s1, kBlockSize);
        m_local.reset();
        return kOk;
    }

    uint32_t peerDigest = 0, peerKey = 0;
    if (VerifySignature(s1, peerDigest, peerKey, false) != kOk)
        return kDigestNotVerified;
    // Held in locals until C2 is written. No return lies between GetKey and Install; one added
    // there would have to free both schedules.
    RC4Schedule* incoming = nullptr;
    RC4Schedule* outgoing = nullptr;
    if (m_encrypted) {
        int result = GetKey(s1 + peerKey, incoming, outgoing);
        if (result != kOk)
            return result;
    }
    if (IsZero4(s2 + 4))
        nw_log_info(__FILE__, __LINE__, kWhere, "%s: Wait, did the server just refuse signed authetication?", kWhere);
    uint8_t c2[kBlockSize];
    // With a null version C2 is random from byte 0, and its closing digest depends on the digest
    // found in S1.
    HandshakeMakeAnswer(c2, nullptr, kPlayerKey, sizeof kPlayerKey, s1 + peerDigest);
    buffer.Reset(1);
    buffer.Write(c2, kBlockSize);
    if (m_encrypted)
        m_cipher.Install(incoming, outgoing);
    // Only now, because GetKey read our public key out of this block.
    m_local.reset();
    return kOk;
}

} // namespace RTMP
