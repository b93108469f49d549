// The usage opt-in, the splash screen, the About box and the credits as real windows under Xvfb,
// the splash and the About box over a coloured background so that the blend (or, below 32 bits
// per pixel, the cut edges) shows. The pictures' names carry the screen's bits per pixel.
#include <QTimer>

#include "platform/ui/Screen.h"
#include "platform/ui/testsupport/WindowShot.h"
#include "vendarodlg/DialogAbout.h"
#include "vendarodlg/DialogCredits.h"
#include "vendarodlg/DialogSplash.h"
#include "vendarodlg/GlimmetDialog.h"
#include "vendarodlg/VersionBlock.h"

LV_PROGRAM_VERSION_BLOCK(u"Information dialogs pictures");

namespace {

WindowShots g_shots;

QString Named(const char* name) { return QString("%1-%2bpp").arg(name).arg(GetScreenBitsPerPixel()); }

// The dialog with 24 pixels of the background around it, as the screen shows it.
void ShootOverBackground(QWidget& window, const char* name) {
  if (!QTest::qWaitForWindowExposed(&window)) {
    ++g_shots.failures;
    return;
  }
  QTest::qWait(200);
  const QRect area = QRect(window.pos(), window.size()).adjusted(-24, -24, 24, 24);
  GrabScreenArea(RECT{area.left(), area.top(), area.right() + 1, area.bottom() + 1})
      .save(g_shots.folder.filePath(Named(name) + "-over-background.png"));
}

void Shoot(QWidget& window, const char* name) {
  window.show();
  g_shots.Shoot(window, Named(name).toUtf8().constData());
}

void Dialogs() {
  // A background of stripes in two colours, under the dialogs.
  QWidget background;
  background.setWindowFlag(Qt::FramelessWindowHint);
  background.setGeometry(background.screen()->geometry());
  background.setAutoFillBackground(true);
  QLinearGradient stripes(0, 0, 48, 48);
  stripes.setSpread(QGradient::RepeatSpread);
  stripes.setColorAt(0, QColor(0xE0, 0x20, 0xA0));
  stripes.setColorAt(0.5, QColor(0xE0, 0x20, 0xA0));
  stripes.setColorAt(0.51, QColor(0x20, 0xB0, 0x40));
  stripes.setColorAt(1, QColor(0x20, 0xB0, 0x40));
  QPalette palette;
  palette.setBrush(QPalette::Window, QBrush(stripes));
  background.setPalette(palette);
  background.show();
  if (!QTest::qWaitForWindowExposed(&background)) ++g_shots.failures;
  QTest::qWait(200);

  DialogSplash splash;
  Shoot(splash, "splash");
  ShootOverBackground(splash, "splash");
  splash.EndDialog(IDOK);

  DialogAbout about;
  Shoot(about, "about");
  ShootOverBackground(about, "about");
  about.EndDialog(IDOK);

  DialogCredits credits;
  Shoot(credits, "credits");
  credits.EndDialog(IDOK);

  GlimmetDialog optIn(0);
  Shoot(optIn, "opt-in");
  optIn.EndDialog(IDCANCEL);
}

}  // namespace

int main(int argc, char** argv) { return RunWindowShots(argc, argv, g_shots, Dialogs); }
