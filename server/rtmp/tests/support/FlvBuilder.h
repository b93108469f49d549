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

} // namespace RTMPTest
