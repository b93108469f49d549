// The metadata page: the map's key order and look-ups, adding and removing rows, control ids,
// scrolling, and the edited values as the profile saves them.
#include "vendarodlg/DialogMetadata.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <vector>

#include "platform/ui/CVMSG.h"
#include "platform/ui/CEditFlat.h"
#include "platform/ui/DialogInputString.h"
#include "platform/ui/QtText.h"
#include "profile/EncodingProfile.h"

namespace vendarodlg {
namespace {

// Tests the metadata page from its data up to its windows. The map sorts and finds entries by a
// key that ignores the case of a to z, and the page's list turns each entry into a row with a
// label, an edit and a control id. Adding, removing, scrolling and clicking all act on the list's
// current row and first visible row, which have to stay in step with each other. The last case
// carries edited texts through a saved profile and back.
std::vector<std::u16string> Names(const MetadataMap& map) {
  std::vector<std::u16string> names;
  for (const auto& [key, entry] : map) names.push_back(entry.Record().key);
  return names;
}

MetadataMap MapOf(std::initializer_list<std::u16string> names) {
  MetadataMap map;
  for (const std::u16string& name : names) EnsureMetadataEntry(map, name);
  return map;
}

TEST(MetadataMap, RowsRunInUpperCasedKeyOrder) {
  const MetadataMap map = MapOf({u"C", u"b", u"A", u"_x"});
  // The underscore comes after Z but before a in character order. It ends up last only because the
  // keys are upper-cased; with lower-cased keys it would lead.
  EXPECT_EQ(Names(map), (std::vector<std::u16string>{u"A", u"b", u"C", u"_x"}));
}

TEST(MetadataMap, KeysIgnoreTheCaseOfAToZOnly) {
  MetadataMap map;
  EXPECT_TRUE(InsertMetadataEntry(map, u"Title", u"Evening"));
  // A second insert under an equal key returns false and leaves the first value in place, which
  // the look-up below shows.
  EXPECT_FALSE(InsertMetadataEntry(map, u"TITLE", u"Morning"));
  EXPECT_EQ(FindMetadataEntry(map, u"tItLe")->second.Record().value, u"Evening");
  // Letters beyond a to z keep their case, as toupper in the "C" locale leaves them.
  EXPECT_TRUE(InsertMetadataEntry(map, u"\u00e4", u""));
  EXPECT_TRUE(InsertMetadataEntry(map, u"\u00c4", u""));
  EXPECT_EQ(map.size(), 3u);
  // Asking for an entry that exists already must not blank its value.
  EnsureMetadataEntry(map, u"title");
  EXPECT_EQ(FindMetadataEntry(map, u"Title")->second.Record().value, u"Evening");
}

TEST(MetadataMap, PositionsByIndexNameAndControl) {
  MetadataMap map = MapOf({u"b", u"A"});
  EXPECT_EQ(MetadataEntryAt(map, 1)->second.Record().key, u"b");
  EXPECT_EQ(MetadataEntryAt(map, 2), map.end());
  EXPECT_EQ(MetadataEntryAt(map, -1), map.end());
  // The position is the row in sorted order, not the order of adding: "b" was added first but
  // follows "A".
  EXPECT_EQ(IndexOfMetadataName(map, u"b"), 1);
  EXPECT_EQ(IndexOfMetadataName(map, u"B"), -1);  // the name itself, exactly
  // Rows without windows have no control id.
  EXPECT_EQ(MetadataEntryAt(map, 0)->second.GetControlId(), 0);
  EXPECT_EQ(IndexOfMetadataControl(map, 900), -1);
}

// A metadata page on its own, shown and active.
struct Page : ::testing::Test {
  DialogMetadata page{nullptr};
  // Refers to a part of the page, so the page has to be declared first.
  DialogMetadataList& list = page.List();

  void Show(const MetadataMap& entries) {
    page.SetEntries(entries);
    page.show();
    page.activateWindow();
    // Focus checks need an active window, and activation arrives through the event loop, hence the
    // wait. A failed ASSERT here only leaves this helper, not the test that called it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
  }

  std::vector<int> ControlIds() {
    std::vector<int> ids;
    for (const auto& [key, entry] : list.Entries()) ids.push_back(entry.GetControlId());
    return ids;
  }

  MetadataMap ManyRows(int count) {
    MetadataMap map;
    // The names end in A, B, C and so on, which keeps the rows in counting order. The count must
    // stay at 32 or less: the next letter would be "a", whose key equals that of "A", and no new
    // row would appear.
    for (int i = 0; i < count; ++i) EnsureMetadataEntry(map, u"item" + std::u16string(1, char16_t(u'A' + i)));
    return map;
  }
};

// Runs OnAdd with the name typed into the input dialog; the text of the message box that
// followed, empty for none.
std::u16string AddAnswering(DialogMetadata& page, const QString& typed) {
  std::u16string message;
  // Has to be queued before OnAdd, which does not return until its modal dialog is closed. The
  // timer fires inside that dialog's event loop.
  QTimer::singleShot(0, [&] {
    auto* input = qobject_cast<DialogInputString*>(QApplication::activeModalWidget());
    ASSERT_NE(input, nullptr);
    qobject_cast<CEditFlat*>(input->GetDlgItem(1110))->LineEdit()->setText(typed);
    // Queued before the click for the same reason: the click on OK can lead to a message box that
    // blocks in turn, and this timer then reads and closes it.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<CVMSG*>(QApplication::activeModalWidget());
      // No message box means the name was accepted, and the message stays empty.
      if (box == nullptr) return;
      // Joins all the labels, so the caller can search one string for both the title and the text.
      for (const QLabel* label : box->findChildren<QLabel*>()) message += FromQString(label->text()) + u"|";
      box->EndDialog(IDOK);
    });
    QTest::mouseClick(input->GetDlgItem(IDOK), Qt::LeftButton);
  });
  page.OnAdd();
  return message;
}

TEST_F(Page, AddRefusesBlankStandardAndExistingNames) {
  struct Case {
    QString typed;
    const char16_t* message;  // part of the message box's text, null for none
    std::vector<std::u16string> names;
  };
  const std::u16string title = u"New Metadata Item Error.";
  // Names are compared after trimming spaces and tabs and without regard to case, so " Title "
  // matches the existing row and " Duration\t" the standard name. Only the last case adds a row,
  // under its trimmed name.
  const std::vector<Case> cases = {
      {"title", u"matches an existing metadata item", {u"Title"}},
      {" Title ", u"matches an existing metadata item", {u"Title"}},
      {"duration", u"is a standard name", {u"Title"}},
      {"DURATION", u"is a standard name", {u"Title"}},
      {" Duration\t", u"is a standard name", {u"Title"}},
      {"", u"is blank", {u"Title"}},
      {"   ", u"is blank", {u"Title"}},
      {"  artist  ", nullptr, {u"artist", u"Title"}},
  };
  for (const Case& c : cases) {
    // A new page for each case, so a row added by one cannot affect the next.
    DialogMetadata fresh(nullptr);
    fresh.SetEntries(MapOf({u"Title"}));
    fresh.show();
    const std::u16string message = AddAnswering(fresh, c.typed);
    if (c.message == nullptr) {
      EXPECT_EQ(message, u"") << c.typed.toStdString();
    } else {
      EXPECT_NE(message.find(title), std::u16string::npos) << c.typed.toStdString();
      EXPECT_NE(message.find(c.message), std::u16string::npos) << c.typed.toStdString();
    }
    EXPECT_EQ(Names(fresh.GetEntries()), c.names) << c.typed.toStdString();
  }
}

TEST_F(Page, AddSelectsTheNewRow) {
  Show(MapOf({u"A", u"C"}));
  EXPECT_EQ(AddAnswering(page, "b"), u"");
  // "b" sorts between A and C, so the new row is row 1 and not the last.
  EXPECT_EQ(list.GetCurrentRow(), 1);
  // The window's focus (it may not be active again yet after the input dialog).
  EXPECT_EQ(page.focusWidget(), MetadataEntryAt(list.Entries(), 1)->second.Edit());
}

TEST_F(Page, RemovingTheLastRowSelectsTheNewLastRow) {
  Show(MapOf({u"A", u"B", u"C"}));
  list.SelectRow(2);
  page.OnRemove();
  EXPECT_EQ(Names(list.Entries()), (std::vector<std::u16string>{u"A", u"B"}));
  // Row 2 no longer exists, so the selection steps back to row 1 and the focus follows it.
  EXPECT_EQ(list.GetCurrentRow(), 1);
  EXPECT_EQ(QApplication::focusWidget(), MetadataEntryAt(list.Entries(), 1)->second.Edit());
  // The removed row's windows went with it.
  EXPECT_EQ(list.findChildren<CEditFlat*>().size(), 2u);
}

TEST_F(Page, RemovingTheOnlyRowLeavesNoCurrentRow) {
  Show(MapOf({u"A"}));
  // Row 0 is current right after the entries are set, with no selection made first.
  page.OnRemove();
  EXPECT_TRUE(list.Entries().empty());
  // Checks that the current row leads to no entry, without fixing which number stands for that.
  EXPECT_EQ(MetadataEntryAt(list.Entries(), list.GetCurrentRow()), list.Entries().end());
  page.OnRemove();  // nothing to remove
  EXPECT_TRUE(list.Entries().empty());
}

TEST_F(Page, ControlIdsStartAt900AndAreNeverReused) {
  Show(MapOf({u"A", u"B", u"C"}));
  EXPECT_EQ(ControlIds(), (std::vector<int>{900, 901, 902}));
  list.SelectRow(1);
  list.RemoveCurrent();
  ASSERT_TRUE(list.AddEntry(u"D"));
  // B's 901 is not handed to D, which gets 903. Replacing all entries does not restart the count
  // either, so E gets 904.
  EXPECT_EQ(ControlIds(), (std::vector<int>{900, 902, 903}));
  list.SetEntries(MapOf({u"E"}));
  EXPECT_EQ(ControlIds(), (std::vector<int>{904}));
}

TEST_F(Page, ScrollingMovesTheFirstVisibleRow) {
  Show(ManyRows(20));
  const int visible = list.GetVisibleRows();
  // The steps below need a page step that differs from a single step, and more rows than fit at
  // once.
  ASSERT_GT(visible, 2);
  ASSERT_LT(visible, 20);
  auto* bar = list.findChild<QScrollBar*>();
  struct Step {
    QAbstractSlider::SliderAction action;
    int first;
  };
  // Each step starts where the last one ended. With 8 rows visible the first rows would be 7, 8,
  // 7, 0, 0, 12, 12, 0: steps past either end stay at that end.
  const std::vector<Step> steps = {
      {QAbstractSlider::SliderPageStepAdd, visible - 1},  // page down: one row less than visible
      {QAbstractSlider::SliderSingleStepAdd, visible},
      {QAbstractSlider::SliderSingleStepSub, visible - 1},
      {QAbstractSlider::SliderPageStepSub, 0},
      {QAbstractSlider::SliderSingleStepSub, 0},
      {QAbstractSlider::SliderToMaximum, 20 - visible},
      {QAbstractSlider::SliderPageStepAdd, 20 - visible},
      {QAbstractSlider::SliderToMinimum, 0},
  };
  for (const Step& step : steps) {
    bar->triggerAction(step.action);
    EXPECT_EQ(list.GetFirstVisibleRow(), step.first) << "action " << step.action;
    EXPECT_EQ(bar->value(), step.first) << "action " << step.action;
  }
  // The current row stays among the visible ones.
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  // Row 0 was current and has scrolled out of sight, so the first visible row takes its place.
  EXPECT_EQ(list.GetCurrentRow(), 20 - visible);
}

TEST_F(Page, ClickingIntoAPartlyHiddenRowScrollsItIntoView) {
  Show(ManyRows(20));
  const int visible = list.GetVisibleRows();
  // GetVisibleRows counts the rows that fit completely, so the row with that index is the first
  // one cut off at the bottom.
  QLineEdit* partly = MetadataEntryAt(list.Entries(), visible)->second.Edit();
  const QRect edit(partly->parentWidget()->mapTo(&list, QPoint(0, 0)), partly->parentWidget()->size());
  // These two checks make sure that the row really is cut off; otherwise the click would prove
  // nothing about scrolling.
  ASSERT_TRUE(edit.intersects(list.rect()));
  ASSERT_FALSE(list.rect().contains(edit));
  // Clicks close to the top of the edit, the part that is still showing.
  QTest::mouseClick(partly, Qt::LeftButton, {}, QPoint(5, 3));
  EXPECT_EQ(list.GetCurrentRow(), visible);
  EXPECT_EQ(list.GetFirstVisibleRow(), 1);
  EXPECT_TRUE(list.rect().contains(QRect(partly->parentWidget()->mapTo(&list, QPoint(0, 0)), partly->parentWidget()->size())));
  EXPECT_EQ(list.findChild<QScrollBar*>()->value(), 1);
}

TEST_F(Page, EnableEditingSwitchesEditsAndButtonsNotNames) {
  Show(MapOf({u"A", u"B"}));
  page.EnableEditing(false);
  // isEnabledTo(&list) leaves the list and its parents out of account, so a false result comes
  // from the edit itself or from something between it and the list.
  for (const auto& [key, entry] : list.Entries()) EXPECT_FALSE(entry.Edit()->isEnabledTo(&list));
  EXPECT_FALSE(page.GetDlgItem(1144)->isEnabled());
  EXPECT_FALSE(page.GetDlgItem(1145)->isEnabled());
  for (const QLabel* label : list.findChildren<QLabel*>()) EXPECT_TRUE(label->isEnabled());
  page.EnableEditing(true);
  EXPECT_TRUE(MetadataEntryAt(list.Entries(), 0)->second.Edit()->isEnabledTo(&list));
  EXPECT_TRUE(page.GetDlgItem(1144)->isEnabled());
}

TEST_F(Page, EditedValuesReachTheSavedProfile) {
  MetadataMap entries;
  InsertMetadataEntry(entries, u"Title", u"Evening show");
  InsertMetadataEntry(entries, u"author", u"");
  Show(entries);
  // author was inserted second but sorts first, so Title is row 1.
  EXPECT_EQ(MetadataEntryAt(list.Entries(), 1)->second.Edit()->text(), "Evening show");
  MetadataEntryAt(list.Entries(), 0)->second.Edit()->setText("Ann \u00e9");
  MetadataEntryAt(list.Entries(), 1)->second.Edit()->setText("Late show");

  QTemporaryDir folder;
  const std::u16string path = FromQString(folder.filePath("metadata.xml"));
  EncodingProfile saved;
  ASSERT_EQ(saved.SetPath(path), 0);
  // The records are taken from the page after the edits, so they carry the new texts. The accented
  // letter checks that text beyond ASCII survives saving and loading.
  for (const auto& [key, entry] : page.GetEntries()) saved.metadataEntries.push_back(entry.Record());
  ASSERT_EQ(saved.SaveToFile(), S_OK);

  EncodingProfile loaded;
  loaded.SetPath(path);
  std::u16string caption, message;
  ASSERT_EQ(loaded.LoadFromFile(caption, message), S_OK) << QString::fromStdU16String(message).toStdString();
  ASSERT_EQ(loaded.metadataEntries.size(), 2u);
  // The loaded entries keep the page's row order and the spelling of their names, not the
  // upper-cased keys.
  EXPECT_EQ(loaded.metadataEntries[0].key, u"author");
  EXPECT_EQ(loaded.metadataEntries[0].value, u"Ann \u00e9");
  EXPECT_EQ(loaded.metadataEntries[1].key, u"Title");
  EXPECT_EQ(loaded.metadataEntries[1].value, u"Late show");
}

}  // namespace
}  // namespace vendarodlg
