// Shows the Encoding Options panel as a real window with the defaults loaded and the built-in
// test devices listed, grabs it from the screen (under Xvfb) and probes the painted panel: the
// panel colour outside the two rounded rectangles and the control colour inside them. Exits with
// 1 when the window is not shown, the screen does not show what it painted, or a probe differs.
#include <cstdio>

#include "media/capture/CaptureDevices.h"
#include "platform/com/Apartment.h"
#include "platform/dshow/SystemClasses.h"
#include "platform/ui/testsupport/WindowShot.h"
#include "platform/win32/WideString.h"
#include "profile/panel/TabSettings.h"
#include "profile/panel/testsupport/FakeTabSettingsOwner.h"

namespace {

WindowShots g_shots;

// The picture's pixel at the point is the colour, and no control covers the point.
void Probe(const QWidget& panel, const QImage& picture, QPoint point, QRgb colour) {
  if (panel.childAt(point) != nullptr) {
    std::fprintf(stderr, "probe (%d, %d) lies on a control\n", point.x(), point.y());
    ++g_shots.failures;
    return;
  }
  if (picture.pixel(point) != colour) {
    std::fprintf(stderr, "probe (%d, %d): %06x instead of %06x\n", point.x(), point.y(), picture.pixel(point) & 0xFFFFFF,
                 colour & 0xFFFFFF);
    ++g_shots.failures;
  }
}

void Panel() {
  FakeTabSettingsOwner owner;
  owner.programFolder = Utf8ToUtf16(LV_SHIPPED_PRESETS_FOLDER "/");
  CTabSettings panel(owner);
  panel.OnInitDialog();
  panel.LoadDefaults(true);
  panel.SetApplying(true);
  panel.UpdateData(false);
  panel.OnVideoDeviceSelected();
  panel.RefreshVideoBitrateRows();
  panel.SetApplying(false);
  panel.EnableControls(true);
  panel.show();
  g_shots.Shoot(panel, "encoding-options");

  const QSize expected = DialogUnitsToPixels(QRect(0, 0, 635, 219), panel.BaseUnits()).size();
  if (panel.size() != expected) {
    std::fprintf(stderr, "panel %dx%d instead of the template's %dx%d\n", panel.width(), panel.height(),
                 expected.width(), expected.height());
    ++g_shots.failures;
  }
  const QImage picture = ScreenPicture(panel);
  const int w = picture.width(), h = picture.height();
  const QRgb outside = qRgb(54, 54, 54), inside = qRgb(45, 45, 45);
  // OnPaint: the left rectangle from (2, 36) to (608, h - 3), the right one from (614, 36) to
  // (w - 3, h - 3), 16 x 16 corners.
  for (const QPoint point : {QPoint(1, 1), QPoint(w - 2, h - 2), QPoint(1, h - 1), QPoint(611, h / 2), QPoint(3, 37),
                             QPoint(w - 4, 37), QPoint(500, 34)}) {
    Probe(panel, picture, point, outside);
  }
  for (const QPoint point : {QPoint(12, h - 8), QPoint(300, h - 8), QPoint(600, h - 8), QPoint(620, h - 8),
                             QPoint(w - 12, h - 8), QPoint(w - 12, 40)}) {
    Probe(panel, picture, point, inside);
  }
  panel.hide();
}

}  // namespace

int main(int argc, char** argv) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  RegisterSystemClasses();
  RegisterCaptureDevices();
  const int result = RunWindowShots(argc, argv, g_shots, Panel);
  CoUninitialize();
  return result;
}
