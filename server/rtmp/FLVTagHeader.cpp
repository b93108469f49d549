/*
 * Takes codec flags and picture sizes out of the leading bytes of FLV audio and video bodies with
 * shifts and masks. The size readers peek a fixed number of bytes and return early when fewer are
 * there.
 */
#include "FLVTagHeader.h"

#include "NWMP/NWInputStream.h"

namespace FLVUtils {

// 0xAF gives format 10, rate 3, size 1 and type 1.
void FlvAudioTagFlags(uint8_t byte, FlvAudioFlags& out)
{
    out.soundFormat = byte >> 4;
    out.soundRate = (byte >> 2) & 3;
    out.soundSize = (byte >> 1) & 1;
    out.soundType = byte & 1;
}

// 0x17 gives keyFrame 1 and codecId 7; 0x27 gives keyFrame 0, as only frame type 1 counts.
FlvVideoFlags FlvVideoTagFlags(uint8_t byte)
{
    FlvVideoFlags flags;
    flags.keyFrame = (byte >> 4) == 1 ? 1 : 0;
    flags.codecId = byte & 0x0F;
    return flags;
}

void FlvH263FrameSize(NW::NWInputStream& in, FlvPictureSize& out)
{
    uint8_t b[9];
    if (in.Peek(b, sizeof b) != sizeof b || b[0] != 0 || b[1] != 0 || !(b[2] & 0x80))
        return;
    static const uint16_t kFixed[][2] = {{352, 288}, {176, 144}, {128, 96}, {320, 240}, {160, 120}};
    // The three-bit size code straddles two bytes: the low two bits of b3, then the top bit of b4.
    // Code 7 matches no branch and leaves the size unchanged.
    uint32_t code = ((b[3] & 3) << 1) | (b[4] >> 7);
    if (code == 0) {
        out.width = static_cast<uint16_t>(((b[4] & 0x7F) << 1) | (b[5] >> 7));
        out.height = static_cast<uint16_t>(((b[5] & 0x7F) << 1) | (b[6] >> 7));
    } else if (code == 1) {
        // 16-bit fields starting at bit 6 of b4.
        uint64_t bits = 0;
        for (int i = 4; i < 9; ++i)
            bits = bits << 8 | b[i];
        // Of the 40 bits gathered, one belongs to the size code and 16 to the width, so 23 lie
        // below the width and 7 below the height.
        out.width = static_cast<uint16_t>(bits >> 23);
        out.height = static_cast<uint16_t>(bits >> 7);
    } else if (code <= 6) {
        out.width = kFixed[code - 2][0];
        out.height = kFixed[code - 2][1];
    }
}

void FlvScreenFrameSize(NW::NWInputStream& in, FlvPictureSize& out)
{
    uint8_t b[4];
    if (in.Peek(b, sizeof b) != sizeof b)
        return;
    out.width = static_cast<uint16_t>(((b[0] & 0x0F) << 8) | b[1]);
    out.height = static_cast<uint16_t>(((b[2] & 0x0F) << 8) | b[3]);
}

void FlvVp6FrameSize(NW::NWInputStream& in, FlvPictureSize& out)
{
    uint8_t b[5];
    if (in.Peek(b, sizeof b) != sizeof b)
        return;
    // Sizes count 16-pixel blocks, less the crop in b0: b4 = 120, b3 = 68 and b0 = 0x08 give 1920
    // by 1080.
    out.width = static_cast<uint16_t>(b[4] * 16 - (b[0] >> 4));
    out.height = static_cast<uint16_t>(b[3] * 16 - (b[0] & 0x0F));
}

void FlvVp6AlphaFrameSize(NW::NWInputStream& in, FlvPictureSize& out)
{
    uint8_t b[8];
    if (in.Peek(b, sizeof b) != sizeof b)
        return;
    out.width = static_cast<uint16_t>(b[7] * 16 - (b[0] >> 4));
    out.height = static_cast<uint16_t>(b[6] * 16 - (b[0] & 0x0F));
}

} // namespace FLVUtils
