#pragma once
// An H.264 and AAC FLV made by ffmpeg, read into its tags, for publishing tests.
#include <cstdint>
#include <string>
#include <vector>

namespace publishtest {

struct FlvTag {
  uint8_t type;  // 8 audio, 9 video, 18 script data
  uint32_t timestamp;
  std::vector<uint8_t> body;
};

class FlvFixture {
 public:
  // seconds of a noisy 320x240 test pattern at 25 frames per second (a key frame every second,
  // the noise keeps the bit rate up) and a 440 Hz tone, at the given video bit rate.
  bool make(const std::string& folder, int seconds, int videoKbps);
  // Reads any FLV file into its tags; false when it is not one.
  static bool read(const std::string& path, std::vector<FlvTag>& tags);

  const std::string& path() const { return m_path; }
  const std::vector<FlvTag>& tags() const { return m_tags; }
  // The media tags (audio and video) only.
  size_t mediaCount() const;

 private:
  std::string m_path;
  std::vector<FlvTag> m_tags;
};

}  // namespace publishtest
