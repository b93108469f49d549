// End to end on the real codec: the resize stand-in with frames made by ffmpeg, the VP6 filter
// with three streams at two sizes, and one FLV multiplexer per stream, in the graph manager's
// graph. Each multiplexer gets its own stream in order with the source's times and the codec's
// key flags; each stream, written to FLV, decodes in ffmpeg's vp6f at its size frame for frame.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "flvmuxlib/tests/MuxTestKit.h"
#include "media/encoders/FilterVP62Pyrel8E.h"
#include "media/encoders/testsupport/FakeResizeSource.h"
#include "media/filewriters/FlvFileWriter.h"
#include "media/encoders/testsupport/FfmpegVideoTools.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "media/framework/VideoInfo.h"

namespace lvtest {
namespace {

using ryxds::IVP62Pyrel8E2;
using ryxds::Vp6StreamSize;

// Two seconds of video, long enough to reach the key frame forced after the first.
constexpr int kFrames = 60;
constexpr REFERENCE_TIME kFrameTime = 333333;

struct Stream {
  LONG width, height, kbps;
};


class Vp6FilterPeerTest : public DShowTest {
 public:
  Vp6FilterPeerTest() : folder(MakeTestFolder("vp6filterpeer")) {}
  // The recorders are locals of the test body and are gone by now, so the multiplexers' outputs
  // are cleared before the graph is released. The folder goes last.
  ~Vp6FilterPeerTest() override {
    for (auto& config : configs) config->SetOutput(0, nullptr);
    ReleaseGraph();
    std::filesystem::remove_all(folder);
  }
  std::string folder;
  std::vector<ComPtr<RyxFlvSDK::IFlvMuxConfig>> configs;
};

TEST_F(Vp6FilterPeerTest, ThreeStreamsReachTheirMultiplexersAndDecodeInFfmpeg) {
  // The first and third streams share a size but not a rate, so they are given the same picture
  // and must still be coded separately.
  const std::vector<Stream> streams = {{640, 480, 800}, {320, 240, 300}, {640, 480, 500}};
  // Both 640-wide streams use one set of frames, so ffmpeg runs once per size.
  std::map<int, std::vector<std::uint8_t>> frames;  // by width
  for (const Stream& s : streams)
    if (!frames.count(s.width)) {
      frames[s.width] = FfmpegTestFrames(folder, s.width, s.height, kFrames);
      ASSERT_EQ(frames[s.width].size(), std::size_t(kFrames) * s.width * s.height * 3 / 2);
    }
  ResizeSourceSettings resize;
  resize.type = ryxcommon::DS::MediaType(MEDIASUBTYPE_I420, 640, 480, kFrameTime);
  resize.duration = kFrameTime;
  resize.limit = kFrames;
  for (const Stream& s : streams) resize.sizes.push_back({int(s.width), int(s.height)});
  // Frames lie end to end: frame 2 at 320 x 240 starts at byte 2 x 115200 = 230400. The map is
  // captured by reference and has to outlive the run.
  resize.painter = [&](int width, int height, int index, BYTE* frame) {
    const std::size_t size = std::size_t(width) * height * 3 / 2;
    std::memcpy(frame, frames[width].data() + size * std::size_t(index), size);
  };
  ComPtr<FakeResizeSource> source = FakeResizeSource::Create(resize);
  ComPtr<IBaseFilter> vp6;
  ASSERT_EQ(FlvEncVP6CreateInstance(nullptr, IID_IBaseFilter, vp6.ppv()), S_OK);
  ComPtr<IVP62Pyrel8E2> settings;
  ASSERT_EQ(vp6->QueryInterface(uuidof<IVP62Pyrel8E2>(), settings.ppv()), S_OK);
  ASSERT_EQ(settings->SetStreamCount(3), S_OK);
  // Rates and sizes repeat the streams table in the same order; the checks below read the table,
  // so a change has to be made in both.
  const LONG rates[] = {800, 300, 500};
  const Vp6StreamSize sizes[] = {{640, 480}, {320, 240}, {640, 480}};
  ASSERT_EQ(settings->SetBitrates(3, rates), S_OK);
  ASSERT_EQ(settings->SetSizes(3, sizes), S_OK);
  ASSERT_EQ(settings->SetKeyFrameInterval(1000), S_OK);
  Add(ComPtr<IBaseFilter>(source.get()), u"Resize");
  Add(vp6, u"VP62_PY8 Compressor");
  ASSERT_EQ(graph->ConnectDirect(Pin(source.get(), u"Output"), Pin(vp6, u"Input"), nullptr), S_OK);
  // Plain locals that the multiplexers write to through raw pointers, so they must stay in place
  // until the graph has stopped.
  PacketRecorder recorders[3];
  for (int i = 0; i < 3; ++i) {
    ComPtr<IBaseFilter> mux = Add(CreateMux(), i == 0 ? u"Mux" : (i == 1 ? u"Mux1" : u"Mux2"));
    configs.push_back(OutputInterface<RyxFlvSDK::IFlvMuxConfig>(mux));
    configs.back()->SetOutput(i, &recorders[i]);
    // Builds Output1 to Output3 by adding i to the character 1, which works for a single digit.
    const std::u16string output = u"Output" + std::u16string(1, char16_t(u'1' + i));
    ASSERT_EQ(graph->ConnectDirect(Pin(vp6, output.c_str()), Pin(mux, u"video"), nullptr), S_OK);
    ryxcommon::DS::MediaType type;
    ASSERT_EQ(Pin(mux, u"video")->ConnectionMediaType(&type), S_OK);
    EXPECT_EQ(type.subtype, ryxcommon::DS::FourccSubtype("FLV4"));
    EXPECT_EQ(ryxcommon::DS::GetVideoWidth(&type), streams[std::size_t(i)].width);
    EXPECT_EQ(ryxcommon::DS::GetVideoHeight(&type), streams[std::size_t(i)].height);
  }
  ASSERT_EQ(control->Run(), S_OK);
  // Waits until all three recorders have their 60 video packets; stopping on the first to finish
  // could cut the others short.
  ASSERT_TRUE(Within(
      [&] {
        for (auto& recorder : recorders)
          if (recorder.OfKind(2).size() < std::size_t(kFrames)) return false;
        return true;
      },
      std::chrono::seconds(120)));
  control->Stop();

  for (int i = 0; i < 3; ++i) {
    const Stream& s = streams[std::size_t(i)];
    const std::vector<Packet> video = recorders[i].OfKind(2);
    // The wait only ensures at least 60, so this also rules out extra packets.
    ASSERT_EQ(video.size(), std::size_t(kFrames)) << i;
    std::vector<bool> keys;
    for (int n = 0; n < kFrames; ++n) {
      const Packet& p = video[std::size_t(n)];
      // From 100 ns units to milliseconds, rounded down: frame 1 is at 33 and frame 3 at 99.
      EXPECT_EQ(p.timestamp, uint32_t(n * kFrameTime / 10000)) << i << " frame " << n;
      ASSERT_GE(p.body.size(), 3u);
      EXPECT_EQ(p.body[0] & 0x0F, 4) << "VP6";
      // The first byte of an FLV video tag has the frame type in its high half, 1 for a key frame,
      // and the codec number in its low half, 4 for VP6.
      keys.push_back((p.body[0] >> 4) == 1);
    }
    // Forced once a second has passed: frames 0 and 31 (frame 30 starts 1 us short of it).
    EXPECT_TRUE(keys[0]);
    // 30 x 333333 is 9999990, just under the 10000000 units of a second, while frame 31 is at
    // 10333323.
    EXPECT_TRUE(keys[31]) << i;
    const std::string path = folder + "/stream" + std::to_string(i) + ".flv";
    {
      // The writer lives in its own block and is closed there, so the file is complete before the
      // tools read it.
      FlvFileWriter writer;
      // Widens the path one byte at a time, which is right only for ASCII names.
      ASSERT_EQ(writer.Open(std::u16string(path.begin(), path.end()).c_str()), S_OK);
      FileInfo info{};
      info.videoPresent = true;
      info.videoCodec = 2;
      info.width = uint32_t(s.width);
      info.height = uint32_t(s.height);
      info.frameRate = 30;
      writer.Configure(&info);
      // Writes every recorded packet in order, not just the video ones, and passes an empty body
      // as null.
      for (const Packet& p : recorders[i].Packets())
        writer.WritePacket(p.kind, p.codec, p.body.empty() ? nullptr : p.body.data(), p.size, p.timestamp);
      writer.Close();
    }
    EXPECT_EQ(FfmpegDecodeErrors(path), "") << path;
    std::string output;
    // With -count_frames ffprobe decodes the whole stream, so the count of 60 is of decoded
    // frames, not of packets in the file.
    ASSERT_EQ(RunCommand("ffprobe -v error -select_streams v -count_frames -show_entries "
                         "stream=codec_name,width,height,nb_read_frames -of csv=p=0 " + path,
                         &output),
              0);
    EXPECT_EQ(output, "vp6f," + std::to_string(s.width) + "," + std::to_string(s.height) + "," +
                          std::to_string(kFrames) + "\n");
    // The key flags ffprobe reads from the file must match those taken from the tags, frame by
    // frame.
    EXPECT_EQ(FfprobeKeyFlags(path), keys) << path;
  }
}

}  // namespace
}  // namespace lvtest
