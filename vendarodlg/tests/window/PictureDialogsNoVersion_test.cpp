// A program without a version block: the splash screen and the About box show empty version and
// copyright texts.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "platform/ui/CMultiColorStatic.h"
#include "vendarodlg/DialogAbout.h"
#include "vendarodlg/DialogSplash.h"

namespace {

TEST(PictureDialogsNoVersionTest, VersionAndCopyrightAreEmpty) {
  DialogSplash splash;
  splash.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
  EXPECT_EQ(qobject_cast<QLabel*>(splash.GetDlgItem(kVersionText))->text(), "");
  EXPECT_EQ(qobject_cast<QLabel*>(splash.GetDlgItem(kCopyrightText))->text(), "");
  DialogAbout about;
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  for (int id : {kVersionText, kCopyrightText}) {
    SCOPED_TRACE(id);
    auto* text = qobject_cast<CMultiColorStatic*>(about.GetDlgItem(id));
    EXPECT_EQ(text->Count(), 0);
    EXPECT_EQ(text->GetItem(0).text, u"");
  }
}

}  // namespace
