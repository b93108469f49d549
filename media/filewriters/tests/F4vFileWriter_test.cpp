// The F4V writer's packet rules: which packets write what, when runs and fragments are cut, the
// sample entries a configuration change makes, the composition offsets of H.264 frames, and the
// duration the caller reads for roll-over.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "media/filewriters/F4vFileWriter.h"
#include "media/filewriters/F4vFileWriterFactory.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "media/filewriters/tests/support/IsoBoxWalker.h"

namespace {

using Bytes = std::vector<uint8_t>;
using lvtest::TrackRun;

// Packet kinds, as passed in the first argument of WritePacket.
constexpr int32_t kAudio = 1;
constexpr int32_t kVideo = 2;
// ISO sample flags. The value 2 in the top byte says the sample depends on no other; the value 1
// says it does, and the 0x00010000 bit marks it as not a sync sample.
constexpr uint32_t kKey = 0x02000000;
constexpr uint32_t kNonKey = 0x01010000;

// Returns the head bytes followed by filler, so Body({0x2F}) is 17 bytes long, a length the byte
// counts in the tests rely on.
Bytes Body(std::initializer_list<uint8_t> head, std::size_t payload = 16) {
  Bytes body(head);
  body.resize(body.size() + payload, 0x5A);
  return body;
}

// An H.264 coded-frame body holding one slice NAL unit: `nal` is the NAL header byte, `slice`
// the first byte of the slice header (first_mb_in_slice 0, then slice_type).
Bytes AvcFrame(bool key, uint8_t nal, uint8_t slice) {
  // After the frame type and codec byte come packet type 1, a composition time of 0 in three
  // bytes, and a NAL unit of length 4. With that time at 0 in each frame, the tags themselves
  // carry no hint of the presentation order.
  return Bytes{uint8_t(key ? 0x17 : 0x27), 1, 0, 0, 0, 0, 0, 0, 4, nal, slice, 0x11, 0x22};
}
const Bytes kIdr = AvcFrame(true, 0x65, 0x88);
const Bytes kP = AvcFrame(false, 0x41, 0xC0);  // slice_type 0
const Bytes kB = AvcFrame(false, 0x01, 0xA0);  // slice_type 1
const Bytes kI = AvcFrame(false, 0x41, 0xB0);  // slice_type 2, in a non-IDR picture

// Packet type 0 makes this a sequence header. Only the last byte varies, so equal variants give
// identical configurations and different variants give different ones.
Bytes AvcHeader(uint8_t variant) { return Bytes{0x17, 0, 0, 0, 0, 1, 0x4D, 0x40, 0x1E, 0xFF, 0xE1, variant}; }

class F4vFileWriterTest : public ::testing::Test {
 public:
  F4vFileWriterTest() : folder(lvtest::MakeTestFolder("f4vwriter")), path(folder + "/file.f4v") {}
  ~F4vFileWriterTest() override { std::filesystem::remove_all(folder); }

  // Audio is announced in both forms; `video` decides only whether a video stream is announced
  // too.
  void Start(bool video = true) {
    ASSERT_EQ(writer.Open(std::u16string(path.begin(), path.end()).c_str()), S_OK);
    FileInfo info{};
    info.videoPresent = video;
    info.audioPresent = true;
    ASSERT_EQ(writer.Configure(&info), S_OK);
  }
  HRESULT Write(int32_t kind, const Bytes& body, uint32_t timestamp) {
    return writer.WritePacket(kind, 0, body.data(), uint32_t(body.size()), timestamp);
  }
  // Closes the writer and reads the runs of the file.
  std::vector<TrackRun> Finish() {
    // Close has to come before the read, because it finishes the last fragment.
    writer.Close();
    bytes = lvtest::ReadFileBytes(path);
    walk = lvtest::WalkIsoBoxes(bytes);
    EXPECT_EQ(walk.error, "");
    return lvtest::ReadTrackRuns(bytes, walk);
  }
  // Counts in `walk`, which Finish fills, so it gives 0 before that call.
  std::size_t Count(const std::string& type) const {
    return std::count_if(walk.boxes.begin(), walk.boxes.end(), [&](const lvtest::IsoBox& box) { return box.type == type; });
  }

  // Members are initialized in the order of declaration, and `path` is built from `folder`, so
  // `folder` must stay first.
  std::string folder;
  std::string path;
  F4vFileWriter writer;
  Bytes bytes;
  lvtest::IsoBoxWalk walk;
};

TEST_F(F4vFileWriterTest, PacketsOutsideTheMediaKindsWriteNothing) {
  EXPECT_EQ(Write(kAudio, Body({0x2F}), 0), E_FAIL);  // before Configure
  Start();
  // Kind 4 is accepted but ignored: it returns S_OK, yet the file and the byte count below stay at
  // 0.
  EXPECT_EQ(Write(4, Body({0x02}), 0), S_OK);
  EXPECT_EQ(Write(6, Body({0x02}), 0), E_FAIL);
  EXPECT_EQ(Write(7, Body({0x02}), 0), E_FAIL);
  EXPECT_EQ(Write(5, Bytes(4, 0), 0), E_FAIL);  // too short for the two pointers
  // Open and Configure put nothing in the file, so it is still empty here.
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_EQ(writer.GetBytesWritten(), 0u);
  Finish();
  EXPECT_TRUE(bytes.empty());
}

TEST_F(F4vFileWriterTest, RefusedCodecsAndFormats) {
  Start();
  const struct {
    int32_t kind;
    uint8_t first;
    HRESULT result;
  } cases[] = {{kVideo, 0x13, E_FAIL},  // screen video
               {kVideo, 0x16, E_FAIL},  // screen video 2
               {kVideo, 0x12, S_OK},    // Sorenson H.263
               {kAudio, 0x1F, E_FAIL},  // ADPCM
               {kAudio, 0x3F, E_FAIL},  // PCM little-endian
               {kAudio, 0x7F, E_FAIL},  // G.711
               {kAudio, 0x9F, E_FAIL},
               {kAudio, 0xEF, E_FAIL},  // MP3 8 kHz
               {kAudio, 0x2F, S_OK}};
  for (const auto& c : cases) EXPECT_EQ(Write(c.kind, Body({c.first}), 0), c.result) << int(c.first);
  // Only the Sorenson and the MP3 packet were accepted, at 17 bytes each. Refused packets add
  // nothing to the count and don't stop later ones from being written.
  EXPECT_EQ(writer.GetBytesWritten(), 2 * 17u);
}

TEST_F(F4vFileWriterTest, CloseWithoutPacketsLeavesAnEmptyFile) {
  Start();
  const char* tag[2] = {"title", "Nothing"};
  EXPECT_EQ(writer.WritePacket(5, 0, reinterpret_cast<const uint8_t*>(tag), sizeof(tag), 0), S_OK);
  // The count grows by the size of the two pointers, not by the length of the texts. The file
  // stays empty because a tag without media isn't written.
  EXPECT_EQ(writer.GetBytesWritten(), sizeof(tag));
  Finish();
  EXPECT_TRUE(bytes.empty());
  EXPECT_FALSE(writer.IsOpen());
}

// 4500 samples make fragments of 2000, 2000 and 500, and since all three numbers divide by 20,
// each run is full.
TEST_F(F4vFileWriterTest, AudioOnlyCutsAFragmentEvery2000SamplesAndARunEvery20) {
  Start(false);
  for (uint32_t i = 0; i < 4500; ++i) ASSERT_EQ(Write(kAudio, Body({0x2F}, 100), i * 26), S_OK);
  EXPECT_EQ(writer.GetBytesWritten(), 4500 * 101u);
  const std::vector<TrackRun> runs = Finish();
  EXPECT_EQ(Count("moof"), 3u);
  std::vector<std::size_t> perFragment(3);
  for (const TrackRun& run : runs) {
    // Audio keeps track number 2 even though this recording has no video.
    EXPECT_EQ(run.trackId, 2u);
    // The run flags announce a data offset (0x1), sample durations (0x100) and sample sizes
    // (0x200), but no sample flags or composition offsets.
    EXPECT_EQ(run.flags, 0x000301u);
    EXPECT_EQ(run.samples.size(), 20u);
    perFragment[std::size_t(run.fragment)] += run.samples.size();
    for (const TrackRun::Sample& sample : run.samples) {
      // Holds for the very last sample too, although no later packet gives its length.
      EXPECT_EQ(sample.duration, 26u);
      // The packets are 101 bytes long; the leading FLV byte isn't stored in the sample.
      EXPECT_EQ(sample.size, 100u);
    }
  }
  EXPECT_EQ(perFragment, (std::vector<std::size_t>{2000, 2000, 500}));
  // The duration runs from the first timestamp to the last, 4499 steps of 26 ms or 116.974 s,
  // without the length of the last sample.
  EXPECT_DOUBLE_EQ(writer.GetDuration(), 4499 * 26 / 1000.0);
}

TEST_F(F4vFileWriterTest, AvcHeadersAddAnEntryOnlyWhenTheConfigurationChanges) {
  Start();
  ASSERT_EQ(Write(kVideo, AvcHeader(1), 0), S_OK);
  ASSERT_EQ(Write(kVideo, kIdr, 0), S_OK);
  ASSERT_EQ(Write(kVideo, kP, 40), S_OK);
  ASSERT_EQ(Write(kVideo, AvcHeader(1), 80), S_OK);  // the same again
  ASSERT_EQ(Write(kVideo, kP, 80), S_OK);
  ASSERT_EQ(Write(kVideo, AvcHeader(2), 130), S_OK);  // a new one
  ASSERT_EQ(Write(kVideo, AvcHeader(3), 130), S_OK);  // straight after it: ignored
  ASSERT_EQ(Write(kVideo, kIdr, 130), S_OK);
  ASSERT_EQ(Write(kVideo, kP, 170), S_OK);
  const std::vector<TrackRun> runs = Finish();
  // Variants 1 and 2 each make an entry. The repeated 1 changes nothing, and 3 is dropped because
  // no frame came between it and 2.
  EXPECT_EQ(Count("avc1"), 2u);
  EXPECT_EQ(Count("moof"), 2u);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].fragment, 0);
  EXPECT_EQ(runs[0].descriptionIndex, 1u);
  EXPECT_EQ(runs[1].fragment, 1);
  EXPECT_EQ(runs[1].descriptionIndex, 2u);
  // The frame written before the change got its true duration (50) once the next frame came.
  ASSERT_EQ(runs[0].samples.size(), 3u);
  EXPECT_EQ(runs[0].samples[2].duration, 50u);
  // The frames at 130 and 170 follow the new configuration, so they form the second fragment.
  EXPECT_EQ(runs[1].samples.size(), 2u);
}

TEST_F(F4vFileWriterTest, TwoHundredConfigurationsFillTheVideoDescriptions) {
  Start();
  EXPECT_FALSE(writer.IsSampleDescriptionFull(1));
  for (int i = 0; i < 200; ++i) {
    ASSERT_FALSE(writer.IsSampleDescriptionFull(1)) << i;
    ASSERT_EQ(Write(kVideo, AvcHeader(uint8_t(i)), uint32_t(i * 40)), S_OK);
    // The frame is needed between headers, since a header that comes straight after another is
    // ignored and would take up no entry.
    ASSERT_EQ(Write(kVideo, kIdr, uint32_t(i * 40)), S_OK);
  }
  EXPECT_TRUE(writer.IsSampleDescriptionFull(1));
  EXPECT_FALSE(writer.IsSampleDescriptionFull(2));
  EXPECT_FALSE(writer.IsSampleDescriptionFull(4));
  // Variant 250 wasn't used in the loop, so it is a new configuration, and with all 200 entries
  // taken it is refused.
  EXPECT_EQ(Write(kVideo, AvcHeader(250), 8000), E_FAIL);
  Finish();
  EXPECT_EQ(Count("avc1"), 200u);
  EXPECT_EQ(lvtest::FindBox(walk, "stsd")->size, 12 + 4 + 225200 + 8u);
}

TEST_F(F4vFileWriterTest, DurationCountsMediaPacketsButNotSequenceHeaders) {
  const struct {
    const char* what;
    std::vector<std::pair<Bytes, uint32_t>> packets;  // video when the first byte has a video codec
    double duration;
  } cases[] = {
      {"VP6 at 320x240 with a zero adjustment byte", {{Body({0x14, 0}), 100}, {Body({0x24, 0}), 1100}}, 1.0},
      {"AVC header then one frame", {{AvcHeader(1), 0}, {kIdr, 500}}, 0.0},
      {"AVC frames", {{AvcHeader(1), 0}, {kIdr, 500}, {kP, 2500}}, 2.0},
      {"AAC configuration then raw frames", {{Bytes{0xAF, 0, 0x12, 0x10}, 0}, {Body({0xAF, 1}), 300}, {Body({0xAF, 1}), 800}}, 0.5},
      {"MP3 with a zero second byte", {{Body({0x2F, 0}), 200}, {Body({0x2F, 0}), 2700}}, 2.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Start();
    for (const auto& [body, timestamp] : c.packets) {
      // Low nibble 4 is VP6 and 7 is AVC. The audio bodies here start with 0x2F or 0xAF, whose low
      // nibble is 15.
      const bool video = (body[0] & 0x0F) == 4 || (body[0] & 0x0F) == 7;
      ASSERT_EQ(Write(video ? kVideo : kAudio, body, timestamp), S_OK);
    }
    // A sequence header doesn't start the clock: with the AVC header at 0 and one frame at 500 the
    // result is 0.0, not 0.5. In the VP6 and MP3 cases a zero second byte must not be taken for
    // such a header.
    EXPECT_DOUBLE_EQ(writer.GetDuration(), c.duration);
    writer.Close();
    // One writer serves all the cases, so the time range is cleared before the next recording
    // starts.
    writer.SetTimeRange(0, 0);
  }
}

TEST_F(F4vFileWriterTest, H264FramesArePresentedAfterTheBFramesThatFollowThem) {
  Start();
  ASSERT_EQ(Write(kVideo, AvcHeader(1), 0), S_OK);
  // Decoding order I0 P3 B1 B2 P6 B4 B5 I7 (non-IDR I) B... IDR9: presentation order by index.
  const std::vector<std::pair<Bytes, int>> frames = {{kIdr, 0}, {kP, 3}, {kB, 1}, {kB, 2}, {kP, 6}, {kB, 4},
                                                     {kB, 5},   {kI, 8}, {kB, 7}, {kIdr, 9}, {kP, 10}};
  // Timestamps follow decoding order at 40 ms a frame. P3 arrives at 40 but has to be shown after
  // B2, which arrives at 120, so it needs a composition offset.
  for (std::size_t i = 0; i < frames.size(); ++i)
    ASSERT_EQ(Write(kVideo, frames[i].first, uint32_t(i * 40)), S_OK);
  const std::vector<TrackRun> runs = Finish();
  std::vector<std::pair<uint32_t, int>> presented;  // presentation time, frame index
  uint32_t decode = 0;
  std::size_t frame = 0;
  for (const TrackRun& run : runs) {
    // Besides the offset, duration and size bits, H.264 runs carry sample flags (0x400) and
    // composition offsets (0x800).
    EXPECT_EQ(run.flags, 0x000F01u);
    for (const TrackRun::Sample& sample : run.samples) {
      ASSERT_LT(frame, frames.size());
      EXPECT_EQ(sample.flags, frames[frame].first[0] == 0x17 ? kKey : kNonKey) << frame;
      // Decoding time is the sum of the durations before the sample, and adding its composition
      // offset gives the presentation time.
      presented.emplace_back(decode + sample.compositionOffset, frames[frame].second);
      decode += sample.duration;
      ++frame;
    }
  }
  EXPECT_EQ(frame, frames.size());
  std::sort(presented.begin(), presented.end());
  for (std::size_t i = 0; i < presented.size(); ++i) {
    EXPECT_EQ(presented[i].second, int(i));
    if (i > 0) {
      // Pairs with equal times are sorted by index and would look correctly ordered, so the times
      // must be compared on their own.
      EXPECT_LT(presented[i - 1].first, presented[i].first);
    }
  }
}

// The high nibble is the frame type: 1 is a key frame, while 2 (inter) and 3 (disposable inter)
// must both come out as non-key. Being Sorenson video, the run has sample flags but no composition
// offsets.
TEST_F(F4vFileWriterTest, OnlyTypeOneFramesAreKeyFrames) {
  Start();
  for (uint8_t first : {0x12, 0x22, 0x32, 0x12, 0x22}) ASSERT_EQ(Write(kVideo, Body({first}), 0), S_OK);
  const std::vector<TrackRun> runs = Finish();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].flags, 0x000701u);
  std::vector<uint32_t> flags;
  for (const TrackRun::Sample& sample : runs[0].samples) flags.push_back(sample.flags);
  EXPECT_EQ(flags, (std::vector<uint32_t>{kKey, kNonKey, kNonKey, kKey, kNonKey}));
}

TEST_F(F4vFileWriterTest, TheFactoryMakesWritersThatRollOverIntoANewFile) {
  F4vFileWriterFactory factory;
  IFileWriter* made = factory.CreateWriter();
  ASSERT_NE(made, nullptr);
  const std::string second = folder + "/second.f4v";
  // The same writer records both files. Between them the caller closes it and resets the byte
  // count and time range, so the second file again gives 0.052 s, from 1000 to 1052 ms.
  for (const std::string& file : {path, second}) {
    ASSERT_EQ(made->Open(std::u16string(file.begin(), file.end()).c_str()), S_OK);
    FileInfo info{};
    ASSERT_EQ(made->Configure(&info), S_OK);
    EXPECT_TRUE(made->IsOpen());
    const Bytes body = Body({0x2F});
    for (uint32_t t : {1000u, 1026u, 1052u}) ASSERT_EQ(made->WritePacket(1, 0, body.data(), 17, t), S_OK);
    EXPECT_DOUBLE_EQ(made->GetDuration(), 0.052);
    made->Close();
    made->SetBytesWritten(0);
    made->SetTimeRange(0, 0);
    EXPECT_EQ(lvtest::WalkIsoBoxes(lvtest::ReadFileBytes(file)).error, "");
  }
  factory.DestroyWriter(made);
  // Opening the next file without a Close finishes the one before.
  Start(false);
  for (uint32_t t : {0u, 26u, 52u}) ASSERT_EQ(Write(kAudio, Body({0x2F}), t), S_OK);
  ASSERT_EQ(writer.Open(std::u16string(second.begin(), second.end()).c_str()), S_OK);
  const lvtest::IsoBoxWalk first = lvtest::WalkIsoBoxes(lvtest::ReadFileBytes(path));
  EXPECT_EQ(first.error, "");
  EXPECT_EQ(lvtest::TopLevelTypes(first), (std::vector<std::string>{"ftyp", "moov", "mdat", "moof"}));
  // Each Open needs its own Configure before packets are accepted.
  EXPECT_EQ(Write(kAudio, Body({0x2F}), 78), E_FAIL);  // not configured for the new file
  EXPECT_EQ(writer.Open(nullptr), E_FAIL);
  EXPECT_EQ(writer.Configure(nullptr), E_FAIL);
  EXPECT_EQ(writer.Open(u"/nonexistent-folder/x.f4v"), E_FAIL);
}

}  // namespace
