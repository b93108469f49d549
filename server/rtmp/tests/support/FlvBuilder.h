#pragma once
// Hand-made FLV files for tests: the file header, then tags with their previous-tag sizes.
#include <sys/stat.h>
#include <utime.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace RTMPTest {

class FlvBuilder {
public:
    FlvBuilder() : m_bytes{'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0} {}

    // The position of the tag's body in the file.
    uint64_t AddTag(uint8_t type, uint32_t timestamp, const std::vector<uint8_t>& body)
    {
        uint32_t size = uint32_t(body.size());
        const uint8_t header[11] = {type, uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size),
                                    uint8_t(timestamp >> 16), uint8_t(timestamp >> 8), uint8_t(timestamp),
                                    uint8_t(timestamp >> 24), 0, 0, 0};
        m_bytes.insert(m_bytes.end(), header, header + 11);
        uint64_t position = m_bytes.size();
        m_bytes.insert(m_bytes.end(), body.begin(), body.end());
        uint32_t previous = size + 11;
        const uint8_t tail[4] = {uint8_t(previous >> 24), uint8_t(previous >> 16), uint8_t(previous >> 8),
                                 uint8_t(previous)};
        m_bytes.insert(m_bytes.end(), tail, tail + 4);
        return position;
    }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    // Writes the file with the given modification time (seconds since 1970; 0 keeps the present).
    bool Save(const std::string& path, int64_t modified = 0) const
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(m_bytes.data()),
                                                    std::streamsize(m_bytes.size()));
        if (modified == 0) return true;
        utimbuf times{modified, modified};
        return utime(path.c_str(), &times) == 0;
    }

private:
    std::vector<uint8_t> m_bytes;
};

// An AVC configuration record whose one SPS gives 62 x 46 (64 x 48 cropped by 2 and 2).
inline const std::vector<uint8_t> kTinyAvcConfig = {0x17, 0, 0, 0, 0, 0x01, 0x42, 0xc0, 0x0d, 0xff, 0xe1, 0x00, 0x08,
                                         0x67, 0x42, 0xc0, 0x0d, 0xda, 0x11, 0xfa, 0xa4, 0x01, 0x00, 0x04,
                                         0x68, 0xce, 0x3c, 0x80};
inline const std::vector<uint8_t> kTinyAacConfig = {0xaf, 0x00, 0x12, 0x10};

// Metadata, the AAC and AVC configurations, then audio and video, and a data tag at 12,345 ms.
inline FlvBuilder TinyFlv()
{
    FlvBuilder flv;
    flv.AddTag(18, 0, {2, 0, 3, 'a', 'b', 'c'});
    flv.AddTag(8, 0, kTinyAacConfig);
    flv.AddTag(9, 0, kTinyAvcConfig);
    flv.AddTag(9, 0, {0x17, 1, 0, 0, 0, 0x65, 0x88, 0x84, 0x00});
    flv.AddTag(8, 23, {0xaf, 0x01, 0x21, 0x10});
    flv.AddTag(9, 40, {0x27, 1, 0, 0, 0, 0x41, 0x9a});
    flv.AddTag(9, 80, {0x17, 1, 0, 0, 0, 0x65, 0x88});
    flv.AddTag(18, 12345, {5, 5, 5});
    return flv;
}

// Video every 40 ms with a keyframe each second, audio between; an AAC configuration first.
inline FlvBuilder LongFlv(uint32_t milliseconds)
{
    FlvBuilder flv;
    flv.AddTag(8, 0, {0xaf, 0x00, 0x12, 0x10});
    for (uint32_t t = 0; t < milliseconds; t += 40) {
        flv.AddTag(9, t, {uint8_t(t % 1000 == 0 ? 0x12 : 0x22), 0, 0, 0x84, 0, 0, 0, 0, 0, 0});
        flv.AddTag(8, t + 20, {0xaf, 0x01, 0x21});
    }
    return flv;
}

} // namespace RTMPTest
