#pragma once
// Reading back what a server recorded.
#include <string>
#include <vector>

namespace publishtest {

// The packets ffprobe reads from a media file: "audio,<pts>" and "video,<pts>" in file order.
std::vector<std::string> FfprobePackets(const std::string& path);
// The video packets ffprobe reads from a media file, in file order: decoding time and payload bytes.
struct VideoPacket {
  double seconds = 0;
  long bytes = 0;
};
std::vector<VideoPacket> FfprobeVideoPackets(const std::string& path);
// Waits (up to 10 s) until a file exists and has stopped growing.
void WaitUntilWritten(const std::string& path);
// True when ffmpeg decodes the file with -xerror; the output otherwise.
bool DecodesCleanly(const std::string& path, std::string* output);

}  // namespace publishtest
