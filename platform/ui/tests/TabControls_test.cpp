// The two tab controls with plain pages of their templates' sizes: page creation and size, page
// selection, collapsing the main strip, and their drawing.
#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "platform/ui/CTabCtrlPretty.h"
#include "platform/ui/CTabCtrlStatistics.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/testsupport/Probe.h"

namespace {

struct PageSize {
  int cx, cy;  // dialog units
};

PageTabControl::PageFactory PlainPages(PageSize first, PageSize second) {
  return [first, second](int page, QWidget* parent) -> QWidget* {
    const PageSize size = page == 0 ? first : second;
    auto* dialog = new Dialog(parent);
    dialog->Create(DialogTemplate{135 + page, u"", size.cx, size.cy, u"MS Shell Dlg", 8, WS_CHILD, {}});
    return dialog;
  };
}

// The main dialog (666 x 369 units) with the main tab strip at (10, 40): the Encoding Options
// page (635 x 219 units) and the Encoding Log page, here 620 x 230 units so that each of the
// two sizes comes from another page.
class MainStrip : public testing::Test {
 protected:
  void SetUp() override {
    main_.Create(DialogTemplate{130, u"", 666, 369, u"MS Shell Dlg", 8, 0, {}});
    tabs_ = new CTabCtrlPretty(&main_);
    tabs_->move(10, 40);
    tabs_->resize(100, 100);
    tabs_->InsertItem(0, u"   ");
    tabs_->InsertItem(1, u"    Encoding Options    ");
    tabs_->InsertItem(2, u"    Encoding Log          ");
    tabs_->CreatePages(PlainPages({635, 219}, {620, 230}));
    main_.show();
    main_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main_));
  }

  void Click(int tab) { QTest::mouseClick(tabs_, Qt::LeftButton, {}, tabs_->GetItemRect(tab).center()); }
  QPoint PageCorner() const { return tabs_->pos() + tabs_->DisplayArea().topLeft() + QPoint(2, 1); }

  Dialog main_;
  CTabCtrlPretty* tabs_ = nullptr;
};

TEST_F(MainStrip, TheFullSizeIsTheLargerPagePlusTwelveByPlusTwentyEight) {
  // 635 x 219 units are 953 x 356 pixels, 620 x 230 units 930 x 374.
  EXPECT_EQ(tabs_->FullSize(), QSize(953 + 12, 374 + 28));
  EXPECT_EQ(tabs_->size(), tabs_->FullSize());
  EXPECT_EQ(tabs_->pos(), QPoint(10, 40));
  for (int page = 0; page < 2; ++page) {
    EXPECT_EQ(tabs_->Page(page)->parentWidget(), &main_);
    EXPECT_FALSE(tabs_->Page(page)->isVisible());
  }
  EXPECT_EQ(tabs_->Page(0)->size(), QSize(953, 356));
}

TEST_F(MainStrip, SelectingAPageShowsItOverTheDisplayAreaAndHidesTheOther) {
  QSignalSpy updates(tabs_, &PageTabControl::PagesUpdated);
  tabs_->SelectPage(1);
  EXPECT_EQ(tabs_->GetCurSel(), 1);
  EXPECT_TRUE(tabs_->Page(0)->isVisible());
  EXPECT_FALSE(tabs_->Page(1)->isVisible());
  EXPECT_EQ(tabs_->Page(0)->pos(), PageCorner());
  Click(2);
  EXPECT_EQ(tabs_->CurrentPage(), 2);
  EXPECT_FALSE(tabs_->Page(0)->isVisible());
  EXPECT_TRUE(tabs_->Page(1)->isVisible());
  EXPECT_EQ(tabs_->Page(1)->pos(), PageCorner());
  EXPECT_TRUE(tabs_->hasFocus());
  EXPECT_EQ(updates.count(), 2);
  // Only when different: the current page again changes nothing.
  tabs_->SelectPage(2, true);
  EXPECT_EQ(updates.count(), 2);
  tabs_->SelectPage(1, true);
  EXPECT_EQ(updates.count(), 3);
  EXPECT_TRUE(tabs_->Page(0)->isVisible());
}

TEST_F(MainStrip, TheCollapseTabTwiceCollapsesAndExpandsTheStripAndKeepsThePage) {
  tabs_->SelectPage(1);
  Click(2);
  Click(0);
  EXPECT_FALSE(tabs_->IsExpanded());
  EXPECT_EQ(tabs_->size(), QSize(tabs_->FullSize().width(), 22));
  EXPECT_EQ(tabs_->pos(), QPoint(10, 40));
  EXPECT_EQ(tabs_->GetCurSel(), 2);
  EXPECT_FALSE(tabs_->Page(0)->isVisible());
  EXPECT_FALSE(tabs_->Page(1)->isVisible());
  Click(0);
  EXPECT_TRUE(tabs_->IsExpanded());
  EXPECT_EQ(tabs_->size(), tabs_->FullSize());
  EXPECT_EQ(tabs_->GetCurSel(), 2);
  EXPECT_EQ(tabs_->CurrentPage(), 2);
  EXPECT_FALSE(tabs_->Page(0)->isVisible());
  EXPECT_TRUE(tabs_->Page(1)->isVisible());
}

// The selected tab's slanted right side: inside the slant just right of the rounded face, and
// beyond the slant's edge higher up (over the next tab, which is not selected).
void ExpectSlant(const QImage& image, const QRect& tab, bool selected, const char* face, const char* background) {
  const int r = tab.right() + 1 - 8;
  EXPECT_EQ(ColourAt(image, r + 2, 12), selected ? face : background) << tab.left();
  if (selected) {
    EXPECT_EQ(ColourAt(image, r + 14, 6), background) << tab.left();
  }
}

TEST_F(MainStrip, DrawsTheSelectedTabsSlantAndTheCollapseTriangleInTheirColours) {
  tabs_->SelectPage(1);
  QImage image = Grab(*tabs_);
  ExpectSlant(image, tabs_->GetItemRect(1), true, "#363636", "#2D2D2D");
  ExpectSlant(image, tabs_->GetItemRect(2), false, "#363636", "#2D2D2D");
  const QRect collapse = tabs_->GetItemRect(0);
  // Pointing down while expanded: wide near its top, a point near its bottom.
  ExpectColours(image, {{collapse.left() + 14, 8, "#C0C0C0"}, {collapse.left() + 14, 13, "#2D2D2D"}});
  // The strip, the frame and the display area.
  const QPoint centre = tabs_->DisplayArea().center();
  // The 5-pixel frame shows outside the area's fill, which starts one pixel left of it.
  const int w = tabs_->width();
  ExpectColours(image, {{w - 1, 1, "#2D2D2D"},
                        {centre.x(), centre.y(), "#363636"},
                        {0, centre.y(), "#202020"},
                        {1, centre.y(), "#363636"},
                        {w - 4, centre.y(), "#202020"},
                        {w - 5, centre.y(), "#363636"}});

  Click(2);
  image = Grab(*tabs_);
  ExpectSlant(image, tabs_->GetItemRect(1), false, "#363636", "#2D2D2D");
  ExpectSlant(image, tabs_->GetItemRect(2), true, "#363636", "#2D2D2D");

  Click(0);
  image = Grab(*tabs_);
  // Pointing up while collapsed, and no frame.
  ExpectColours(image, {{collapse.left() + 14, 8, "#2D2D2D"}, {collapse.left() + 14, 13, "#C0C0C0"}});
  EXPECT_EQ(CountColour(image, QRect(0, 21, image.width(), 1), qRgb(0x20, 0x20, 0x20)), 0);
  ExpectSlant(image, tabs_->GetItemRect(2), true, "#363636", "#2D2D2D");
}

TEST_F(MainStrip, WithTheFocusTheCurrentTabShowsAFocusRectangle) {
  tabs_->SelectPage(1);
  const QRect tab = tabs_->GetItemRect(1);
  main_.setFocus();
  ASSERT_FALSE(tabs_->hasFocus());
  // A dot of the rectangle's top line, on the selected tab's face; none left of it.
  ExpectColours(Grab(*tabs_), {{tab.left() + 4, tab.top(), "#363636"}});
  tabs_->setFocus();
  ASSERT_TRUE(tabs_->hasFocus());
  const QImage image = Grab(*tabs_);
  // Every other pixel from 2 pixels in, inverted.
  ExpectColours(image, {{tab.left() + 4, tab.top(), "#C9C9C9"},
                        {tab.left() + 5, tab.top(), "#363636"},
                        {tab.left() + 6, tab.top(), "#C9C9C9"}});
}

TEST_F(MainStrip, ThePagesAreDeletedWithTheTabControl) {
  const QPointer<QWidget> first = tabs_->Page(0), second = tabs_->Page(1);
  delete tabs_;
  EXPECT_TRUE(first.isNull());
  EXPECT_TRUE(second.isNull());
}

// The Encoding Log's statistics tabs with pages of 288 x 169 and 292 x 171 units.
class StatisticsTabs : public testing::Test {
 protected:
  void SetUp() override {
    log_.Create(DialogTemplate{136, u"", 620, 230, u"MS Shell Dlg", 8, WS_CHILD, {}});
    tabs_ = new CTabCtrlStatistics(&log_);
    tabs_->move(20, 30);
    tabs_->InsertItem(0, u"Encoding     ");
    tabs_->InsertItem(1, u"Publishing      ");
    tabs_->CreatePages(PlainPages({288, 169}, {292, 171}));
    log_.show();
  }

  Dialog log_;
  CTabCtrlStatistics* tabs_ = nullptr;
};

TEST_F(StatisticsTabs, PagesFromIndexZeroTheLargerPageSizeAndSelection) {
  // 432 x 275 and 438 x 278 pixels.
  EXPECT_EQ(tabs_->size(), QSize(438 + 12, 278 + 28));
  EXPECT_EQ(tabs_->CurrentPage(), 0);
  QSignalSpy updates(tabs_, &PageTabControl::PagesUpdated);
  tabs_->SelectPage(0);
  const QPoint corner = tabs_->pos() + tabs_->DisplayArea().topLeft() + QPoint(2, 1);
  EXPECT_TRUE(tabs_->Page(0)->isVisible());
  EXPECT_FALSE(tabs_->Page(1)->isVisible());
  EXPECT_EQ(tabs_->Page(0)->pos(), corner);
  QTest::mouseClick(tabs_, Qt::LeftButton, {}, tabs_->GetItemRect(1).center());
  EXPECT_EQ(tabs_->CurrentPage(), 1);
  EXPECT_FALSE(tabs_->Page(0)->isVisible());
  EXPECT_TRUE(tabs_->Page(1)->isVisible());
  EXPECT_EQ(tabs_->Page(1)->pos(), corner);
  EXPECT_EQ(updates.count(), 2);
}

TEST_F(StatisticsTabs, DrawsWithTheTwoGreysSwapped) {
  tabs_->SelectPage(0);
  QImage image = Grab(*tabs_);
  ExpectSlant(image, tabs_->GetItemRect(0), true, "#2D2D2D", "#363636");
  ExpectSlant(image, tabs_->GetItemRect(1), false, "#2D2D2D", "#363636");
  const QPoint centre = tabs_->DisplayArea().center();
  const int w = tabs_->width();
  ExpectColours(image, {{w - 1, 1, "#363636"},
                        {centre.x(), centre.y(), "#2D2D2D"},
                        {0, centre.y(), "#202020"},
                        {1, centre.y(), "#363636"},
                        {2, centre.y(), "#2D2D2D"},
                        {w - 4, centre.y(), "#202020"},
                        {w - 5, centre.y(), "#363636"}});
  tabs_->SelectPage(1);
  image = Grab(*tabs_);
  ExpectSlant(image, tabs_->GetItemRect(0), false, "#2D2D2D", "#363636");
  ExpectSlant(image, tabs_->GetItemRect(1), true, "#2D2D2D", "#363636");
}

}  // namespace
