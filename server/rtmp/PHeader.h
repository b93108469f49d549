#pragma once
// Header record of one chunk stream and of every packet.
#include <cstdint>

namespace RTMP {

struct PHeader {
    enum ChunkType : uint32_t { kFirstChunk = 1, kMiddleChunk = 2, kLastChunk = 3, kOnlyChunk = 4 };
    enum Flags : uint32_t {
        kAbsoluteTimestamp = 1 << 0,  // when sending: forces a format-0 header
        kExtendedTimestamp = 1 << 1,
        kVideoKeyFrame = 1 << 2,
        kQueuedAudio = 1 << 3,
        kVideoConfig = 1 << 4,
        kAudioConfig = 1 << 5,
    };

    uint32_t channel = 0;
    // Absolute message time in milliseconds, in both directions.
    uint32_t timestamp = 0;
    uint32_t length = 0;
    uint32_t type = 0;
    uint32_t streamId = 0;
    uint32_t chunkType = 0;
    uint32_t finishedSize = 0;
    uint32_t chunkSize = 0;
    uint32_t flags = 0;
    // The increment that the last header of formats 1 and 2 carried (the timestamp after format 0);
    // a format-3 header that starts a message applies it again.
    uint32_t timestampDelta = 0;

    void Dump() const;
};

} // namespace RTMP
