/*
 * Tests the property sheet with test pages whose title, size, answers and counters sit in numbered
 * slots. A test sets up slots through TestPage, makes an object that names their classes, adds it
 * with AddPagesOf, and then reads the sheet's layout or the slots' counters. Adding pages is
 * enough to check captions and sites; layout and input need OnInitDialog first. The fixture resets
 * the slots before each test and holds the objects until its end.
 */
#include "vendarodlg/OlePropSheet.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "media/filters/FilterAudioLevel.h"
#include "platform/com/Apartment.h"
#include "platform/com/ComPtr.h"
#include "platform/win32/Locale.h"
#include "vendarodlg/tests/TestPropertyPages.h"

namespace {

class OlePropSheetTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    RegisterTestPages();
  }
  void TearDown() override {
    // The objects must be released while COM is still initialized; the member itself would only be
    // destroyed after TearDown.
    objects_.clear();
    CoUninitialize();
  }

  // An object over the given slots, held for the test.
  IUnknown* Object(const std::vector<int>& indexes) {
    std::vector<CLSID> pages;
    for (int slot : indexes) pages.push_back(TestPage(slot).clsid);
    return Held(MakePagesObject(pages));
  }
  // Keeps the object's reference until the test ends.
  IUnknown* Held(IUnknown* object) {
    objects_.emplace_back();
    // Attach takes over the reference the maker returned without adding another. The caller gets a
    // borrowed pointer.
    objects_.back().Attach(object);
    return object;
  }

  std::vector<ComPtr<IUnknown>> objects_;
};

struct FailingFirstCase {
  const char* name;
  bool unregistered;    // the first class is not registered
  HRESULT page_info;    // else its GetPageInfo answers this
};

TEST_F(OlePropSheetTest, OnlyThePagesThatCanBeCreatedShow) {
  const FailingFirstCase cases[] = {
      {"class not registered", true, S_OK},
      {"page information fails", false, E_OUTOFMEMORY},
  };
  for (const FailingFirstCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the slots between the cases, so the failure set up in one does not carry into the
    // next.
    RegisterTestPages();
    TestPage(1).page_info = c.page_info;
    std::vector<CLSID> pages{c.unregistered ? UnregisteredPageClass() : TestPage(1).clsid, TestPage(2).clsid};
    COlePropSheet sheet(u"Settings");
    EXPECT_TRUE(sheet.AddPagesOf(Held(MakePagesObject(pages))));
    ASSERT_EQ(sheet.GetPageCount(), 1);
    EXPECT_EQ(sheet.GetPage(0)->Caption(), u"Page 2");
    EXPECT_EQ(TestPage(1).site, nullptr);  // the dropped page let go of its site
  }
}

TEST_F(OlePropSheetTest, PagesAccumulateInCallOrderAndEachCallTellsWhetherItAdded) {
  COlePropSheet sheet(u"Settings");
  EXPECT_TRUE(sheet.AddPagesOf(Object({3, 4})));
  // A call that adds nothing answers false and leaves the pages added earlier in place.
  EXPECT_FALSE(sheet.AddPagesOf(Held(MakePagesObject({UnregisteredPageClass()}))));
  EXPECT_TRUE(sheet.AddPagesOf(Object({5})));
  ASSERT_EQ(sheet.GetPageCount(), 3);
  EXPECT_EQ(sheet.GetPage(0)->Caption(), u"Page 3");
  EXPECT_EQ(sheet.GetPage(1)->Caption(), u"Page 4");
  EXPECT_EQ(sheet.GetPage(2)->Caption(), u"Page 5");
}

TEST_F(OlePropSheetTest, AnObjectWithoutPagesInterfaceThrows) {
  COlePropSheet sheet(u"Settings");
  try {
    // An object that cannot list pages at all is reported by an exception, unlike a page that
    // cannot be created, which only makes the result false.
    sheet.AddPagesOf(Held(MakePlainObject()));
    FAIL() << "no exception";
  } catch (const COleException& error) {
    EXPECT_EQ(error.m_sc, E_NOINTERFACE);
  }
}

TEST_F(OlePropSheetTest, AFrameworkFilterWithAnUnregisteredPageAddsNoPage) {
  ComPtr<IUnknown> filter;
  ASSERT_TRUE(SUCCEEDED(ryxds::FilterAudioLevel::CreateInstance(nullptr, nullptr, IID_IUnknown,
                                                         filter.ppv())));
  COlePropSheet sheet(u"Settings");
  // The filter does list a page, but its class is not registered in this test, so the call returns
  // false without throwing.
  EXPECT_FALSE(sheet.AddPagesOf(filter.get()));
  EXPECT_EQ(sheet.GetPageCount(), 0);
}

TEST_F(OlePropSheetTest, EveryPageShowsAtTheLargestSizeAndTheSheetFollowsIt) {
  TestPage(1).size = {200, 80};
  TestPage(2).size = {120, 150};
  TestPage(3).size = {90, 40};
  COlePropSheet sheet(u"Settings");
  sheet.AddPagesOf(Object({1, 2, 3}));
  sheet.OnInitDialog();
  ASSERT_EQ(sheet.GetTabControl()->GetRowCount(), 1);
  // The page area takes the largest width and the largest height separately: 200 from page 1 and
  // 150 from page 2. The tab control is 10 wider than that, the sheet 30 wider. In height, 24 go
  // to the single tab row and 76 to the rest of the sheet with the OK button.
  EXPECT_EQ(sheet.size(), QSize(230, 150 + 24 + 76));
  EXPECT_EQ(sheet.GetTabControl()->size(), QSize(210, 24 + 150));
  QWidget* ok = sheet.GetDlgItem(IDOK);
  EXPECT_EQ(ok->x(), 230 / 2 - ok->width() / 2);
  EXPECT_EQ(ok->y(), 150 + 24 + 16);
  EXPECT_EQ(sheet.GetActiveIndex(), 0);
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE(page);
    sheet.SetActivePage(page);
    EXPECT_TRUE(sheet.GetPage(page)->HasWindow());
    EXPECT_TRUE(sheet.GetPage(page)->isVisibleTo(&sheet));
    // Even page 3, which asked for only 90 by 40, is stretched to the common size.
    EXPECT_EQ(sheet.GetPage(page)->size(), QSize(200, 150));
  }
}

TEST_F(OlePropSheetTest, ManyPagesWrapTheTabRowsAndTheSheetGrows24PixelsPerRow) {
  for (int slot = 0; slot < kTestPageSlots; ++slot) TestPage(slot).size = {150, 60};
  COlePropSheet narrow(u"Settings");
  narrow.AddPagesOf(Object({0, 1}));
  narrow.OnInitDialog();
  ASSERT_EQ(narrow.GetTabControl()->GetRowCount(), 1);

  COlePropSheet wide(u"Settings");
  wide.AddPagesOf(Object({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  wide.OnInitDialog();
  // The row count is read from the control because it depends on how wide the tabs turn out. The
  // check below makes sure that wrapping happens at all.
  const int rows = wide.GetTabControl()->GetRowCount();
  ASSERT_GT(rows, 1);
  // Both sheets have pages of the same size, so only the tab rows can make their heights differ.
  // With three rows, for example, the heights would be 208 and 160, a difference of 48.
  EXPECT_EQ(wide.height() - narrow.height(), (rows - 1) * 24);
  EXPECT_EQ(wide.size(), QSize(180, 60 + rows * 24 + 76));
  // Every tab lies inside the control, the last one on the last row.
  const QRect last = wide.GetTabControl()->TabRect(11);
  EXPECT_EQ(last.y(), (rows - 1) * 24);
  // QRect::right is the last pixel inside the rectangle, so in a control 160 wide it may be 159 at
  // most.
  for (int tab = 0; tab < 12; ++tab) EXPECT_LE(wide.GetTabControl()->TabRect(tab).right(), 160 - 1) << tab;
  // Pages sit below the last row.
  EXPECT_EQ(wide.GetPage(0)->y(), wide.GetTabControl()->y() + rows * 24);
}

TEST_F(OlePropSheetTest, ADirtyPageIsAppliedAtOnceAndAgainWhenItsTabIsLeft) {
  COlePropSheet sheet(u"Settings");
  sheet.AddPagesOf(Object({1, 2}));
  sheet.OnInitDialog();
  sheet.show();
  // Simulated keys and clicks need a window that is really on the screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  auto* edit = sheet.GetPage(0)->findChild<QLineEdit*>("edit");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(TestPage(1).applies, 0);
  QTest::keyClick(edit, Qt::Key_X);
  // The key press makes the page report itself dirty to its site, and the sheet applies it within
  // that call.
  EXPECT_EQ(TestPage(1).applies, 1);
  // The user clicks the second tab.
  QTest::mouseClick(sheet.GetTabControl(), Qt::LeftButton, {}, sheet.GetTabControl()->TabRect(1).center());
  EXPECT_EQ(sheet.GetActiveIndex(), 1);
  // The test page's IsPageDirty always answers S_FALSE, so this second apply shows that leaving a
  // tab applies the page without relying on that answer.
  EXPECT_EQ(TestPage(1).applies, 2);
  EXPECT_EQ(TestPage(2).applies, 0);
  // OK leaves the active page too.
  QTest::mouseClick(static_cast<QWidget*>(sheet.GetDlgItem(IDOK)), Qt::LeftButton);
  EXPECT_EQ(TestPage(2).applies, 1);
  EXPECT_EQ(sheet.result(), IDOK);
}

TEST_F(OlePropSheetTest, TheSiteAnswersTheLocaleAndRefusesTheRest) {
  COlePropSheet sheet(u"Settings");
  sheet.AddPagesOf(Object({1}));
  IPropertyPageSite* site = TestPage(1).site;
  ASSERT_NE(site, nullptr);
  LCID locale = 0;
  EXPECT_EQ(site->GetLocaleID(&locale), S_OK);
  EXPECT_EQ(locale, LOCALE_USER_DEFAULT);
  IUnknown* container = nullptr;
  EXPECT_EQ(site->GetPageContainer(&container), E_NOTIMPL);
  EXPECT_EQ(site->TranslateAccelerator(nullptr), E_NOTIMPL);
  // Only a dirty status leads to an apply; a validate status is accepted and changes nothing.
  EXPECT_EQ(site->OnStatusChange(PROPPAGESTATUS_VALIDATE), S_OK);
  EXPECT_EQ(TestPage(1).applies, 0);  // not dirty: nothing applied
}

}  // namespace
