// Shows the message box in its four forms, the input-string and folder dialogs and both tab
// controls with plain pages as real windows, grabs each from the screen (under Xvfb in CI) and
// saves the pictures in the folder given. Exits with 1 when a window is not shown or the screen
// does not show what it painted inside its region.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <initializer_list>

#include "platform/ui/CCustomStaticText.h"
#include "platform/ui/CTabCtrlPretty.h"
#include "platform/ui/CTabCtrlStatistics.h"
#include "platform/ui/CVMSG.h"
#include "platform/ui/DialogDirectory.h"
#include "platform/ui/DialogInputString.h"
#include "platform/ui/DialogLook.h"
#include "platform/ui/QtText.h"

namespace {

QDir g_folder;
int g_failures = 0;

QImage ScreenPicture(QWidget& window) {
  const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
  return window.screen()
      ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// Saves the window as the screen shows it; for our own windows the screen must match what the
// window painted wherever its region lets it show.
void Shoot(QWidget& window, const char* name, bool compare = true) {
  if (!QTest::qWaitForWindowExposed(&window)) {
    std::fprintf(stderr, "%s: not shown\n", name);
    ++g_failures;
    return;
  }
  QTest::qWait(200);
  const QImage screen = ScreenPicture(window);
  screen.save(g_folder.filePath(QString(name) + ".png"));
  if (!compare) return;
  const QImage painted = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRegion region = window.mask().isEmpty() ? QRegion(window.rect()) : window.mask();
  int differing = 0;
  for (int y = 0; y < screen.height() && y < painted.height(); ++y) {
    for (int x = 0; x < screen.width() && x < painted.width(); ++x) {
      if (region.contains(QPoint(x, y)) && screen.pixel(x, y) != painted.pixel(x, y)) ++differing;
    }
  }
  if (screen.size() != painted.size() || differing != 0) {
    std::fprintf(stderr, "%s: the screen does not show what the window painted (%d pixels)\n", name, differing);
    ++g_failures;
  }
}

void MessageBoxes() {
  struct Form {
    UINT flags;
    const char16_t* synopsis;
    const char16_t* description;
    const char* name;
  };
  const Form forms[] = {
      {0x0, u"Profile validation Error", u"Validator failed. Loading default profile.", "messagebox-00"},
      {0x30, u"Connection lost to the primary server rtmp://primary.example/live and its backup",
       u"The connection to the primary server was lost and could not be made again after three attempts. The "
       u"session goes on recording to the archive file; the stream is published again when the server answers.",
       "messagebox-30"},
      {0x31, u"Stop encoding?", u"A session is running. Do you want to stop it and exit?", "messagebox-31"},
      {0x40, u"Profile Warnings", u"1. The frame rate was set to 30.\r\n2. The audio sample rate was set to 44100.",
       "messagebox-40"},
  };
  for (const Form& form : forms) {
    CVMSG box(form.synopsis, form.description, form.flags, nullptr);
    box.show();
    Shoot(box, form.name);
  }
}

void InputDialogs() {
  DialogInputString input(u"Preset Name", u"Enter a name for the new preset:", u"Evening show 720p");
  input.show();
  Shoot(input, "input-string");
  input.hide();

  // The folder chooser is modal: it is grabbed from inside its run.
  DialogDirectory folder(nullptr, u"Choose the log folder", u"");
  QTimer::singleShot(0, [] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (chooser == nullptr) {
      std::fprintf(stderr, "folder dialog: not shown\n");
      ++g_failures;
      return;
    }
    Shoot(*chooser, "input-directory", false);
    chooser->reject();
  });
  folder.DoModal();
}

// A plain page of a template's size on the panel colour, with its name.
PageTabControl::PageFactory PlainPages(const char16_t* first_name, QSize first, const char16_t* second_name,
                                       QSize second) {
  return [=](int page, QWidget* parent) -> QWidget* {
    const QSize size = page == 0 ? first : second;
    auto* dialog = new Dialog(parent);
    dialog->Create(DialogTemplate{
        0,
        u"",
        size.width(),
        size.height(),
        u"MS Shell Dlg",
        8,
        WS_CHILD,
        {{&MakeControl<CCustomStaticText>, 1000, page == 0 ? first_name : second_name, 10, 10, 200, 10, 0}}});
    ApplyControlColours(*dialog, DialogFamily::Basic);
    return dialog;
  };
}

// The tab control at (10, 10) of its owner, with its items and plain pages.
template <class Tabs>
Tabs* AddTabs(Dialog& owner, std::initializer_list<const char16_t*> items, const PageTabControl::PageFactory& pages) {
  auto* tabs = new Tabs(&owner);
  tabs->move(10, 10);
  int index = 0;
  for (const char16_t* item : items) tabs->InsertItem(index++, item);
  tabs->CreatePages(pages);
  return tabs;
}

void TabControls() {
  Dialog main;
  main.Create(DialogTemplate{130, u"Main tab strip", 666, 369, u"MS Shell Dlg", 8, 0, {}});
  ApplyControlColours(main, DialogFamily::Preview);
  auto* tabs = AddTabs<CTabCtrlPretty>(main, {u"   ", u"    Encoding Options    ", u"    Encoding Log          "},
                                       PlainPages(u"Encoding Options page (635 x 219 units)", QSize(635, 219),
                                                  u"Encoding Log page (620 x 230 units)", QSize(620, 230)));
  tabs->SelectPage(1);
  main.show();
  Shoot(main, "tab-pretty-options");
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->GetItemRect(2).center());
  Shoot(main, "tab-pretty-log");
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->GetItemRect(0).center());
  Shoot(main, "tab-pretty-collapsed");
  main.hide();

  Dialog log;
  log.Create(DialogTemplate{136, u"Statistics tabs", 330, 220, u"MS Shell Dlg", 8, 0, {}});
  ApplyControlColours(log, DialogFamily::Basic);
  auto* statistics =
      AddTabs<CTabCtrlStatistics>(log, {u"Encoding     ", u"Publishing      "},
                                  PlainPages(u"Encoding statistics page (288 x 169 units)", QSize(288, 169),
                                             u"Server statistics page (292 x 171 units)", QSize(292, 171)));
  statistics->SelectPage(0);
  log.show();
  Shoot(log, "tab-statistics-encoding");
  statistics->SelectPage(1);
  Shoot(log, "tab-statistics-publishing");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <folder for the pictures>\n", argv[0]);
    return 2;
  }
  QApplication::setCursorFlashTime(0);  // a steady caret: the screen and the painting agree
  g_folder = QDir(argv[1]);
  MessageBoxes();
  InputDialogs();
  TabControls();
  return g_failures == 0 ? 0 : 1;
}
