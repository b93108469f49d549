// The main dialog with the real engine and the built-in test devices in a real window on an X
// screen: the input preview shows the moving test pattern, and a crop handle dragged with xdotool
// changes the panel's crop fields and the output preview; a VP6 session in two rows published to
// nginx and QRZCore shows the chosen output at its size and the meters, and each row is played
// under its own name at its own size. Pictures of each step are kept.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "engine/ICoreSettings.h"
#include "platform/dshow/RendererInterfaces.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/RendererWindows.h"
#include "platform/ui/testsupport/WindowShot.h"
#include "profile/panel/TabSettings.h"
#include "publish/testsupport/PeerProcess.h"
#include "publish/testsupport/RtmpServerPeer.h"
#include "vendarodlg/DialogPreview.h"
#include "vendarodlg/tests/main/MainDialogFixture.h"
#include "vendarodlg/tests/main/PreviewProbes.h"

namespace {

using previewprobe::LitMeterPixels;
using previewprobe::YellowPixels;

void Wait(int milliseconds) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

template <class Predicate>
bool Until(Predicate done, int milliseconds = 30000) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

void Save(const QImage& picture, const char* name) {
  std::filesystem::create_directories(LV_SHOTS_FOLDER);
  picture.save(QString(LV_SHOTS_FOLDER) + "/" + name + ".png");
}

void Xdotool(const std::string& arguments) {
  ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
  Wait(150);
}

TEST_F(VendaroDlgTest, TheInputPreviewShowsTheMovingPatternAndACropHandleDrags) {
  auto run = std::make_unique<TestVendaroDlg>(std::vector<std::u16string>{u"Lumivex"}, EngineFactory{});
  run->OnInitDialog();
  run->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(run.get()));
  DialogPreview& preview = *run->PreviewWindow();
  QWidget* input = preview.GetDlgItem(preview::kInputWindow);
  QWidget* output = preview.GetDlgItem(preview::kOutputWindow);
  const auto pictures = [](QWidget* owner) {
    auto* window = owner->findChild<VideoWindowWidget*>();
    return window != nullptr ? window->PicturesShown() : 0;
  };
  ASSERT_TRUE(Until([&] { return pictures(input) >= 5 && pictures(output) >= 5; })) << "no pictures in the previews";

  const QImage first = ScreenPicture(*input);
  Wait(1000);
  const QImage second = ScreenPicture(*input);
  Save(ScreenPicture(*run), "preview-run");
  EXPECT_NE(first, second) << "the pattern moves";
  EXPECT_GT(YellowPixels(first), 1000) << "the pattern's colours on the screen";

  // Crop on, then the right edge's handle, at the middle of the picture's right edge, dragged
  // 60 pixels to the left. The renderer's window lies 2 pixels inside the input window.
  CTabSettings& panel = *run->Panel();
  static_cast<CheckBox*>(panel.GetDlgItem(tabsettings::kCropBox))->SetCheck(1);
  panel.OnCropClicked();
  Wait(300);
  const QPoint handle = input->mapToGlobal(QPoint(2 + 320 - 1, 2 + 120));
  const int outputWidth = output->width();
  Xdotool("mousemove " + std::to_string(handle.x()) + " " + std::to_string(handle.y()));
  Xdotool("mousedown 1");
  Xdotool("mousemove " + std::to_string(handle.x() - 30) + " " + std::to_string(handle.y()));
  Xdotool("mousemove " + std::to_string(handle.x() - 60) + " " + std::to_string(handle.y()));
  Xdotool("mouseup 1");
  Wait(500);
  Save(ScreenPicture(*run), "preview-crop-dragged");
  // x = 319 - 60 = 259 in the picture: right = 320 - 259 = 61, made even.
  EXPECT_EQ(GetWindowText(panel.GetDlgItem(tabsettings::kCropRight)), u"62");
  EXPECT_EQ(panel.m_cropRight, 62);
  // The output preview shows the cropped part.
  VDCore::ICoreSettings* settings = nullptr;
  run->Engine()->QueryInterface(uuidof<VDCore::ICoreSettings>(), reinterpret_cast<void**>(&settings));
  ASSERT_NE(settings, nullptr);
  ComPtr<IBaseFilter> renderer;
  ASSERT_EQ(settings->FindFilter(u"Output Video Renderer", &renderer.p()), S_OK);
  settings->Release();
  ComPtr<IBasicVideo> video;
  renderer->QueryInterface(IID_IBasicVideo, video.ppv());
  LONG left = 0, top = 0, width = 0, height = 0;
  video->GetSourcePosition(&left, &top, &width, &height);
  EXPECT_EQ(std::vector<LONG>({left, top, width, height}), std::vector<LONG>({0, 0, 320 - 62, 240}));
  EXPECT_EQ(output->width(), outputWidth) << "laid out again at the output size after the drag";
  run->close();
}

// ffprobe's video lines of a live stream; empty when it gave none.
std::string ProbeVideo(const std::string& url) {
  const std::string out = publishtest::CommandOutput(
      "ffprobe -v error -rw_timeout 5000000 -select_streams v -show_entries stream=codec_name,width,height "
      "-of default=nw=1 '" + url + "' 2>&1");
  return out.find("codec_name=") == std::string::npos ? std::string() : out;
}

// Two streams share the one connection to each server. nginx answers every createStream of a
// connection with the same id, so it records and plays a mix of them: there only both names must
// be published. QRZCore keeps them apart, so each name is probed there for its row's size.
TEST_F(VendaroDlgTest, AVp6SessionInTwoRowsShowsTheChosenOutputAndTheMeters) {
  publishtest::RtmpServerPeer nginx(publishtest::RtmpServerPeer::Kind::kNginx);
  publishtest::RtmpServerPeer core(publishtest::RtmpServerPeer::Kind::kQrzCore);
  ASSERT_TRUE(nginx.start()) << nginx.log();
  ASSERT_TRUE(core.start()) << core.log();
  auto run = std::make_unique<TestVendaroDlg>(std::vector<std::u16string>{u"Lumivex"}, EngineFactory{});
  run->OnInitDialog();
  run->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(run.get()));
  EncodingProfile& p = run->Profile();
  run->ResetToDefaults(true);
  run->PanelToProfile();
  p.videoDevice = u"Test Pattern";
  p.audioDevice = u"Test Tone";
  p.videoWidth = u"320";
  p.videoHeight = u"240";
  p.videoDataRates = {u"300", u"150"};
  p.outputSizes = {{u"320", u"240"}, {u"160", u"120"}};
  p.rtmpEnabled = true;
  p.rtmpUrl = Utf8ToUtf16("rtmp://127.0.0.1:" + std::to_string(nginx.port()) + "/live");
  const std::string coreUrl = "rtmp://127.0.0.1:" + std::to_string(core.port()) + "/live";
  p.rtmpBackupUrl = Utf8ToUtf16(coreUrl);
  p.rtmpStream = u"preview%i";
  p.fileEnabled = false;
  p.logLevel = u"0";
  run->ProfileToPanel();
  run->ApplyProfileToUi();
  Wait(500);
  run->shown.clear();
  run->OnStartClicked();
  ASSERT_TRUE(run->IsEncoding()) << (run->shown.empty() ? std::string() : run->shown.back());

  DialogPreview& preview = *run->PreviewWindow();
  QWidget* output = preview.GetDlgItem(preview::kOutputWindow);
  QWidget* meter = preview.GetDlgItem(preview::kLeftMeter);
  const auto window = [](QWidget* owner) { return owner->findChild<VideoWindowWidget*>(); };
  const auto pictureSize = [&](QWidget* owner) { return window(owner) ? window(owner)->Picture().size() : QSize(); };
  ASSERT_TRUE(Until([&] { return pictureSize(output) == QSize(320, 240); })) << "the output preview's pictures";
  EXPECT_EQ(output->size(), QSize(324, 244));
  ASSERT_GE(run->m_streamNames.size(), 1u);
  Wait(500);
  Save(ScreenPicture(*run), "preview-session");

  auto* choice = static_cast<QComboBox*>(preview.GetDlgItem(preview::kOutputChoice));
  ASSERT_EQ(choice->count(), 2);
  EXPECT_TRUE(choice->isVisible());
  choice->setCurrentIndex(1);
  emit choice->activated(1);
  EXPECT_EQ(output->size(), QSize(164, 124));
  EXPECT_TRUE(Until([&] { return pictureSize(output) == QSize(160, 120); })) << "the second output's pictures";
  const int shown = window(output)->PicturesShown();
  EXPECT_TRUE(Until([&] { return window(output)->PicturesShown() > shown + 5; }));

  const struct {
    const char* name;
    const char* video;
  } streams[] = {{"preview1", "codec_name=vp6f\nwidth=320\nheight=240"},
                 {"preview2", "codec_name=vp6f\nwidth=160\nheight=120"}};
  for (const auto& stream : streams) {
    std::string probed;
    EXPECT_TRUE(Until([&] { return !(probed = ProbeVideo(coreUrl + "/" + stream.name)).empty(); }));
    EXPECT_NE(probed.find(stream.video), std::string::npos) << stream.name << "\n" << probed;
    EXPECT_NE(nginx.log().find("publish: name='" + std::string(stream.name) + "'"), std::string::npos)
        << stream.name << "\n" << nginx.log();
  }

  // The meters draw the tone's level, picture after picture.
  EXPECT_TRUE(Until([&] { return window(meter) != nullptr && window(meter)->PicturesShown() >= 2; }, 10000));
  EXPECT_GT(LitMeterPixels(ScreenPicture(*meter)), 10) << "the meter is lit";
  Save(ScreenPicture(*run), "preview-session-second-output");
  run->OnStopClicked();
  EXPECT_FALSE(run->IsEncoding());
  run->close();
}

}  // namespace
