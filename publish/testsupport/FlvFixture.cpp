/*
 * Has ffmpeg write a test FLV, then splits the file into tags held in memory. make stores the path
 * and fills m_tags through read, which also works alone on any path.
 */
#include "publish/testsupport/FlvFixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace publishtest {

bool FlvFixture::make(const std::string& folder, int seconds, int videoKbps) {
  m_path = folder + "/fixture.flv";
  const std::string command =
      "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440 -t " +
      std::to_string(seconds) + " -vf noise=alls=40:allf=t -c:v libx264 -preset ultrafast -g 25 -b:v " + std::to_string(videoKbps) +
      "k -pix_fmt yuv420p -c:a aac -b:a 64k -f flv " + m_path;
  // The file is read only after ffmpeg has exited with 0.
  return std::system(command.c_str()) == 0 && read(m_path, m_tags);
}

bool FlvFixture::read(const std::string& path, std::vector<FlvTag>& tags) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 13 || b[0] != 'F' || b[1] != 'L' || b[2] != 'V') return false;
  // The header gives its own length, big-endian; 4 more bytes skip the first previous-tag size. A
  // 9-byte header puts the first tag at 13.
  size_t p = (uint32_t(b[5]) << 24 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 8 | b[8]) + 4;
  tags.clear();
  while (p + 11 <= b.size()) {
    const uint32_t size = uint32_t(b[p + 1]) << 16 | uint32_t(b[p + 2]) << 8 | b[p + 3];
    // A tag cut off at the end is left out, and the tags before it still count as success.
    if (p + 11 + size > b.size()) break;
    FlvTag tag;
    tag.type = b[p] & 0x1F;
    // The fourth byte holds the top 8 bits: 00 00 28 01 is 0x01000028.
    tag.timestamp = uint32_t(b[p + 4]) << 16 | uint32_t(b[p + 5]) << 8 | b[p + 6] | uint32_t(b[p + 7]) << 24;
    tag.body.assign(b.begin() + long(p + 11), b.begin() + long(p + 11 + size));
    tags.push_back(std::move(tag));
    p += 11 + size + 4;
  }
  return true;
}

size_t FlvFixture::mediaCount() const {
  size_t n = 0;
  for (const FlvTag& tag : m_tags)
    if (tag.type == 8 || tag.type == 9) ++n;
  return n;
}

}  // namespace publishtest
