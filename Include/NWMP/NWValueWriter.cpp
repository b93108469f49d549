/*
 * Packs an integer into as few U29 bytes as its size allows, high bits first, the top bit of a
 * byte meaning that more follow.
 */
#include "NWMP/NWValueWriter.h"

#include "NWMP/NWOutputStream.h"

namespace NW {

uint32_t nw_write_u29(NWOutputStream& out, uint32_t value)
{
    // The top three bits are dropped without an error.
    uint32_t v = value & 0x1FFFFFFF;
    uint8_t b[4];
    uint32_t n;
    if (v < 0x80) {
        b[0] = static_cast<uint8_t>(v);
        n = 1;
    } else if (v < 0x4000) {
        // 300 (0x12C) gives 0x82 0x2C: 300 >> 7 is 2 plus the continuation bit, then the low seven
        // bits.
        b[0] = static_cast<uint8_t>((v >> 7) | 0x80);
        b[1] = static_cast<uint8_t>(v & 0x7F);
        n = 2;
    } else if (v < 0x200000) {
        b[0] = static_cast<uint8_t>((v >> 14) | 0x80);
        b[1] = static_cast<uint8_t>((v >> 7) | 0x80);
        b[2] = static_cast<uint8_t>(v & 0x7F);
        n = 3;
    } else {
        // The last of four bytes carries 8 bits.
        b[0] = static_cast<uint8_t>((v >> 22) | 0x80);
        b[1] = static_cast<uint8_t>((v >> 15) | 0x80);
        b[2] = static_cast<uint8_t>((v >> 8) | 0x80);
        b[3] = static_cast<uint8_t>(v & 0xFF);
        n = 4;
    }
    return out.Write(b, n);
}

} // namespace NW
