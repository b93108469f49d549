/*
 * Converts an index record between its fields and its 40-byte image, number by number, so that
 * struct padding and the host's byte order never reach the file.
 */
#include "FLVTag.h"


namespace FLVUtils {

namespace {

uint32_t GetLE(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void PutLE(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

void FLVTag::Decode(const uint8_t* b)
{
    m_type = b[4];
    m_timestamp = GetLE(b + 8);
    m_sincePrevious = GetLE(b + 12);
    m_positionLow = GetLE(b + 16);
    m_positionHigh = GetLE(b + 20);
    m_bodySize = GetLE(b + 24);
    m_keyframe = b[28];
    m_previousTagSize = GetLE(b + 32);
    m_recordNumber = GetLE(b + 36);
}

// The caller provides kSize writable bytes. The offsets mirror those in Decode, so both must
// change together; bytes 0-3, 5-7 and 29-31 carry no field.
void FLVTag::Encode(uint8_t* b) const
{
    // The reserved bytes are written as zeros.
    for (uint32_t i = 0; i < kSize; ++i) b[i] = 0;
    b[4] = m_type;
    PutLE(b + 8, m_timestamp);
    PutLE(b + 12, m_sincePrevious);
    PutLE(b + 16, m_positionLow);
    PutLE(b + 20, m_positionHigh);
    PutLE(b + 24, m_bodySize);
    b[28] = m_keyframe;
    PutLE(b + 32, m_previousTagSize);
    PutLE(b + 36, m_recordNumber);
}

} // namespace FLVUtils
