// End to end on x264: the resize stand-in with frames made by ffmpeg, the H.264 filter with three
// streams, one FLV multiplexer per stream; each stream written to FLV is read by ffprobe (packet
// times and key flags, size, profile, level) and decoded by ffmpeg. A bit-rate change mid-stream
// brings a new sequence header and the new rate.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "media/encoders/testsupport/FfmpegVideoTools.h"
#include "media/encoders/tests/support/H264FilterRig.h"
#include "media/filewriters/tests/support/FlvTestTools.h"

namespace lvtest {
namespace {

// Times are in the stream's time base, which is milliseconds for FLV; size is in bytes.
struct ProbedPacket {
  long long pts, dts, size;
  bool key;
};

// Packets come back in file order, which is decoding order. A failing command is recorded as a
// test failure but does not stop the caller, which gets whatever could be parsed.
std::vector<ProbedPacket> ProbePackets(const std::string& path) {
  std::string output;
  EXPECT_EQ(RunCommand("ffprobe -v error -select_streams v -show_entries packet=pts,dts,size,flags -of csv=p=0 " + path,
                       &output),
            0);
  std::vector<ProbedPacket> packets;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    ProbedPacket p{};
    // Seven characters and the terminator, matching the %7s below.
    char flags[8] = {};
    // A line that lacks one of the four fields, such as a pts printed as N/A, is skipped. Callers
    // see that as a packet count that does not match.
    if (std::sscanf(line.c_str(), "%lld,%lld,%lld,%7s", &p.pts, &p.dts, &p.size, flags) == 4) {
      p.key = flags[0] == 'K';
      packets.push_back(p);
    }
  }
  return packets;
}

// Whether a recorded video tag body is an IDR frame (header byte, packet type, composition time,
// NAL length, NAL header).
bool IsIdr(const Packet& p) { return p.body.size() > 9 && p.body[1] == 1 && (p.body[9] & 0x1F) == 5; }
// Byte 1 of an FLV AVC tag is the packet type: 0 carries the decoder configuration, 1 coded
// pictures. So this and IsIdr never both hold for one packet.
bool IsSequenceHeader(const Packet& p) { return p.body.size() > 1 && p.body[1] == 0; }

class H264FilterPeerTest : public H264FilterRig {
 public:
  H264FilterPeerTest() : folder(MakeTestFolder("h264filterpeer")) {}
  ~H264FilterPeerTest() override { std::filesystem::remove_all(folder); }

  // Writes all that recorder i holds, sequence headers included, since a decoder needs them, and
  // returns the path for the tools.
  std::string WriteStream(std::size_t i) {
    const std::string path = folder + "/stream" + std::to_string(i) + ".flv";
    WriteFlvFile(recorders[i]->Packets(), path, true, false);
    return path;
  }
  std::string folder;
};

struct ProfileCase {
  const char* name;
  LONG profile;
  // The name ffprobe prints, which need not be the setting's own: the Baseline case is reported as
  // Constrained Baseline.
  const char* probed;
};

class H264FilterProfileTest : public H264FilterPeerTest, public ::testing::WithParamInterface<ProfileCase> {};

TEST_P(H264FilterProfileTest, ThreeStreamsGiveFilesThatFfprobeAndFfmpegRead) {
  constexpr int kFrames = 45;
  const std::vector<H264Stream> streams = {{1280, 720, 1500}, {640, 360, 700}, {320, 180, 300}};
  std::map<int, std::vector<std::uint8_t>> frames;
  for (const H264Stream& s : streams) {
    // Keyed by width alone, which works because the three streams have different widths.
    frames[s.width] = FfmpegTestFrames(folder, s.width, s.height, kFrames);
    // One 1280 x 720 frame is 1382400 bytes, so 45 of them make 62208000. The painter copies by
    // offset without a bounds check and relies on this size.
    ASSERT_EQ(frames[s.width].size(), std::size_t(kFrames) * s.width * s.height * 3 / 2);
  }
  Configure(streams, GetParam().profile, 15);
  resize.limit = kFrames;
  // Captures frames by reference, so the map must stay alive and unchanged while the source runs.
  resize.painter = [&](int width, int height, int index, BYTE* frame) {
    const std::size_t size = std::size_t(width) * height * 3 / 2;
    std::memcpy(frame, frames[width].data() + size * std::size_t(index), size);
  };
  Build(true);
  // Asks for 30 outputs, not all 45, which still leaves plenty beyond the 16 frames that the check
  // of idr[15] needs.
  RunUntil(kFrames - 15);

  // Stream 0 is the yardstick: with 31 packets there, the others may have 31 or 30.
  std::size_t count = Count(0);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const H264Stream& s = streams[i];
    const std::vector<Packet> video = recorders[i]->OfKind(2);
    // Used only in the failure message: a header at 0 followed by frames at 0 and 33 reads "0h 0
    // 33 ".
    auto times = [](const std::vector<Packet>& packets) {
      std::string text;
      for (const Packet& p : packets) text += std::to_string(p.timestamp) + (IsSequenceHeader(p) ? "h " : " ");
      return text;
    };
    // The streams advance together; a stop that comes during the last delivery round may still
    // leave the first stream one frame ahead.
    EXPECT_TRUE(video.size() == count || video.size() + 1 == count)
        << "stream " << i << ": " << times(video) << "\nstream 0: " << times(recorders[0]->OfKind(2));
    ASSERT_FALSE(video.empty());
    EXPECT_TRUE(IsSequenceHeader(video[0]));
    // Headers are left out because ffprobe does not list them as packets, so idr[n] and probed[n]
    // speak of the same frame.
    std::vector<bool> idr;
    for (const Packet& p : video)
      if (!IsSequenceHeader(p)) idr.push_back(IsIdr(p));
    const std::string path = WriteStream(i);
    const std::vector<ProbedPacket> probed = ProbePackets(path);
    ASSERT_EQ(probed.size(), idr.size()) << path;
    std::set<long long> presented;
    for (std::size_t n = 0; n < probed.size(); ++n) {
      // Converts 100 ns units to milliseconds, multiplying first so that rounding does not build
      // up: at a frame time of 333333, packet 3 is at 999999 / 10000 = 99.
      EXPECT_EQ(probed[n].dts, (long long)(n * frameTime / 10000)) << path << " packet " << n;
      // With B-frames a picture may be shown later than it is decoded, but never earlier.
      EXPECT_GE(probed[n].pts, probed[n].dts) << path << " packet " << n;
      EXPECT_TRUE(presented.insert(probed[n].pts).second) << path << " pts " << probed[n].pts << " twice";
      EXPECT_EQ(probed[n].key, idr[n]) << path << " packet " << n;
    }
    EXPECT_TRUE(idr[0]);
    EXPECT_TRUE(idr[15]) << "key interval 15";
    EXPECT_EQ(FfmpegDecodeErrors(path), "") << path;
    std::string output;
    ASSERT_EQ(RunCommand("ffprobe -v error -select_streams v -show_entries stream=codec_name,width,height,profile,level "
                         "-of csv=p=0 " + path,
                         &output),
              0);
    // ffprobe prints the level times ten, so 31 is level 3.1, expected for the small streams as
    // well as the largest.
    EXPECT_EQ(output, std::string("h264,") + GetParam().probed + "," + std::to_string(s.width) + "," +
                          std::to_string(s.height) + ",31\n");
  }
}

// The case name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Profiles, H264FilterProfileTest,
                         ::testing::Values(ProfileCase{"Baseline", 0, "Constrained Baseline"},
                                           ProfileCase{"MainWithBFrames", 1, "Main"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(H264FilterPeerTest, ARuntimeBitRateChangeRestartsWithANewSequenceHeaderAndRate) {
  constexpr int kFrames = 180;
  constexpr LONG kBefore = 250, kAfter = 1000;
  Configure({{320, 180, kBefore}}, 0, 30);
  resize.limit = kFrames;
  // Noise: every frame costs what the rate allows.
  resize.painter = [](int width, int height, int index, BYTE* frame) {
    // Seeding by frame number makes each frame different noise, which prediction from the last one
    // cannot help with. The sum wraps at 32 bits, and the top byte is used because the low bits of
    // such a generator repeat quickly.
    std::uint32_t state = 2654435761u * std::uint32_t(index + 1);
    for (int i = 0; i < width * height * 3 / 2; ++i) {
      state = state * 1664525u + 1013904223u;
      frame[i] = BYTE(state >> 24);
    }
  };
  resize.intervalMs = 5;
  Build(true);
  ASSERT_EQ(control->Run(), S_OK);
  // Waits for 90 delivered frames, so the change falls mid-stream with enough on both sides to
  // measure.
  ASSERT_TRUE(Within([&] { return source->Delivered() >= kFrames / 2; }, std::chrono::seconds(120)));
  const LONG rate = kAfter;
  ASSERT_EQ(settings->set_RuntimeBitRate(0, &rate, 1), S_OK);
  // All frames must be delivered, but up to 20 of the 180 outputs may still be missing when the
  // run is stopped.
  ASSERT_TRUE(Within([&] { return source->Delivered() == kFrames && Count(0) >= kFrames - 20; },
                     std::chrono::seconds(120)));
  Stop();
  LONG stored = 0;
  // The runtime change also replaces the stored target rate.
  EXPECT_EQ(settings->get_TargetBitRate(0, &stored), S_OK);
  EXPECT_EQ(stored, kAfter);

  const std::vector<Packet> video = recorders[0]->OfKind(2);
  std::vector<std::size_t> headers;
  for (std::size_t n = 0; n < video.size(); ++n)
    if (IsSequenceHeader(video[n])) headers.push_back(n);
  // One header from the start and one from the change; a third would mean a further restart.
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_TRUE(IsIdr(video[headers[1] + 1])) << "the continuation starts with an IDR frame";
  const std::string path = WriteStream(0);
  EXPECT_EQ(FfmpegDecodeErrors(path), "");
  // The rates ffprobe's packets give on either side of the change, leaving the first half second
  // of each to rate control.
  const std::vector<ProbedPacket> probed = ProbePackets(path);
  // A single set spans both parts, so the restarted encoder may not reuse a time from before the
  // change.
  std::set<long long> presented;
  for (const ProbedPacket& p : probed) EXPECT_TRUE(presented.insert(p.pts).second) << "pts " << p.pts << " twice";
  const long long change = video[headers[1]].timestamp;
  // Bits per millisecond are kbit/s: 15625 bytes in 500 ms give 250. The range is half open, so a
  // packet on the boundary counts once.
  auto rate_between = [&](long long from, long long to) {
    long long bytes = 0;
    for (const ProbedPacket& p : probed)
      if (p.dts >= from && p.dts < to) bytes += p.size;
    return double(bytes) * 8 / double(to - from);  // kbit/s
  };
  const double before = rate_between(500, change);
  // The last packet only marks the end; its bytes are left out because the time it covers lies
  // beyond the range.
  const double after = rate_between(change + 500, probed.back().dts);
  // The tolerance allows 162.5 to 337.5 before and 650 to 1350 after. The ranges do not meet, so
  // an unchanged rate cannot pass both.
  EXPECT_NEAR(before, kBefore, kBefore * 0.35) << "before";
  EXPECT_NEAR(after, kAfter, kAfter * 0.35) << "after";
}

}  // namespace
}  // namespace lvtest
