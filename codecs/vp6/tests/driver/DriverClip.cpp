/*
 * Codes a series of pictures through driver messages and collects each coded frame with its input
 * index, key flag and optional reconstruction. Coding opens an instance, sets the record, begins,
 * sends a frame time before each compress, then ends and closes. One ok flag runs through these
 * steps, so a failure skips the rest but still reaches the close. Packet listing is separate and
 * reads ffprobe's output.
 */
#include "codecs/vp6/tests/driver/DriverClip.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "codecs/vp6/tests/coding/CodingTestSupport.h"
#include "codecs/vp6/tests/driver/DriverTestSupport.h"

namespace vp6::test {

std::vector<std::uint8_t> ClipRecord(int width, int height, int kilobits) {
  std::vector<std::uint8_t> record = FilterRecord(width, height);
  const std::pair<std::size_t, int> fields[] = {
      {28, kilobits}, {68, 63}, {128, 101}, {kForceKeyFrameEveryOffset, 30}, {188, 1000}, {192, 1250},
      {200, 35}, {204, 45}, {232, 90}, {240, 1500}, {268, 0}, {2060, 1000}};
  for (const auto& [offset, value] : fields) PutWord(record, offset, value);
  return record;
}

void PutPath(std::vector<std::uint8_t>& record, std::size_t offset, const std::string& path) {
  // Clearing all 512 bytes removes the tail of a longer earlier path; copying at most 511 keeps
  // the last byte zero, so an overlong path is cut but still terminated.
  std::memset(record.data() + offset, 0, 512);
  std::memcpy(record.data() + offset, path.c_str(), std::min<std::size_t>(path.size(), 511));
}

CodedClip CodeClip(std::vector<std::uint8_t> record, const std::vector<Picture>& pictures, const ClipOptions& options) {
  CodedClip clip;
  if (pictures.empty()) return clip;
  const int width = pictures.front().width, height = pictures.front().height;
  const DWORD_PTR id = OpenCodec(ICMODE_COMPRESS, options.handler);
  if (id == 0) return clip;
  bool ok = SetState(id, record) == 4400;
  const BITMAPINFOHEADER input = Header(width, -height, MakeFourCC('I', '4', '2', '0'), 12);
  BITMAPINFOHEADER output = input;
  output.biCompression = options.handler;
  ok = ok && Send(id, ICM_COMPRESS_BEGIN, P(&input), P(&output)) == ICERR_OK;
  CompressCall call(input, 1);
  std::vector<std::uint8_t> frame;
  for (std::size_t f = 0; ok && f < pictures.size(); ++f) {
    const Picture& p = pictures[f];
    frame.assign(p.y.begin(), p.y.end());
    frame.insert(frame.end(), p.u.begin(), p.u.end());
    frame.insert(frame.end(), p.v.begin(), p.v.end());
    if (static_cast<int>(f) == options.scalingFrame)
      ok = Send(id, VP6_SET_SCALING, reinterpret_cast<LPARAM>(options.scaling.c_str())) == ICERR_OK;
    // Multiplying before dividing keeps rounding from building up over the clip: frame 1 gets
    // 333333 and frame 3 exactly 1000000. The time is sent as two words, low half first.
    const std::uint64_t time = f * 10000000ull / 30;
    const std::uint32_t words[2] = {static_cast<std::uint32_t>(time), static_cast<std::uint32_t>(time >> 32)};
    ok = ok && Send(id, VP6_SET_FRAME_TIME, P(words), 8) == ICERR_OK && call.Run(id, frame.data()) == ICERR_OK;
    const std::uint32_t bytes = call.outputHeaders[0].biSizeImage;
    // A failed step also lands here, and the loop condition then ends the clip.
    if (!ok || bytes == 0) continue;
    clip.frames.push_back(call.Frame(0));
    clip.inputFrames.push_back(static_cast<int>(f));
    clip.keys.push_back(call.flags == AVIIF_KEYFRAME);
    if (options.reconstructions)
      clip.reconstructions.push_back(FramePicture(Instance(id).contexts->coding.First(0).state->last));
  }
  ok = ok && Send(id, ICM_COMPRESS_END) == ICERR_OK;
  // The close stands before the && so that an earlier failure cannot short-circuit it.
  clip.ok = CloseCodec(id) == 1 && ok;
  return clip;
}

std::vector<Packet> ProbePackets(const std::string& flvPath) {
  std::vector<Packet> packets;
  const std::string command =
      "ffprobe -v error -select_streams v -show_entries packet=size,flags -of csv=p=0 '" + flvPath + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return packets;
  char line[128];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    Packet packet;
    char flags[16] = {};
    // One converted field is enough: a line without flags still counts as a packet, and the zeroed
    // buffer makes it a non-key one.
    if (std::sscanf(line, "%d,%15s", &packet.size, flags) >= 1) {
      packet.key = flags[0] == 'K';
      packets.push_back(packet);
    }
  }
  ::pclose(pipe);
  return packets;
}

}  // namespace vp6::test
