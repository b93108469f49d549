#include "publish/testsupport/RecordingProbe.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "publish/testsupport/PeerProcess.h"

namespace publishtest {

namespace {

// ffprobe's packet entries for a file, one line a packet, the trailing commas cut.
std::vector<std::string> PacketLines(const std::string& path, const std::string& options) {
  const std::string out = CommandOutput("ffprobe -v error " + options + " -of csv=p=0 '" + path + "' 2>&1");
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = out.substr(at, end - at);
    // A packet with new codec data gets a trailing field of its own, on a line of its own.
    while (!line.empty() && line.back() == ',') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace

std::vector<std::string> FfprobePackets(const std::string& path) {
  return PacketLines(path, "-show_entries packet=codec_type,pts");
}

std::vector<VideoPacket> FfprobeVideoPackets(const std::string& path) {
  std::vector<VideoPacket> packets;
  for (const std::string& line : PacketLines(path, "-select_streams v -show_entries packet=dts_time,size")) {
    VideoPacket packet;
    if (std::sscanf(line.c_str(), "%lf,%ld", &packet.seconds, &packet.bytes) == 2) packets.push_back(packet);
  }
  return packets;
}

void WaitUntilWritten(const std::string& path) {
  std::error_code ec;
  uintmax_t last = 0;
  // Half a second without growth: a server on a busy machine can pause between writes.
  int unchanged = 0;
  for (int i = 0; i < 100 && unchanged < 5; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uintmax_t size = std::filesystem::file_size(path, ec);
    unchanged = !ec && size > 0 && size == last ? unchanged + 1 : 0;
    last = ec ? 0 : size;
  }
}

bool DecodesCleanly(const std::string& path, std::string* output) {
  const std::string out = CommandOutput("ffmpeg -nostdin -v error -xerror -i '" + path + "' -f null - 2>&1; echo rc=$?");
  if (output) *output = out;
  return out.find("rc=0\n") != std::string::npos;
}

}  // namespace publishtest
