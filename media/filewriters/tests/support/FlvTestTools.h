#pragma once
// For tests around FLV files: the tags of a file, and outside programs (ffmpeg, ffprobe,
// flvmeta) run with their output captured.
#include <cstdint>
#include <string>
#include <vector>

namespace lvtest {

struct FlvTag {
  uint8_t type;  // 8 audio, 9 video, 18 script data
  uint32_t timestamp;
  std::vector<uint8_t> body;
};

// The whole tags of an FLV file; `wholeBytes` (when given) is where the last whole tag ends.
std::vector<FlvTag> ReadFlvTags(const std::string& path, std::size_t* wholeBytes = nullptr);

// Runs a shell command; its exit status, with standard output and error in `output`.
int RunCommand(const std::string& command, std::string* output);

// A new, empty folder below the temporary folder, for one test.
std::string MakeTestFolder(const std::string& name);

}  // namespace lvtest
