#pragma once
// Readers of the FLV tag header fields at the start of audio and video message bodies.
#include <cstdint>

namespace NW {
class NWInputStream;
}

namespace FLVUtils {

struct FlvAudioFlags {
    uint32_t soundFormat = 0;  // 10 is AAC
    uint32_t soundRate = 0;
    uint32_t soundSize = 0;
    uint32_t soundType = 0;
};

struct FlvVideoFlags {
    uint32_t keyFrame = 0;
    uint32_t codecId = 0;  // 7 is AVC
};

struct FlvPictureSize {
    uint16_t width = 0;
    uint16_t height = 0;
};

void FlvAudioTagFlags(uint8_t byte, FlvAudioFlags& out);
FlvVideoFlags FlvVideoTagFlags(uint8_t byte);

// Read the bytes after the video flags byte without moving the stream; a body too short or
// without a picture start code leaves the size unchanged.
void FlvH263FrameSize(NW::NWInputStream& in, FlvPictureSize& out);
void FlvScreenFrameSize(NW::NWInputStream& in, FlvPictureSize& out);
void FlvVp6FrameSize(NW::NWInputStream& in, FlvPictureSize& out);
void FlvVp6AlphaFrameSize(NW::NWInputStream& in, FlvPictureSize& out);

} // namespace FLVUtils
