// The capture format and frame rate the source graph asks of a camera: the subtype search, the
// deinterlace order and the frame-rate fall-back.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "engine/tests/SourceGraphFixture.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/VideoInfo.h"

namespace lvtest {
namespace {

// A camera that counts the formats it is asked to take.
class CountingCamera final : public TestPatternSource {
 public:
  CountingCamera(IUnknown* outer, LONG* counter, const VideoDeviceProfile& profile, std::atomic<int>* asked)
      : TestPatternSource(outer, counter, profile), asked_(asked) {}

 protected:
  // Counts before the base class answers, so a refused format counts too.
  HRESULT ApplyFormat(const AM_MEDIA_TYPE& type, ryxcommon::DS::MediaType* actual) override {
    ++*asked_;
    return TestPatternSource::ApplyFormat(type, actual);
  }

 private:
  std::atomic<int>* const asked_;
};

// One camera and one request, with the result expected of the build. A refused row has -122 in
// video, and its subtype and frameTime are then not compared.
struct FormatCase {
  const char* title;
  VideoDeviceProfile camera;
  double frameRate;
  bool deinterlace;
  int video;                 // the video result
  GUID subtype;              // of the capture format taken
  REFERENCE_TIME frameTime;  // of the capture format taken
  bool converted;            // the previews pass the YV12 filter
  const char16_t* newRate;   // the "Core.Update.Framerate" text, or none
};

// Frame times in units of 100 ns, 10,000,000 divided by the rate with the fraction dropped: 30 fps
// gives 333333 and 25 fps exactly 400000.
constexpr REFERENCE_TIME k15 = 666666, k25 = 400000, k30 = 333333, k60 = 166666;

TEST_F(SourceGraphTest, CaptureFormatSearchAndFrameRateFallBack) {
  // The rate rows show how far the fall-back goes. For 30 fps, 25 is 5 away and 60 is 30 away, so
  // 25 is taken; 20 is 5 from both 15 and 25 and goes to 25; 17 is refused although 15 is only 2
  // away.
  const FormatCase cases[] = {
      {"UYVY only", CameraProfile({MEDIASUBTYPE_UYVY}), 30, false, kUntouched, MEDIASUBTYPE_UYVY, k30, true, nullptr},
      {"deinterlace prefers YV12", CameraProfile({MEDIASUBTYPE_I420, MEDIASUBTYPE_YV12}), 30, true, kUntouched,
       MEDIASUBTYPE_YV12, k30, false, nullptr},
      {"deinterlace takes I420 last", CameraProfile({MEDIASUBTYPE_I420}), 30, true, kUntouched, MEDIASUBTYPE_I420, k30,
       false, nullptr},
      {"30 refused, 25 nearer than 60", CameraProfile({MEDIASUBTYPE_I420}, {640, 480}, {k25, k60}), 30, false,
       kUntouched, MEDIASUBTYPE_I420, k25, false, u"25.00"},
      {"20 halfway between 15 and 25", CameraProfile({MEDIASUBTYPE_I420}, {640, 480}, {k15, k25}), 20, false,
       kUntouched, MEDIASUBTYPE_I420, k25, false, u"25.00"},
      {"17 is no listed rate", CameraProfile({MEDIASUBTYPE_I420}, {640, 480}, {k15, k25}), 17, false, -122, GUID{}, 0,
       false, nullptr},
      {"no size the camera has", CameraProfile({MEDIASUBTYPE_I420}, {320, 240}), 30, false, -122, GUID{}, 0, false,
       nullptr},
  };
  int index = 0;
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.title);
    // A fresh name for each row, Camera A, Camera B and so on, because the loop removes no camera
    // and the settings choose one by name.
    const std::u16string name = u"Camera " + std::u16string(1, char16_t(u'A' + index++));
    AddCamera(name, c.camera);
    settings.videoinfo.videodevice = name;
    // Set anew for each row, since a fall-back in an earlier row has changed the settings' rate.
    settings.videoinfo.frameRate = c.frameRate;
    settings.videoinfo.deinterlace = c.deinterlace;
    sink.Clear();
    const BuildResult result = Build();
    ASSERT_EQ(result.hr, 0);
    EXPECT_EQ(result.video, c.video);
    const std::vector<RecordedEvent> updates = EventsNamed(u"Core.Update.Framerate");
    if (c.newRate) {
      // Sent once: the probe changes the settings' rate, so the build itself asks for it at once.
      ASSERT_EQ(updates.size(), 1u);
      EXPECT_EQ(updates[0].category, u"CoreEvent");
      EXPECT_EQ(updates[0].text1, c.newRate);
      // Only the rows asking for 30 and 20 fps fall back, both to 25; a row with another rate
      // needs its text added here.
      EXPECT_TRUE(HasDisplayLine(u"The selected video device doesn't support framerate of " +
                                 std::u16string(c.frameRate == 30 ? u"30.00" : u"20.00") +
                                 u" fps. Changing the framerate to supported value, 25.00 fps."));
    } else {
      EXPECT_TRUE(updates.empty());
    }
    if (c.video != kUntouched) {
      EXPECT_FALSE(Find(u"SOURCE"));
      continue;
    }
    AM_MEDIA_TYPE* format = SourceFormat();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->subtype, c.subtype);
    EXPECT_EQ(ryxcommon::DS::GetAvgTimePerFrame(format), c.frameTime);
    ryxcommon::DS::DeleteMediaType(&format);
    const std::vector<std::string> names = Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "YV12"), c.converted ? 1 : 0);
  }
}

TEST_F(SourceGraphTest, AFrameRateOfZeroIsRefusedBeforeTheCameraIsAsked) {
  std::atomic<int> asked{0};
  const VideoDeviceProfile profile = CameraProfile({MEDIASUBTYPE_I420});
  const DWORD cookie = AddCaptureDevice(CLSID_VideoInputDeviceCategory, u"Counting Camera",
                                        [&asked, profile](REFIID riid, void** ppv) {
                                          // Every request for the device makes a new camera over
                                          // the same counter. The factory copies the profile but
                                          // keeps a reference to asked.
                                          return ryxcommon::DS::CreateFilter<CountingCamera>(nullptr, nullptr, riid,
                                                                                             ppv, profile, &asked);
                                        });
  settings.videoinfo.videodevice = u"Counting Camera";
  settings.videoinfo.frameRate = 0;
  const BuildResult result = Build();
  EXPECT_EQ(result.hr, 0);
  EXPECT_EQ(result.video, -122);
  // The code -122 alone would not show this, as an unlisted rate gives it too; the zero count
  // tells that no format was tried.
  EXPECT_EQ(asked.load(), 0);
  // Has to come before asked goes out of scope, as the registered factory refers to it. The checks
  // above are EXPECTs, so a failed one still gets here.
  RemoveCaptureDevice(cookie);
}

}  // namespace
}  // namespace lvtest
