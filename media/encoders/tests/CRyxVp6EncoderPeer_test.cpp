// Two VP6 encode workers on the real codec, coding side by side as the filter drives them: a
// group of two 640x480 streams and a group of one 320x240 stream, on frames made by ffmpeg. Every
// stream must decode in ffmpeg's vp6f at its group's size, frame for frame, and a frame asked to
// be a key frame must be one in every stream of its group.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "codecs/vp6/tests/support/TestFrames.h"
#include "media/encoders/CRyxVp6Encoder.h"
#include "media/encoders/testsupport/FfmpegVideoTools.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "platform/win32/Synch.h"

namespace lvtest {
namespace {

using ryxds::CRyxVp6Encoder;
using ryxds::Vp6FormatRecord;

constexpr int kFrames = 60;
constexpr REFERENCE_TIME kFrameTime = 333333;
// Frames (counted from 0) the filter asks to be key frames.
constexpr int kForced[] = {0, 31};

Vp6FormatRecord Format(int width, int height, FOURCC compression) {
  Vp6FormatRecord format;
  format.header.biSize = sizeof(BITMAPINFOHEADER);
  format.header.biWidth = width;
  format.header.biHeight = height;
  format.header.biPlanes = 1;
  format.header.biBitCount = 12;
  format.header.biCompression = compression;
  format.header.biSizeImage = static_cast<DWORD>(width * height * 3 / 2);
  return format;
}

// One group: its worker, its frames and what each of its streams coded.
struct Group {
  Group(int index, int width, int height, std::vector<int> rates)
      : width(width), height(height), rates(std::move(rates)), event(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        worker(index, &event), coded(this->rates.size()), outputs(this->rates.size()) {
    const int count = static_cast<int>(this->rates.size());
    worker.SetStreamCount(count);
    worker.SetFrameSize(width, height);
    worker.SetFrameRate(30000);
    worker.SetBitrates(count, this->rates.data());
    std::vector<int> qualities(this->rates.size(), 45);
    worker.SetQualities(count, qualities.data());
    worker.SetInputFormat(Format(width, height, MakeFourCC('I', '4', '2', '0')));
    worker.SetOutputFormats(Format(0, 0, MakeFourCC('V', 'P', '6', '2')));
    for (std::size_t i = 0; i < outputs.size(); ++i) {
      outputs[i].assign(static_cast<std::size_t>(2 * width * height + 4096), 0);
      buffers[i] = outputs[i].data();
    }
  }
  ~Group() { CloseHandle(event); }

  int width, height;
  std::vector<int> rates;
  HANDLE event;
  CRyxVp6Encoder worker;
  std::vector<std::vector<std::vector<std::uint8_t>>> coded;  // per stream, per frame
  std::vector<DWORD> keyFlags;
  std::vector<std::vector<std::uint8_t>> outputs;
  void* buffers[vp6::kMaxOutputStreams] = {};
  LONG sizes[vp6::kMaxOutputStreams] = {};
  DWORD key = 0;
  std::vector<std::uint8_t> frames;  // kFrames pictures in I420
};


TEST(Vp6WorkerPeerTest, TwoGroupsCodeSideBySideAndDecodeInFfmpeg) {
  const std::string folder = MakeTestFolder("vp6workerpeer");
  Group groups[2] = {{0, 640, 480, {800, 500}}, {1, 320, 240, {300}}};
  for (Group& group : groups) {
    group.frames = FfmpegTestFrames(folder, group.width, group.height, kFrames);
    ASSERT_EQ(group.frames.size(), std::size_t(kFrames) * group.width * group.height * 3 / 2);
    ASSERT_TRUE(group.worker.Create());
    ASSERT_EQ(group.worker.Open(), S_OK);
  }
  const HANDLE events[2] = {groups[0].event, groups[1].event};
  for (int n = 0; n < kFrames; ++n) {
    const bool forced = std::find(std::begin(kForced), std::end(kForced), n) != std::end(kForced);
    for (Group& group : groups) {
      const std::size_t frameSize = std::size_t(group.width) * group.height * 3 / 2;
      group.worker.SetFrame({group.frames.data() + n * frameSize, forced ? 1u : 0u, n * kFrameTime, group.buffers,
                             group.sizes, &group.key});
      ASSERT_EQ(group.worker.Encode(), S_OK);
    }
    ASSERT_EQ(WaitForMultipleObjects(2, events, TRUE, 60000), WAIT_OBJECT_0) << "frame " << n;
    for (Group& group : groups) {
      group.keyFlags.push_back(group.key);
      if (forced) {
        EXPECT_EQ(group.key, AVIIF_KEYFRAME) << "frame " << n;
      }
      for (std::size_t i = 0; i < group.rates.size(); ++i) {
        ASSERT_GT(group.sizes[i], 0) << "frame " << n << " stream " << i;
        group.coded[i].emplace_back(group.outputs[i].begin(), group.outputs[i].begin() + group.sizes[i]);
      }
    }
  }
  for (Group& group : groups) EXPECT_EQ(group.worker.Close(), S_OK);

  for (Group& group : groups) {
    for (std::size_t i = 0; i < group.rates.size(); ++i) {
      const std::string path = folder + "/stream_" + std::to_string(group.width) + "_" + std::to_string(i) + ".flv";
      vp6::test::WriteFlv(path, group.coded[i]);
      const std::vector<vp6::test::Picture> pictures = vp6::test::DecodeWithFfmpeg(path, group.width, group.height);
      EXPECT_EQ(pictures.size(), std::size_t(kFrames)) << path;
      std::string errors;
      EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -xerror -c:v vp6f -i " + path + " -f null -", &errors), 0) << errors;
      EXPECT_EQ(errors, "") << path;
      const std::vector<bool> keys = FfprobeKeyFlags(path);
      ASSERT_EQ(keys.size(), std::size_t(kFrames)) << path;
      for (int n = 0; n < kFrames; ++n) {
        EXPECT_EQ(keys[n], group.keyFlags[n] == AVIIF_KEYFRAME) << path << " frame " << n;
      }
      for (int n : kForced) EXPECT_TRUE(keys[n]) << path << " frame " << n;
    }
  }
  // The faster stream of a group spends more.
  std::size_t bytes[2] = {};
  for (int i = 0; i < 2; ++i)
    for (const auto& frame : groups[0].coded[i]) bytes[i] += frame.size();
  EXPECT_GT(bytes[0], bytes[1]);
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace lvtest
