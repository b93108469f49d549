#include "HandshakeIO.h"

#include "NWMP/NWBuffer.h"

#include "Handshake.h"

namespace RTMP {

bool TakeHandshakeBytes(NW::NWBuffer& received, NW::NWBuffer& block, uint32_t size)
{
    if (received.GetReadable() < size || size > 2 * Handshake::kBlockSize) return false;
    uint8_t bytes[2 * Handshake::kBlockSize];
    received.Read(bytes, size);
    // A connection that waits for its next handshake block holds no block for it.
    if (received.GetReadable() == 0) received.Reset(0);
    block.Reset(1);
    block.Write(bytes, size);
    return true;
}

bool MoveToParser(Handshake& handshake, NW::NWBuffer& received, NW::NWBuffer& parserBuffer)
{
    if (handshake.DecryptIncoming(received) != 0) return false;
    uint32_t n = 0;
    while (uint8_t* bytes = received.ReadPtr(NW::NWBuffer::kBlockSize, n)) parserBuffer.Write(bytes, n);
    received.Reset(0);
    return true;
}

} // namespace RTMP
