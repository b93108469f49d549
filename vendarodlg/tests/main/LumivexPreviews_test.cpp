// The previews of the real Lumivex program with the real engine and the built-in test devices on
// an X screen, driven with xdotool: the input preview shows the moving test pattern; a crop handle
// dragged on it changes the output preview and the panel's crop fields, which the close saves
// with the profile; a VP6 session of two rows published to nginx and QRZCore shows the first
// output at its size, the second at its own once it is chosen, and the meters at the tone's level.
// Every step waits for what the screen, the session log or the servers show; pictures of each
// step are kept.
#include <gtest/gtest.h>

#include <QImage>
#include <chrono>
#include <string>

#include "media/framework/ProgramFolders.h"
#include "media/framework/testsupport/TestFolder.h"
#include "platform/vendor/Trackora.h"
#include "platform/win32/WideString.h"
#include "profile/EncodingProfile.h"
#include "publish/testsupport/PeerProcess.h"
#include "publish/testsupport/RtmpServerPeer.h"
#include "vendarodlg/tests/main/PreviewProbes.h"
#include "vendarodlg/tests/main/ProgramOnScreen.h"
#include "vendarodlg/tests/main/StartupProfile.h"

namespace {

using namespace std::chrono_literals;
using namespace lumivextest;
using namespace previewprobe;
using publishtest::RtmpServerPeer;

// Where the window's controls are at its size of 1024 x 768, at the screen's top left.
constexpr int kCropBoxX = 52, kCropBoxY = 635;
constexpr int kOutputChoiceX = 820, kOutputChoiceY = 312;
// The preview panel, above the tabs.
const QRect kPreviewPanel(0, 30, 1024, 300);
// A preview window: the picture in a frame of 2 pixels.
constexpr int kFrame = 2;

// The two level meters, left of the input preview and as high.
QRect MeterArea(const QRect& input) { return QRect(input.left() - 26, input.top(), 24, input.height()); }

std::string Url(const RtmpServerPeer& server) { return ServerUrl(server.port()); }

// "w x h" for the messages.
std::string Text(const QRect& r) {
  return std::to_string(r.width()) + " x " + std::to_string(r.height()) + " at " + std::to_string(r.x()) + ", " +
         std::to_string(r.y());
}
std::string Text(const std::vector<QRect>& pictures) {
  std::string text;
  for (const QRect& r : pictures) text += Text(r) + "; ";
  return text;
}

// The program on the screen, with its error output in the file, and waits for what its screen shows.
class PreviewProgram : public LumivexOnScreen {
 public:
  explicit PreviewProgram(const std::filesystem::path& errors) : LumivexOnScreen({}, errors) {}

  // Waits until the screen shows what holds; the screen then. A picture of the screen is kept
  // when it never does.
  bool WaitForScreen(const std::function<bool(const QImage&)>& holds, QImage& screen) {
    if (WaitFor([&] { return holds(screen = Screen()); })) return true;
    Shoot("lumivex-preview-not-found");
    return false;
  }
  // Waits until the preview panel shows the input and the output picture and they hold.
  bool WaitForPictures(const std::function<bool(const QImage&, const std::vector<QRect>&)>& holds, QImage& screen,
                       std::vector<QRect>& pictures) {
    return WaitForScreen(
        [&](const QImage& shown) {
          pictures = PatternPictures(shown, kPreviewPanel);
          return pictures.size() == 2 && holds(shown, pictures);
        },
        screen);
  }
  void Xdotool(const std::string& arguments) { std::system(("xdotool " + arguments).c_str()); }
};

class LumivexPreviewsTest : public ::testing::Test {
 protected:
  LumivexPreviewsTest() {
    setenv("HOME", folder.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder.Path() / ".config").c_str(), 1);
    // Answered before: no opt-in question over the window.
    UTSetOptIn(1);
    std::filesystem::create_directories(logs);
  }

  lvtest::TestFolder folder;
  const std::filesystem::path logs = folder.Path() / "logs";
};

TEST_F(LumivexPreviewsTest, TheInputPreviewShowsTheMovingPatternAndACropHandleDrags) {
  // Idle: no server is asked for.
  WriteStartupProfile(folder.Path(), "rtmp://127.0.0.1/live", "rtmp://127.0.0.1/live", logs, true);
  if (HasFatalFailure()) return;
  PreviewProgram program(folder.Path() / "window.txt");
  ASSERT_TRUE(program.Found()) << program.Diagnosis();
  ASSERT_TRUE(program.MoveToTopLeft()) << program.Diagnosis();
  QImage first;
  std::vector<QRect> pictures;
  // The output preview draws the whole picture: coloured bars (the black one moves on) up to its
  // right edge.
  ASSERT_TRUE(program.WaitForPictures(
      [](const QImage& screen, const std::vector<QRect>& p) {
        return YellowPixels(screen.copy(p[0])) > 1000 && DrawnWidth(screen, p[1]) >= kFrame + 310;
      },
      first, pictures))
      << program.Diagnosis() << "\n" << Text(pictures);
  const QRect input = pictures[0], output = pictures[1];
  EXPECT_EQ(input.size(), QSize(320 + 2 * kFrame, 240 + 2 * kFrame)) << Text(input);
  EXPECT_EQ(output.size(), input.size()) << Text(output);
  EXPECT_NEAR(BarWidth(first, output), 40, 3) << "eight bars across the 320 pixels";

  // Pictures a second and more after the first show it moved on.
  const auto firstTaken = std::chrono::steady_clock::now();
  QImage later;
  ASSERT_TRUE(program.WaitForScreen(
      [&](const QImage& shown) {
        return std::chrono::steady_clock::now() - firstTaken >= 1s && shown.copy(input) != first.copy(input);
      },
      later))
      << "the pattern moves";
  Shoot("lumivex-preview-idle");

  // Crop on: the box shows its check once the click has been handled.
  const QRect cropBox(kCropBoxX - 6, kCropBoxY - 6, 13, 13);
  const QImage unchecked = Screen();
  program.Click(kCropBoxX, kCropBoxY);
  QImage checked;
  ASSERT_TRUE(program.WaitForScreen([&](const QImage& shown) { return shown.copy(cropBox) != unchecked.copy(cropBox); },
                                    checked))
      << "the Crop box is checked";

  // The right edge's handle, at the middle of the picture's right edge, dragged 60 pixels left.
  const QPoint handle(input.left() + kFrame + 319, input.top() + kFrame + 120);
  const auto at = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y); };
  program.Xdotool("mousemove --sync " + at(handle.x(), handle.y()) + " mousedown 1 mousemove --sync " +
                  at(handle.x() - 30, handle.y()) + " mousemove --sync " + at(handle.x() - 60, handle.y()) +
                  " mouseup 1");
  // The output preview draws the 258 pixels left of the edge at their size; black beyond them.
  // (The overlay darkens the input picture right of the edge.)
  QImage cropped;
  EXPECT_TRUE(program.WaitForScreen(
      [&](const QImage& screen) {
        const int drawn = DrawnWidth(screen, output);
        return drawn >= kFrame + 250 && drawn <= kFrame + 258;
      },
      cropped))
      << "drawn " << DrawnWidth(cropped, output) << " wide";
  // The meters, bound again with the previews, go on showing the tone.
  const QRect meters = MeterArea(input);
  EXPECT_TRUE(program.WaitForScreen([&](const QImage& shown) { return LitMeterPixels(shown.copy(meters)) > 100; },
                                    cropped));
  Shoot("lumivex-preview-crop-dragged");
  ASSERT_EQ(program.Close(), 0) << program.Diagnosis();

  // The crop fields the drag wrote, as the close saved them: x = 319 - 60 = 259 in the picture,
  // right = 320 - 259 = 61, made even.
  std::u16string path;
  GetStartupProfilePath(path, false);
  EncodingProfile saved;
  saved.SetPath(path);
  std::u16string caption, message;
  ASSERT_TRUE(SUCCEEDED(saved.LoadFromFile(caption, message))) << Utf16ToUtf8(message);
  EXPECT_TRUE(saved.cropEnabled);
  EXPECT_EQ(Utf16ToUtf8(saved.cropRight), "62");
  EXPECT_EQ(Utf16ToUtf8(saved.cropLeft + u"," + saved.cropTop + u"," + saved.cropBottom), "0,0,0");
}

// ffprobe's video lines of a live stream, once it answers while the program runs.
std::string ProbeVideo(PreviewProgram& program, const std::string& url) {
  std::string out;
  program.WaitFor([&] {
    out = publishtest::CommandOutput(
        "ffprobe -v error -rw_timeout 5000000 -select_streams v -show_entries stream=codec_name,width,height "
        "-of default=nw=1 '" + url + "' 2>&1");
    return out.find("codec_name=") != std::string::npos;
  });
  return out;
}

// Two streams share the one connection to each server. nginx answers every createStream of a
// connection with the same id, so it plays a mix of them: there both names must be published and
// the stream be VP6. QRZCore keeps them apart, so each name is probed there for its row's size.
TEST_F(LumivexPreviewsTest, AVp6SessionInTwoRowsShowsTheChosenOutputAtItsSizeAndTheMeters) {
  RtmpServerPeer nginx(RtmpServerPeer::Kind::kNginx), core(RtmpServerPeer::Kind::kQrzCore);
  ASSERT_TRUE(nginx.start()) << nginx.log();
  ASSERT_TRUE(core.start()) << core.log();
  WriteStartupProfile(folder.Path(), Url(nginx), Url(core), logs, true);
  if (HasFatalFailure()) return;
  PreviewProgram program(folder.Path() / "window.txt");
  ASSERT_TRUE(program.Found()) << program.Diagnosis();
  ASSERT_TRUE(program.MoveToTopLeft()) << program.Diagnosis();
  QImage screen;
  std::vector<QRect> pictures;
  ASSERT_TRUE(program.WaitForPictures([](const QImage&, const std::vector<QRect>&) { return true; }, screen, pictures))
      << program.Diagnosis() << "\n" << Text(pictures);

  program.Click(kStartX, kButtonsY);
  ASSERT_TRUE(program.WaitFor([&] { return ReadLog(logs).find("Video Encoding Started") != std::string::npos; }))
      << program.Diagnosis() << "\n" << ReadLog(logs);
  const struct {
    const char* name;
    const char* video;
  } streams[] = {{"show1", "codec_name=vp6f\nwidth=320\nheight=240"},
                 {"show2", "codec_name=vp6f\nwidth=160\nheight=120"}};
  for (const auto& stream : streams) {
    const std::string probed = ProbeVideo(program, Url(core) + "/" + stream.name);
    EXPECT_NE(probed.find(stream.video), std::string::npos) << stream.name << "\n" << probed;
    EXPECT_NE(nginx.log().find("publish: name='" + std::string(stream.name) + "'"), std::string::npos)
        << stream.name << "\n" << nginx.log();
  }
  const std::string mixed = ProbeVideo(program, Url(nginx) + "/show1");
  EXPECT_NE(mixed.find("codec_name=vp6f"), std::string::npos) << mixed;

  // The first output's pictures at its size.
  ASSERT_TRUE(program.WaitForPictures(
      [](const QImage& s, const std::vector<QRect>& p) {
        return p[1].size() == QSize(320 + 2 * kFrame, 240 + 2 * kFrame) && std::abs(BarWidth(s, p[1]) - 40) <= 3;
      },
      screen, pictures))
      << Text(pictures);
  const QRect input = pictures[0];
  const QRect meters = MeterArea(input);
  // The tone's level, a quarter of full scale: the lower segments lit, the upper ones not.
  EXPECT_TRUE(program.WaitForScreen(
      [&](const QImage& shown) {
        return LitMeterPixels(shown.copy(meters)) > 100 && UnlitMeterPixels(shown.copy(meters)) > 100;
      },
      screen))
      << "the meters show the tone";
  Shoot("lumivex-preview-session");

  // The second output chosen with the wheel over the output choice box: its pictures at its size.
  program.Xdotool("mousemove --sync " + std::to_string(kOutputChoiceX) + " " + std::to_string(kOutputChoiceY) +
                  " click 5");
  EXPECT_TRUE(program.WaitForPictures(
      [](const QImage& s, const std::vector<QRect>& p) {
        return p[1].size() == QSize(160 + 2 * kFrame, 120 + 2 * kFrame) && std::abs(BarWidth(s, p[1]) - 20) <= 3;
      },
      screen, pictures))
      << Text(pictures);
  Shoot("lumivex-preview-session-second-output");

  program.Click(kStopX, kButtonsY);
  ASSERT_TRUE(program.WaitFor([&] { return ReadLog(logs).find("Publishing Statistics") != std::string::npos; }))
      << program.Diagnosis();
  const int closed = program.Close();
  if (closed != 0) Shoot("lumivex-preview-not-closed");
  EXPECT_EQ(closed, 0) << program.Diagnosis();
}

}  // namespace
