// A machine without the face and without its substitutes: fontconfig is given an empty
// configuration before the application starts, so no font at all is installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "platform/ui/BitmapButton.h"
#include "platform/ui/Bitmaps.h"
#include "platform/ui/CMultiColorStatic.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/testsupport/Probe.h"

namespace {

// Waits for the message box, answers it and returns its text. The box runs a modal loop of its
// own, so a timer looks for it from inside that loop.
QString TakeMessageBox() {
  QString text;
  bool answered = false;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      answered = true;
      box->done(0);
    }
  });
  watcher.start(5);
  for (int i = 0; i < 400 && !answered; ++i) QTest::qWait(5);
  return text;
}

TEST(FontNotCreated, NoFontIsInstalled) { EXPECT_FALSE(CreateFontByFace(u"Tahoma", 11, 400).has_value()); }

TEST(FontNotCreated, ABitmapButtonSaysSoAndDrawsOn) {
  BitmapButton button;
  button.resize(133, 28);
  button.SetBitmaps(222, 223, 224, 225);
  button.setText("Start");
  const QImage image = Grab(button);
  EXPECT_EQ(ColourAt(image, 1, 2), ColourName(LoadBitmapResource(222).pixel(1, 2)));
  EXPECT_EQ(TakeMessageBox(), "Font could not be created!");
}

TEST(FontNotCreated, AMultiColorStaticSaysSo) {
  CMultiColorStatic control;
  control.resize(100, 20);
  control.AddText(u"Live", RGB(0xFF, 0, 0), kButtonFaceBackground);
  Grab(control);
  EXPECT_EQ(TakeMessageBox(), "Font could not be created!");
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryFile config;
  if (!config.open()) return 1;
  config.write("<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
  config.flush();
  setenv("FONTCONFIG_FILE", config.fileName().toLocal8Bit().constData(), 1);
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
