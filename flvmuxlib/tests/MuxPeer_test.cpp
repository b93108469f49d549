// The multiplexer against ffmpeg: encoded samples cut from FLV files that ffmpeg makes go through
// the filter in a running graph; the bodies it builds must equal ffmpeg's, and the FLV file the
// writer makes of them must read in ffprobe and decode in ffmpeg without errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "MuxTestKit.h"
#include "media/filewriters/FlvFileWriter.h"
#include "media/filewriters/tests/support/FlvTestTools.h"

namespace lvtest {
namespace {

using Bytes = std::vector<uint8_t>;

// Uses ffmpeg's FLV output as both the input and the expected result. A test calls Encode, cuts
// the tag headers off with Samples, replays the rest through Feed and RunAll, then calls Record
// and compares MuxBodies with Bodies. Record comes before MuxBodies because the end of sequence is
// made only when the stream ends. The destructor removes the folder with the source and the result
// in it.
class MuxPeerTest : public MuxGraphTest {
 public:
  MuxPeerTest() : folder(MakeTestFolder("muxpeer")) {}
  ~MuxPeerTest() override { std::filesystem::remove_all(folder); }

  // The tags of a file ffmpeg makes from a test source with the given output options.
  std::vector<FlvTag> Encode(const std::string& input, const std::string& options) {
    // Each call overwrites source.flv and encodes two seconds, so a source of 25 frames per second
    // gives 50 frames.
    const std::string path = folder + "/source.flv";
    std::string output;
    EXPECT_EQ(RunCommand("ffmpeg -v error -y " + input + " -t 2 " + options + " -f flv " + path, &output), 0)
        << output;
    std::vector<FlvTag> tags;
    // Type 18 is FLV script data such as onMetaData, which has no counterpart among the samples;
    // audio is type 8 and video type 9.
    for (FlvTag& tag : ReadFlvTags(path))
      if (tag.type != 18) tags.push_back(std::move(tag));
    return tags;
  }

  // What an encoder filter delivers: the tag body without its first `header` bytes.
  static std::vector<ScriptedSample> Samples(const std::vector<FlvTag>& tags, uint8_t type, std::size_t header) {
    std::vector<ScriptedSample> samples;
    for (const FlvTag& tag : tags) {
      if (tag.type != type) continue;
      // FLV times are milliseconds while REFERENCE_TIME counts 100 ns units, so a tag at 40 starts
      // at 400000.
      const REFERENCE_TIME start = REFERENCE_TIME(tag.timestamp) * kMs;
      // The high four bits of a video body's first byte are the frame type, where 1 is a key
      // frame: 0x17 is a sync point, 0x27 is not. Audio samples are sync points throughout.
      const bool key = type != 9 || (tag.body[0] >> 4) == 1;
      // The body must hold at least `header` bytes, or the range would start behind its end.
      samples.push_back({Bytes(tag.body.begin() + long(header), tag.body.end()), start, start + kMs, key, false});
    }
    return samples;
  }
  static std::vector<Bytes> Bodies(const std::vector<FlvTag>& tags, uint8_t type, std::size_t from = 0) {
    std::vector<Bytes> bodies;
    for (const FlvTag& tag : tags)
      if (tag.type == type) bodies.emplace_back(tag.body.begin() + long(from), tag.body.end());
    return bodies;
  }
  std::vector<Bytes> MuxBodies(int32_t kind, std::size_t from = 0) {
    std::vector<Bytes> bodies;
    for (const Packet& packet : recorder.OfKind(kind)) bodies.emplace_back(packet.body.begin() + long(from), packet.body.end());
    return bodies;
  }

  // Stops the stream and writes every packet into an FLV file.
  std::string Record(bool video, bool audio) {
    // Stopping first lets the packets of the stream's end reach the recorder before the list is
    // copied.
    control->Stop();
    const std::string path = folder + "/mux.flv";
    WriteFlvFile(recorder.Packets(), path, video, audio);
    return path;
  }

  // Gives bare comma-separated values, one line per stream or packet. The exit status is ignored,
  // so a failed probe shows as text that differs from the expected line.
  static std::string Probe(const std::string& path, const std::string& entries, const std::string& select) {
    std::string output;
    RunCommand("ffprobe -v quiet -select_streams " + select + " -show_entries " + entries + " -of csv=p=0 " + path,
               &output);
    return output;
  }
  static std::string DecodeErrors(const std::string& path) {
    std::string output;
    const int status = RunCommand("ffmpeg -v error -i " + path + " -f null -", &output);
    // Empty text means a zero exit status and no messages. A failing status yields text even if
    // ffmpeg printed nothing, so callers need only compare with "".
    return status == 0 ? output : "exit " + std::to_string(status) + ": " + output;
  }
  // The packets' key flags ("K" or "_") and whether their times rise.
  static void CheckPackets(const std::string& path, const std::string& select, std::size_t count, std::size_t keys) {
    std::istringstream lines(Probe(path, "packet=pts,flags", select));
    std::string line;
    std::size_t packets = 0, keyPackets = 0;
    // Starting below zero lets a first packet at time 0 pass. Equal neighbouring times pass as
    // well; only a step backwards fails.
    long previous = -1;
    while (std::getline(lines, line)) {
      const long pts = std::stol(line.substr(0, line.find(',')));
      EXPECT_GE(pts, previous) << line;
      previous = pts;
      ++packets;
      keyPackets += line.find('K') != std::string::npos;
    }
    EXPECT_EQ(packets, count);
    EXPECT_EQ(keyPackets, keys);
  }

  std::string folder;
};

TEST_F(MuxPeerTest, H264BodiesEqualFfmpegsAndDecode) {
  const std::vector<FlvTag> tags =
      Encode("-f lavfi -i testsrc=size=320x240:rate=25", "-c:v libx264 -preset ultrafast -g 12 -bf 0");
  // Cutting one byte removes the frame type and codec id, which the multiplexer must rebuild. The
  // sample then begins with the AVC packet type: 0 for the sequence header, 1 for picture data, 2
  // for the end of sequence.
  std::vector<ScriptedSample> samples = Samples(tags, 9, 1);
  // ffmpeg's last tag is its end of sequence, which the multiplexer makes itself at the stream end.
  ASSERT_EQ(samples.back().bytes[0], 2);
  samples.pop_back();
  Feed(u"video", VideoType("FLV7", 320, 240, 400000), samples);
  RunAll(samples.size());
  const std::string path = Record(true, false);
  EXPECT_EQ(MuxBodies(2), Bodies(tags, 9));
  EXPECT_EQ(Probe(path, "stream=codec_name,width,height", "v"), "h264,320,240\n");
  std::size_t keys = 0;
  // The sequence header is flagged as a key frame too, but its packet type is 0, so testing for 1
  // keeps it out of the count.
  for (const ScriptedSample& sample : samples) keys += sample.sync && sample.bytes[0] == 1;
  // ffprobe does not list the sequence header as a packet, hence one less: 51 samples with the
  // header give 50 packets.
  CheckPackets(path, "v", samples.size() - 1, keys);
  EXPECT_EQ(DecodeErrors(path), "");
}

// The frame rate of the last second is what the file holds in the last second of its media
// time: at 25 frames per second, 25 frames, not the 26 that a window closed at both ends counts.
TEST_F(MuxPeerTest, TheFrameRateOfTheLastSecondCountsTheFramesOfTheFile) {
  const std::vector<FlvTag> tags =
      Encode("-f lavfi -i testsrc=size=320x240:rate=25", "-c:v libx264 -preset ultrafast -g 12 -bf 0");
  std::vector<ScriptedSample> samples = Samples(tags, 9, 1);
  samples.pop_back();  // ffmpeg's end of sequence
  Feed(u"video", VideoType("FLV7", 320, 240, 400000), samples);
  RunAll(samples.size());
  const std::string path = Record(true, false);
  double rate = 0;
  ASSERT_EQ(stats->GetVideoFrameRate(&rate), S_OK);
  std::vector<long> times;  // milliseconds
  std::istringstream lines(Probe(path, "packet=pts", "v"));
  for (std::string line; std::getline(lines, line);) times.push_back(std::stol(line));
  ASSERT_FALSE(times.empty());
  const long last = times.back();
  // The window is open at its start: with frames 40 ms apart and the last at 1960, a frame at 960
  // is left out and those from 1000 to 1960 make 25.
  const auto inLastSecond = std::count_if(times.begin(), times.end(), [&](long t) { return t > last - 1000; });
  EXPECT_EQ(inLastSecond, 25);
  EXPECT_EQ(rate, double(inLastSecond));
}

TEST_F(MuxPeerTest, AacBodiesEqualFfmpegsAndDecode) {
  const std::vector<FlvTag> tags = Encode("-f lavfi -i sine=frequency=440:sample_rate=44100", "-c:a aac -ac 1");
  // Two bytes are cut here, the sound flags and the AAC packet type, which leaves the raw AAC
  // data.
  std::vector<ScriptedSample> samples = Samples(tags, 8, 2);
  // The sequence header reaches the multiplexer as the AudioSpecificConfig.
  const Bytes config = samples.front().bytes;
  ASSERT_EQ(tags.front().body[1], 0);
  samples.erase(samples.begin());
  // The configuration is handed over before the graph runs and is erased from the script, so it is
  // not fed as sound. The multiplexer must still put out a header packet of its own, since the
  // expected bodies include ffmpeg's.
  OutputInterface<RyxFlvSDK::IAACConfig>(mux)->SetAudioSpecificConfig(config.data(), uint32_t(config.size()));
  Feed(u"audio", Aac(44100, 1), samples);
  RunAll(samples.size());
  const std::string path = Record(false, true);
  EXPECT_EQ(MuxBodies(1), Bodies(tags, 8));
  EXPECT_EQ(Probe(path, "stream=codec_name,sample_rate,channels", "a"), "aac,44100,1\n");
  CheckPackets(path, "a", samples.size(), samples.size());
  EXPECT_EQ(DecodeErrors(path), "");
}

// One codec of the suite: `what` becomes the test's name suffix and `probed` is the exact line
// ffprobe must print, newline included.
struct AudioCase {
  const char* what;
  const char* options;
  // A function pointer, which lets captureless lambdas bind the rate and channels of helpers with
  // differing signatures.
  MediaType (*type)();
  const char* probed;
};

class MuxAudioPeerTest : public MuxPeerTest, public ::testing::WithParamInterface<AudioCase> {};

TEST_P(MuxAudioPeerTest, BodiesEqualFfmpegsAfterTheFlagsByteAndDecode) {
  const AudioCase c = GetParam();
  const std::vector<FlvTag> tags = Encode("-f lavfi -i sine=frequency=440:sample_rate=44100", c.options);
  const std::vector<ScriptedSample> samples = Samples(tags, 8, 1);
  ASSERT_FALSE(samples.empty());
  Feed(u"audio", c.type(), samples);
  RunAll(samples.size());
  const std::string path = Record(false, true);
  // Both sides skip byte 0, so the sound flags may differ from ffmpeg's; the payload after them
  // may not.
  EXPECT_EQ(MuxBodies(1, 1), Bodies(tags, 8, 1));
  EXPECT_EQ(Probe(path, "stream=codec_name,sample_rate,channels", "a"), c.probed);
  CheckPackets(path, "a", samples.size(), samples.size());
  EXPECT_EQ(DecodeErrors(path), "");
}

INSTANTIATE_TEST_SUITE_P(
    Codecs, MuxAudioPeerTest,
    ::testing::Values(AudioCase{"mp3", "-c:a libmp3lame -ar 44100 -ac 2", [] { return Mp3(44100, 2); }, "mp3,44100,2\n"},
                      AudioCase{"nellymoser", "-c:a nellymoser -ar 22050 -ac 1", [] { return Nellymoser(22050); },
                                "nellymoser,22050,1\n"}),
    [](const ::testing::TestParamInfo<AudioCase>& info) { return std::string(info.param.what); });

TEST_F(MuxPeerTest, Vp6FramesAsOpaquePayloadsWithPcmAudio) {
  std::vector<ScriptedSample> frames, pcm;
  for (int i = 0; i < 25; ++i) {
    const REFERENCE_TIME start = i * 400000;
    // The payload is no real VP6, so this test probes the file but does not decode it. Frames 0,
    // 10 and 20 are sync points, the 3 keys expected below.
    frames.push_back({Bytes(100 + i, uint8_t(i)), start, start + 400000, i % 10 == 0, false});
  }
  for (int block = 0; block < 10; ++block) {
    Bytes bytes(4410 * 4);
    for (int n = 0; n < 4410; ++n) {
      // The phase runs on from block to block, so the tone has no jump at a block's edge.
      const int16_t value = int16_t(8000 * std::sin((block * 4410 + n) * 2 * M_PI * 440 / 44100));
      for (int channel = 0; channel < 2; ++channel) {
        // Samples are stored low byte first, as pcm_s16le expects; each stereo frame takes 4
        // bytes.
        bytes[std::size_t(n * 4 + channel * 2)] = uint8_t(value);
        bytes[std::size_t(n * 4 + channel * 2 + 1)] = uint8_t(value >> 8);
      }
    }
    // Multiplying before dividing keeps the times exact: block 3 runs from 3000000 to 4000000,
    // which is 100 ms for 4410 frames.
    pcm.push_back({bytes, block * kSecond / 10, (block + 1) * kSecond / 10, true, false});
  }
  Feed(u"audio", Pcm(44100, 2), pcm, true);
  Feed(u"video", VideoType("VP62", 320, 240, 400000), frames, true);
  RunAll(frames.size() + pcm.size());
  const std::string path = Record(true, true);
  EXPECT_EQ(Probe(path, "stream=codec_name", "v"), "vp6f\n");
  CheckPackets(path, "v", frames.size(), 3);
  EXPECT_EQ(Probe(path, "stream=codec_name,sample_rate,channels", "a"), "pcm_s16le,44100,2\n");
  std::size_t bytes = 0;
  // One flags byte per packet is taken off. Comparing the sum, 176400 bytes, leaves open how the
  // sound is split into packets.
  for (const Packet& packet : recorder.OfKind(1)) bytes += packet.body.size() - 1;
  EXPECT_EQ(bytes, 10u * 4410 * 4);
}

}  // namespace
}  // namespace lvtest
