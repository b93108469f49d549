/*
 * Runs ffmpeg and ffprobe through RunCommand and turns their files and printed text into values a
 * test can compare.
 */
#include "media/encoders/testsupport/FfmpegVideoTools.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "media/filewriters/tests/support/FlvTestTools.h"

namespace lvtest {

std::vector<std::uint8_t> FfmpegTestFrames(const std::string& folder, int width, int height, int frames) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string path = folder + "/source_" + size + ".yuv";
  std::string output;
  // A failed run returns before the file is opened, so a leftover from an earlier run is not taken
  // for new frames. At 320x240 each I420 frame takes 115200 bytes.
  if (RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=" + size + ":rate=30 -frames:v " +
                     std::to_string(frames) + " -pix_fmt yuv420p -f rawvideo " + path,
                 &output) != 0)
    return {};
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string FfmpegDecodeErrors(const std::string& path) {
  std::string output;
  // An empty string means a clean decode, so a failure that printed nothing needs a text of its
  // own.
  if (RunCommand("ffmpeg -nostdin -v error -xerror -i " + path + " -f null -", &output) != 0 && output.empty())
    return "ffmpeg failed";
  return output;
}

std::vector<bool> FfprobeKeyFlags(const std::string& path) {
  std::string output;
  if (RunCommand("ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 " + path, &output) != 0)
    return {};
  std::vector<bool> keys;
  std::istringstream lines(output);
  // Each packet prints one line whose first character is K for a key frame. Blank lines are
  // skipped to keep the indexes in step with the packets.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) keys.push_back(line[0] == 'K');
  return keys;
}

}  // namespace lvtest
