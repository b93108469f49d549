/*
 * Checks how the first bytes of FLV audio and video tags are split into fields and how picture
 * sizes are read from H.263, screen video and VP6 bodies. Both tests run tables of handmade bytes,
 * and the size readers share one signature so that a single loop can drive them. A body without a
 * usable size must give 0 by 0.
 */
#include "FLVTagHeader.h"

#include <gtest/gtest.h>

#include <vector>

#include "NWMP/NWMemInputStream.h"

using namespace FLVUtils;

TEST(FlvTagFlags, AudioAndVideoFlagBytes)
{
    FlvAudioFlags audio;
    // 0xAF is 1010 11 1 1 in binary: format 10, rate 3, size 1, type 1.
    FlvAudioTagFlags(0xAF, audio);
    EXPECT_EQ(audio.soundFormat, 10u);
    EXPECT_EQ(audio.soundRate, 3u);
    EXPECT_EQ(audio.soundSize, 1u);
    EXPECT_EQ(audio.soundType, 1u);
    FlvAudioTagFlags(0x22, audio);
    EXPECT_EQ(audio.soundFormat, 2u);
    EXPECT_EQ(audio.soundRate, 0u);
    EXPECT_EQ(audio.soundSize, 1u);
    EXPECT_EQ(audio.soundType, 0u);

    // The upper four bits are the frame type and the lower four the codec. Only type 1 counts as a
    // key frame, so 0x57 gives key 0, codec 7.
    struct Case {
        uint8_t byte;
        uint32_t key;
        uint32_t codec;
    } cases[] = {{0x17, 1, 7}, {0x27, 0, 7}, {0x12, 1, 2}, {0x24, 0, 4}, {0x57, 0, 7}};
    for (const Case& c : cases) {
        FlvVideoFlags video = FlvVideoTagFlags(c.byte);
        EXPECT_EQ(video.keyFrame, c.key) << int(c.byte);
        EXPECT_EQ(video.codecId, c.codec) << int(c.byte);
    }
}

TEST(FlvFrameSize, ReadersLeaveTheStreamWhereItWas)
{
    using Reader = void (*)(NW::NWInputStream&, FlvPictureSize&);
    // VP6 stores height before width in units of 16 pixels, so 15 and 20 give 320 by 240. The crop
    // byte 0x21 then takes 2 off the width and 1 off the height.
    struct Case {
        const char* what;
        Reader reader;
        std::vector<uint8_t> body;
        uint16_t width;
        uint16_t height;
    } cases[] = {
        // H.263 picture start code, size code 5 in the low bits of b3 and the top bit of b4.
        {"h263 code 5", FlvH263FrameSize, {0x00, 0x00, 0x84, 0x02, 0x80, 0, 0, 0, 0}, 320, 240},
        {"h263 code 0", FlvH263FrameSize, {0x00, 0x00, 0x84, 0x00, 0x05, 0x01, 0x00, 0, 0}, 10, 2},
        {"h263 code 1", FlvH263FrameSize, {0x00, 0x00, 0x84, 0x00, 0x81, 0x40, 0x00, 0xF0, 0x00}, 640, 480},
        {"h263 no start code", FlvH263FrameSize, {0x00, 0x01, 0x84, 0x02, 0x80, 0, 0, 0, 0}, 0, 0},
        {"h263 code 7", FlvH263FrameSize, {0x00, 0x00, 0x84, 0x03, 0x80, 0, 0, 0, 0}, 0, 0},
        {"screen", FlvScreenFrameSize, {0x11, 0x40, 0x20, 0xF0}, 0x140, 0xF0},
        {"vp6", FlvVp6FrameSize, {0x00, 0, 0, 15, 20}, 320, 240},
        {"vp6 crop", FlvVp6FrameSize, {0x21, 0, 0, 15, 20}, 318, 239},
        {"vp6 alpha", FlvVp6AlphaFrameSize, {0x00, 0, 0, 0, 0, 0, 15, 20}, 320, 240},
        {"vp6 short", FlvVp6FrameSize, {0x00, 0, 0, 15}, 0, 0},
    };
    for (const Case& c : cases) {
        NW::NWMemInputStream in(c.body.data(), static_cast<uint32_t>(c.body.size()));
        FlvPictureSize size;
        c.reader(in, size);
        EXPECT_EQ(size.width, c.width) << c.what;
        EXPECT_EQ(size.height, c.height) << c.what;
        // The position must be back at 0 even after a short or unrecognised body, because the same
        // bytes are still to be read as picture data.
        EXPECT_EQ(in.Tell(), 0u) << c.what;
    }
}
