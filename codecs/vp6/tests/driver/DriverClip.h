#pragma once
// Clips coded through Vp6DriverProc in the VP6 encoder filter's call order, with what the peer
// checks need: the coded frames, their key flags and the encoder's reconstruction of each.

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/vp6/tests/support/TestFrames.h"
#include "platform/win32/Vfw.h"

namespace vp6::test {

// The filter's record for a clip at 30 fps: one stream at `kilobits`, every quantizer index
// allowed, a key frame every 30 frames and none by scene cut, and a streaming buffer model
// (EndUsage 0) starting at 1, optimal at 1.25 and at most 1.5 seconds of bits, with the codec's
// default marks.
std::vector<std::uint8_t> ClipRecord(int width, int height, int kilobits);

// Record fields a clip case changes.
inline constexpr std::size_t kAllowDFOffset = 144;
inline constexpr std::size_t kAllowSpatialResamplingOffset = 148;
inline constexpr std::size_t kForceKeyFrameEveryOffset = 136;
inline constexpr std::size_t kModeOffset = 264;
inline constexpr std::size_t kFirstPassPathOffset = 276;
inline constexpr std::size_t kDeleteFirstPassFilesOffset = 1812;
void PutPath(std::vector<std::uint8_t>& record, std::size_t offset, const std::string& path);

struct CodedClip {
  bool ok = false;                                // every message succeeded
  std::vector<std::vector<std::uint8_t>> frames;  // dropped frames (0 bytes) are left out
  std::vector<int> inputFrames;                   // the input frame each coded frame came from
  std::vector<bool> keys;                         // the driver's key flag of each coded frame
  std::vector<Picture> reconstructions;           // at the coded size; empty unless asked for
};

// Opens the codec, sets `record`, and codes `pictures` (I420, top-down) with frame times at 30
// fps; `scaling` (control 261) is sent before input frame `scalingFrame`. Closes the codec.
struct ClipOptions {
  bool reconstructions = true;
  int scalingFrame = -1;
  std::string scaling;
  FOURCC handler = MakeFourCC('V', 'P', '6', '2');  // VP60 codes the simple profile
};
CodedClip CodeClip(std::vector<std::uint8_t> record, const std::vector<Picture>& pictures,
                   const ClipOptions& options = {});

// ffprobe's packets of a FLV file.
struct Packet {
  int size = 0;
  bool key = false;
};
std::vector<Packet> ProbePackets(const std::string& flvPath);

}  // namespace vp6::test
