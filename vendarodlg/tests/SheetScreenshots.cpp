// The property sheet as a real window, for pictures under Xvfb: two test pages, then twelve,
// whose tabs wrap, then the V4L2 page over a stand-in device. Saves "<folder>/sheet_two_pages.png",
// "<folder>/sheet_wrapped_tabs.png" and "<folder>/sheet_v4l2_page.png".
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <cstdio>

#include "platform/com/Apartment.h"
#include "vendarodlg/OlePropSheet.h"
#include "vendarodlg/tests/TestPropertyPages.h"

namespace {

// Takes over the caller's reference to the object. The inner block destroys the sheet and its
// pages before that reference is released. The result is false if the window never appeared or the
// file could not be saved.
bool ShootObject(IUnknown* object, const QString& file) {
  bool saved = false;
  {
    COlePropSheet sheet(u"Settings");
    sheet.AddPagesOf(object);
    sheet.OnInitDialog();
    sheet.show();
    if (QTest::qWaitForWindowExposed(&sheet)) {
      // Gives the window time to finish painting after it is exposed.
      QTest::qWait(200);
      const QPoint origin = sheet.mapToGlobal(QPoint(0, 0));
      // Grabs the area of the screen the sheet covers, so the picture shows what is really
      // displayed there.
      saved = QGuiApplication::primaryScreen()
                  ->grabWindow(0, origin.x(), origin.y(), sheet.width(), sheet.height())
                  .save(file);
    }
  }
  object->Release();
  return saved;
}

bool Shoot(const std::vector<int>& indexes, const QString& file) {
  RegisterTestPages();
  // Slot 1 is in both sheets, and its size is the largest, so it sets the page area of both
  // pictures.
  TestPage(1).size = {260, 120};
  std::vector<CLSID> pages;
  for (int slot : indexes) pages.push_back(TestPage(slot).clsid);
  return ShootObject(MakePagesObject(pages), file);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: sheet_screenshots <folder>\n");
    return 2;
  }
  CoInitialize(nullptr);
  FakeV4l2Device camera;
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // The first picture that fails stops the rest, and the program then exits with 1. The camera is
  // declared outside because the V4L2 object only refers to it.
  const bool ok = Shoot({1, 2}, folder + "/sheet_two_pages.png") &&
                  Shoot({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, folder + "/sheet_wrapped_tabs.png") &&
                  ShootObject(MakeV4l2Object(camera), folder + "/sheet_v4l2_page.png");
  CoUninitialize();
  return ok ? 0 : 1;
}
