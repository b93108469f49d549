// Both handshake roles over arbitrary peer blocks. The first byte picks the role and whether the
// fuzzed block is signed here first, so the key exchange also meets arbitrary public keys.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzQuiet.h"
#include "Handshake.h"
#include "NWMP/NWBuffer.h"
#include "RTMPCrypto.h"

namespace {

// Drives both ends of the handshake with fuzzer bytes. The low bit of the first byte chooses the
// client path (MakeC0C1, ParseS0, MakeC2FromS1S2) or the server path (ParseC0, ServerMakeS1S2,
// VerifyC2), and the second byte is the version the peer sends. Blocks are cut from the input in
// order and one buffer is refilled for each step. Bytes left over go through DecryptBytes and then
// EncryptBytes on the same handshake object.
constexpr uint32_t kBlock = RTMP::Handshake::kBlockSize;

std::vector<uint8_t> Block(const uint8_t*& data, size_t& size)
{
    // Input shorter than a block is padded with zeros. The caller's data and size move on by what
    // was taken, so a call with nothing left yields an all-zero block.
    std::vector<uint8_t> block(kBlock, 0);
    size_t n = size < kBlock ? size : kBlock;
    std::memcpy(block.data(), data, n);
    data += n;
    size -= n;
    return block;
}

void Sign(std::vector<uint8_t>& block, bool scheme2, const uint8_t* key, uint32_t keyLength)
{
    // Done before the offset and the digest are computed, because the digest has to match the
    // block as it is finally sent.
    if (block[4] == 0 && block[5] == 0 && block[6] == 0 && block[7] == 0)
        block[4] = 1;
    uint32_t position = scheme2 ? RTMP::HandshakeDigestOffset2(block.data()) : RTMP::HandshakeDigestOffset1(block.data());
    RTMP::HandshakeDigest(position, block.data(), key, keyLength, block.data() + position);
}

void Put(NW::NWBuffer& buffer, const std::vector<uint8_t>& bytes)
{
    buffer.Reset(1);
    buffer.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzQuietLogs();
    if (size < 2)
        return 0;
    uint8_t mode = data[0];
    uint8_t version = data[1];
    data += 2;
    size -= 2;
    RTMP::Handshake handshake;
    NW::NWBuffer buffer;
    bool sign = mode & 2;
    bool scheme2 = mode & 4;
    if (mode & 1) {
        handshake.SetEncrypted(mode & 8);
        if (handshake.MakeC0C1(buffer) != 0)
            return 0;
        Put(buffer, {version});
        handshake.ParseS0(buffer);
        std::vector<uint8_t> s1 = Block(data, size);
        std::vector<uint8_t> s2 = Block(data, size);
        if (sign)
            Sign(s1, scheme2, RTMP::Handshake::kServerKey, RTMP::Handshake::kServerPartialKeyLength);
        // S1 is signed before S2 is joined on, since the digest belongs to a single block.
        s1.insert(s1.end(), s2.begin(), s2.end());
        Put(buffer, s1);
        handshake.MakeC2FromS1S2(buffer);
    } else {
        Put(buffer, {version});
        if (handshake.ParseC0(buffer) != 0)
            return 0;
        std::vector<uint8_t> c1 = Block(data, size);
        if (sign)
            Sign(c1, scheme2, RTMP::Handshake::kPlayerKey, RTMP::Handshake::kPlayerPartialKeyLength);
        Put(buffer, c1);
        if (handshake.ServerMakeS1S2(buffer) != 0)
            return 0;
        Put(buffer, Block(data, size));
        handshake.VerifyC2(buffer);
    }
    std::vector<uint8_t> rest(data, data + size);
    handshake.DecryptBytes(rest.data(), static_cast<uint32_t>(rest.size()));
    handshake.EncryptBytes(rest.data(), static_cast<uint32_t>(rest.size()));
    return 0;
}
