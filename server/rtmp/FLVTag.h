#pragma once
// One record of an FLV index file: where an audio or video tag of the media file lies, its time
// and its keyframe flag. 40 bytes on disk, numbers little-endian.
#include <cstdint>

namespace FLVUtils {

class FLVTag {
public:
    static constexpr uint32_t kSize = 40;

    void Decode(const uint8_t* bytes);
    void Encode(uint8_t* bytes) const;
    uint64_t Position() const { return uint64_t(m_positionHigh) << 32 | m_positionLow; }
    void SetPosition(uint64_t position)
    {
        m_positionLow = static_cast<uint32_t>(position);
        m_positionHigh = static_cast<uint32_t>(position >> 32);
    }

    uint8_t m_type = 0;
    uint32_t m_timestamp = 0;
    uint32_t m_sincePrevious = 0;
    uint32_t m_positionLow = 0;
    uint32_t m_positionHigh = 0;
    uint32_t m_bodySize = 0;
    uint8_t m_keyframe = 0;
    uint32_t m_previousTagSize = 0;
    uint32_t m_recordNumber = 0;
};

} // namespace FLVUtils
