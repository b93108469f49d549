// Checks our AudioSpecificConfig against the one ffmpeg's AAC encoder writes into the AAC
// sequence header of an FLV file, for the same rate and channel count.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "media/framework/AacConfig.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t Be(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | b[at + i];
  return v;
}

// The AudioSpecificConfig in the first AAC sequence-header tag of an FLV file.
Bytes SequenceHeaderConfig(const Bytes& flv) {
  if (flv.size() < 13 || flv[0] != 'F' || flv[1] != 'L' || flv[2] != 'V') return {};
  std::size_t at = Be(flv, 5, 4) + 4;  // header, then the first previous-tag-size field
  while (at + 11 <= flv.size()) {
    const std::uint8_t type = flv[at];
    const std::uint32_t size = Be(flv, at + 1, 3);
    const std::size_t data = at + 11;
    if (data + size > flv.size()) break;
    // Audio tag, sound format 10 (AAC), packet type 0 (sequence header).
    if (type == 8 && size >= 2 && (flv[data] >> 4) == 10 && flv[data + 1] == 0)
      return Bytes(flv.begin() + data + 2, flv.begin() + data + size);
    at = data + size + 4;
  }
  return {};
}

// Runs ffmpeg (without a shell) to encode a short generated tone to FLV; returns the file bytes.
Bytes EncodeTone(int rate, int channels) {
  char folder[] = "/tmp/lv_aac_XXXXXX";
  if (!mkdtemp(folder)) return {};
  const std::string out = std::string(folder) + "/tone.flv";
  const std::string source = "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=0.2";
  const std::string ch = std::to_string(channels);
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stderr);
    execlp("ffmpeg", "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
           source.c_str(), "-ac", ch.c_str(), "-c:a", "aac", "-f", "flv", out.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  std::ifstream file(out, std::ios::binary);
  Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::remove(out.c_str());
  rmdir(folder);
  return bytes;
}

struct Case {
  int rate;
  int channels;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.rate << " Hz, " << c.channels << " channels"; }

class AacConfigFfmpeg : public ::testing::TestWithParam<Case> {};

TEST_P(AacConfigFfmpeg, MatchesTheSequenceHeaderFfmpegWrites) {
  const Case c = GetParam();
  const Bytes flv = EncodeTone(c.rate, c.channels);
  ASSERT_FALSE(flv.empty()) << "ffmpeg did not produce an FLV file";
  const Bytes theirs = SequenceHeaderConfig(flv);
  ASSERT_GE(theirs.size(), 2u) << "no AAC sequence header";

  std::uint8_t ours[1024];
  ASSERT_EQ(MakeAacAudioSpecificConfig(ours, sizeof ours, 2, c.rate, c.channels, false, false), 2);
  EXPECT_EQ(ours[0], theirs[0]);
  EXPECT_EQ(ours[1], theirs[1]);
  // ffmpeg may add the sync extension saying "no SBR" (0x2B7, type 5, flag 0): the same stream.
  if (theirs.size() > 2) {
    EXPECT_EQ(theirs, (Bytes{ours[0], ours[1], 0x56, 0xE5, 0x00}));
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, AacConfigFfmpeg,
                         ::testing::Values(Case{44100, 2}, Case{44100, 1}, Case{48000, 2}, Case{32000, 1},
                                           Case{22050, 2}, Case{16000, 1}, Case{11025, 1}, Case{8000, 2},
                                           Case{96000, 2}));

}  // namespace
