// The pictures a session's video path writes per frame, counted between the capture pin and the
// encoders: the frame-rate controller's one copy out of the capture buffers, one scale per output
// size that differs from the input (shared by the outputs of that size), one copy for an output of
// the input's size, and no picture written back by an encoder without a preview.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/tests/SourceGraphFixture.h"
#include "engine/testsupport/Y4mCamera.h"
#include "media/filewriters/tests/support/FlvTestTools.h"
#include "media/framework/PictureWork.h"
#include "platform/dshow/tests/DShowTestKit.h"

namespace lvtest {
namespace {

using ryxds::PictureWork;
using ryxds::PictureWorkCount;

constexpr char16_t kCamera[] = u"Pattern File";

struct Counts {
  std::int64_t values[static_cast<int>(PictureWork::kCount)] = {};
  static Counts Now() {
    Counts counts;
    for (int i = 0; i < static_cast<int>(PictureWork::kCount); ++i)
      counts.values[i] = PictureWorkCount(static_cast<PictureWork>(i));
    return counts;
  }
  std::int64_t operator[](PictureWork work) const { return values[static_cast<int>(work)]; }
  Counts Since(const Counts& before) const {
    Counts delta;
    for (int i = 0; i < static_cast<int>(PictureWork::kCount); ++i) delta.values[i] = values[i] - before.values[i];
    return delta;
  }
};

struct SizeCase {
  const char* title;
  std::vector<OutputStream> outputs;
  int scaledSizes;     // sizes other than the input's
  int inputSizeCopies; // 1 when an output has the input's size
};

class PictureWorkTest : public SourceGraphTest {
 protected:
  PictureWorkTest() : folder(MakeTestFolder("lv_picture_work")), pattern(folder + "/pattern.y4m") {
    EXPECT_TRUE(WritePatternY4m(pattern, 640, 480, 30, 30));
    AddCamera(kCamera, [this](REFIID riid, void** ppv) {
      return Y4mCamera::CreateInstance(pattern, riid, ppv, &delivered);
    });
    settings.videoinfo.videodevice = kCamera;
    settings.previewEnabled = false;
    settings.videoinfo.videoCodec = 2;
    settings.videoinfo.advanced.h264.profile = 1;
    settings.videoinfo.advanced.h264.level = 3.1f;
    // Video only: the counts are the video path's, and the AAC filter's drain can hang a stop
    // (it delivers into a paused multiplexer that waits for room).
    settings.audioEnabled = false;
    settings.streamingEnabled = false;
    settings.saveFileSettings.enabled = true;
  }

  const std::string folder, pattern;
  std::atomic<long> delivered{0};
};

TEST_F(PictureWorkTest, EachPictureIsCopiedOnceAndScaledOncePerSize) {
  const SizeCase cases[] = {
      {"three sizes, one the input's", {{700, 640, 480}, {300, 320, 240}, {150, 160, 120}}, 2, 1},
      {"two outputs share a size", {{300, 320, 240}, {200, 320, 240}, {150, 160, 120}}, 2, 0},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.title);
    settings.videoinfo.outputs = c.outputs;
    settings.saveFileSettings.files.clear();
    for (std::size_t i = 0; i < c.outputs.size(); ++i)
      settings.saveFileSettings.files.push_back(
          std::u16string(folder.begin(), folder.end()) + u"/out" + char16_t(u'0' + i) + u".f4v");
    ASSERT_EQ(Build().hr, S_OK);
    ASSERT_EQ(core->Prepare(), S_OK);
    delivered = 0;
    const Counts before = Counts::Now();
    ASSERT_EQ(Run(), S_OK);
    // Enough pictures through the resize for the counts to mean something, whatever the machine's speed.
    ASSERT_TRUE(Within([&] { return Counts::Now().Since(before)[PictureWork::kScale] >= 40; }));
    ASSERT_EQ(StopGraph(), S_OK);
    const Counts work = Counts::Now().Since(before);
    // The pictures the resize received: each scaled once per size, never per output.
    const std::int64_t resized = work[PictureWork::kScale] / c.scaledSizes;
    EXPECT_EQ(work[PictureWork::kScale], resized * c.scaledSizes);
    EXPECT_EQ(work[PictureWork::kSizeCopy], resized * c.inputSizeCopies);
    // The controller copies each captured picture at most once (one captured for the stop time may
    // come after it has stopped), and every picture the resize got.
    EXPECT_LE(work[PictureWork::kQueueCopy], delivered.load());
    EXPECT_GE(work[PictureWork::kQueueCopy], resized);
    // An I420 camera needs no conversion; with the previews off their renderers drop every picture
    // (the Null Renderer), so none is converted for the input preview or written back by the encoder.
    EXPECT_EQ(work[PictureWork::kTransform], 0);
    EXPECT_EQ(work[PictureWork::kReconstruction], 0);
  }
}

// With the previews on, the input preview converts each captured picture once, and the encoder
// writes back the previewed stream's pictures only: at most one per picture coded, not one per
// output.
TEST_F(PictureWorkTest, WithPreviewsOnlyThePreviewedStreamIsWrittenBack) {
  settings.previewEnabled = true;
  settings.videoinfo.outputs = {{700, 640, 480}, {300, 320, 240}, {150, 160, 120}};
  settings.saveFileSettings.files = {u"", u"", u""};
  for (std::size_t i = 0; i < 3; ++i)
    settings.saveFileSettings.files[i] = std::u16string(folder.begin(), folder.end()) + u"/p" + char16_t(u'0' + i) + u".f4v";
  ASSERT_EQ(Build().hr, S_OK);
  ASSERT_EQ(core->Prepare(), S_OK);
  const Counts before = Counts::Now();
  ASSERT_EQ(Run(), S_OK);
  ASSERT_TRUE(Within([&] { return Counts::Now().Since(before)[PictureWork::kReconstruction] >= 20; }));
  ASSERT_EQ(StopGraph(), S_OK);
  const Counts work = Counts::Now().Since(before);
  const std::int64_t resized = work[PictureWork::kSizeCopy];
  EXPECT_EQ(work[PictureWork::kScale], 2 * resized);
  EXPECT_LE(work[PictureWork::kReconstruction], resized);
  EXPECT_LE(work[PictureWork::kTransform], delivered.load());
  EXPECT_GE(work[PictureWork::kTransform], resized);
}

}  // namespace
}  // namespace lvtest
