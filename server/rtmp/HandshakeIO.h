#pragma once
// Steps that every RTMP-framed connection takes on its receive buffer, whichever end it is: a
// handshake block taken from what has arrived, and new chunk bytes deciphered and handed to the
// chunk parser's buffer.
#include <cstdint>

namespace NW {
class NWBuffer;
}

namespace RTMP {

class Handshake;

// Moves the next size bytes (at most two blocks, as IRD also takes them) of received into block, which then holds only
// them; false, and nothing moved, while fewer have arrived.
bool TakeHandshakeBytes(NW::NWBuffer& received, NW::NWBuffer& block, uint32_t size);
// Deciphers the received bytes and appends them to the parser's buffer, emptying received;
// false when they cannot be deciphered.
bool MoveToParser(Handshake& handshake, NW::NWBuffer& received, NW::NWBuffer& parserBuffer);

} // namespace RTMP
