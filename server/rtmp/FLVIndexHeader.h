#pragma once
// The summary of an FLV index file (53 bytes on disk, big-endian), from which the server builds
// onMetaData and answers the stream length.
#include <cstdint>

namespace FLVUtils {

struct FLVIndexHeader {
    static constexpr uint32_t kSize = 53;

    void Encode(uint8_t* bytes) const;
    void Decode(const uint8_t* bytes);

    uint64_t fileSize = 0;
    uint8_t hasVideo = 0;
    uint8_t hasAudio = 0;
    uint32_t duration = 0;       // the largest tag timestamp, ms
    uint32_t lastVideoTime = 0;  // the largest video tag timestamp, ms
    uint16_t height = 0;
    uint16_t width = 0;
    uint8_t videoCodec = 0;
    uint32_t videoDataRate = 0;
    uint16_t frameRate = 0;
    uint8_t audioCodec = 0;
    uint32_t sampleRate = 0;
    uint32_t sampleSize = 0;
    uint8_t stereo = 0;
    uint32_t videoTags = 0;
    uint32_t keyframes = 0;
    uint32_t records = 0;
    uint8_t hasAac = 0;
    uint8_t hasAvc = 0;
};

} // namespace FLVUtils
