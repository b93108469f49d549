// The dialog look: the colour rule, the panel painter, the rounded region and the title line;
// the input-string and folder dialogs.
#include "platform/ui/DialogLook.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <vector>

#include "platform/ui/CEditFlat.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogDirectory.h"
#include "platform/ui/DialogInputString.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/QtText.h"
#include "platform/ui/StaticControls.h"
#include "platform/ui/testsupport/Probe.h"

namespace {

// A colour that the rule leaves out reads as "unchanged", so the table can hold it as text like
// the others.
std::string Name(const std::optional<QRgb>& colour) { return colour ? ColourName(*colour) : "unchanged"; }

// Asks the rule for one family, window class and request in each row. The request counts as much
// as the class: Windows lets a read-only edit ask as a static, so the same Edit gets #363636 as
// its brush in the basic form by CTLCOLOR_STATIC and #606060 by CTLCOLOR_EDIT.
TEST(ControlColourRule, EachFamilyAnswersTextBackgroundAndBrush) {
  struct Case {
    DialogFamily family;
    // A combo box and its drop-down list, ComboLBox, ask separately and get different colours.
    WindowClass window;
    UINT request;
    const char* text;
    const char* background;
    // Has no "unchanged" form: the rule's brush is a plain colour, while text and background may
    // be absent.
    const char* brush;
  };
  using F = DialogFamily;
  using W = WindowClass;
  const std::vector<Case> cases = {
      // The basic form.
      {F::Basic, W::ComboBox, CTLCOLOR_STATIC, "#FFFFFF", "#606060", "#606060"},
      {F::Basic, W::ComboLBox, CTLCOLOR_LISTBOX, "#CCCCCC", "#4A4A4A", "#4A4A4A"},
      {F::Basic, W::Edit, CTLCOLOR_EDIT, "#CCCCCC", "#606060", "#606060"},
      {F::Basic, W::Static, CTLCOLOR_STATIC, "#CCCCCC", "unchanged", "#363636"},
      {F::Basic, W::Edit, CTLCOLOR_STATIC, "#CCCCCC", "unchanged", "#363636"},  // a read-only edit
      {F::Basic, W::Button, CTLCOLOR_BTN, "#CCCCCC", "#606060", "#363636"},
      {F::Basic, W::Dialog, CTLCOLOR_DLG, "#CCCCCC", "#606060", "#363636"},
      // The status panels: statics on the dark brush, the rest as the basic form.
      {F::StatusPanel, W::Static, CTLCOLOR_STATIC, "#CCCCCC", "unchanged", "#2D2D2D"},
      {F::StatusPanel, W::ComboBox, CTLCOLOR_STATIC, "#FFFFFF", "#606060", "#606060"},
      {F::StatusPanel, W::Edit, CTLCOLOR_EDIT, "#CCCCCC", "#606060", "#606060"},
      // Auto-adjust, timecode, opt-in: a read-only edit is an edit, statics get a background.
      {F::ReadOnlyEditsAsEdits, W::Edit, CTLCOLOR_STATIC, "#CCCCCC", "#606060", "#606060"},
      {F::ReadOnlyEditsAsEdits, W::Static, CTLCOLOR_STATIC, "#CCCCCC", "#363636", "#363636"},
      {F::ReadOnlyEditsAsEdits, W::ComboLBox, CTLCOLOR_LISTBOX, "#CCCCCC", "#4A4A4A", "#4A4A4A"},
      {F::ReadOnlyEditsAsEdits, W::Button, CTLCOLOR_BTN, "#CCCCCC", "#606060", "#363636"},
      // The simple rule of the input-string dialog.
      {F::InputString, W::Edit, CTLCOLOR_EDIT, "#FFFFFF", "unchanged", "#606060"},
      {F::InputString, W::Edit, CTLCOLOR_STATIC, "#CCCCCC", "unchanged", "#363636"},
      {F::InputString, W::ComboBox, CTLCOLOR_STATIC, "#CCCCCC", "unchanged", "#363636"},
      {F::InputString, W::Dialog, CTLCOLOR_DLG, "#CCCCCC", "unchanged", "#363636"},
      // Metadata pages.
      {F::Metadata, W::Edit, CTLCOLOR_EDIT, "#FFFFFF", "unchanged", "#606060"},
      {F::Metadata, W::Static, CTLCOLOR_STATIC, "#CCCCCC", "unchanged", "#2D2D2D"},
      // The preview: the dark brush for all.
      {F::Preview, W::Edit, CTLCOLOR_EDIT, "#CCCCCC", "#2D2D2D", "#2D2D2D"},
      {F::Preview, W::Button, CTLCOLOR_BTN, "#CCCCCC", "unchanged", "#2D2D2D"},
      // The message box: white statics, the panel brush for every control.
      {F::MessageBox, W::Static, CTLCOLOR_STATIC, "#FFFFFF", "#363636", "#363636"},
      {F::MessageBox, W::Button, CTLCOLOR_BTN, "unchanged", "unchanged", "#363636"},
  };
  // The rows have no names, so a failure is reported by its index in the table, counted from 0.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const ControlColours colours = DialogControlColours(c.family, c.window, c.request);
    EXPECT_EQ(Name(colours.text), c.text) << "row " << i;
    EXPECT_EQ(Name(colours.background), c.background) << "row " << i;
    EXPECT_EQ(ColourName(colours.brush), c.brush) << "row " << i;
  }
}

// A dialog with a read-only flat edit 1000, an empty one 1001 and a static 1002.
const DialogTemplate kEdits{1,
                            u"",
                            120,
                            60,
                            u"MS Shell Dlg",
                            8,
                            0,
                            {{&MakeControl<CEditFlat>, 1000, u"", 10, 10, 80, 14, 0},
                             {&MakeControl<CEditFlat>, 1001, u"", 10, 30, 80, 14, 0},
                             {&MakeStatic, 1002, u"Label", 10, 46, 80, 10, 0}}};

TEST(ControlColourRule, AppliedAsPalettesAReadOnlyEditIsDrawnAsAnEditWhereTheFamilySaysSo) {
  struct Case {
    DialogFamily family;
    const char* read_only_fill;
  };
  // The same dialog is coloured by two families, and only the fill of the read-only edit is
  // expected to differ; the editable one is #606060 in both.
  for (const Case& c : {Case{DialogFamily::Basic, "#363636"}, Case{DialogFamily::ReadOnlyEditsAsEdits, "#606060"}}) {
    Dialog dialog;
    dialog.Create(kEdits);
    auto* read_only = qobject_cast<CEditFlat*>(dialog.GetDlgItem(1000));
    // Set before the colours are applied, because the colour of this editor depends on its being
    // read-only.
    read_only->LineEdit()->setReadOnly(true);
    ApplyControlColours(dialog, c.family);
    // Inside the editor, away from its (empty) text.
    const QImage fixed = Grab(*read_only->LineEdit());
    EXPECT_EQ(ColourAt(fixed, fixed.width() - 3, fixed.height() / 2), c.read_only_fill);
    const QImage edit = Grab(*qobject_cast<CEditFlat*>(dialog.GetDlgItem(1001))->LineEdit());
    EXPECT_EQ(ColourAt(edit, edit.width() - 3, edit.height() / 2), "#606060");
    const QImage label = Grab(*dialog.GetDlgItem(1002));
    // Near the right edge and one row down, clear of the short label, so the pixel shows the
    // background and not a letter.
    EXPECT_EQ(ColourAt(label, label.width() - 2, 1), "#363636");
    EXPECT_GT(CountColour(label, label.rect(), look::kText), 0);
  }
}

// Paints the panel with its separator at two heights, so a fixed row would fail one round. The
// frame's columns follow from its pen: 10 pixels centred on x = 2 cover -3 to 6, which makes 7 the
// first panel column, and centred on 297 they cover 292 to 301, which makes 291 the last.
TEST(PanelPainter, DrawsTheFramedPanelAndTheSeparatorAtTheDialogsHeight) {
  for (const int y : {25, 30}) {
    QImage image(300, 160, QImage::Format_RGB32);
    // A colour that none of the checks expects, so a probed pixel that the painter missed is
    // noticed.
    image.fill(qRgb(0x12, 0x34, 0x56));
    {
      // The inner block ends the painter before the image is read.
      QPainter painter(&image);
      PaintPanel(painter, image.rect(), y);
    }
    // The separator runs from x 4 to before (panel width - 8) = 300 - 5 - 8.
    ExpectColours(image, {{4, y, "#222222"},
                          {150, y, "#222222"},
                          {286, y, "#222222"},
                          {4, y + 1, "#4A4A4A"},
                          {286, y + 1, "#4A4A4A"},
                          {150, y - 1, "#363636"},
                          {150, y + 2, "#363636"}});
    // Column 287 = 300 - 5 - 8 is the first one past the separator, so both rows show the panel
    // there.
    EXPECT_EQ(ColourAt(image, 287, y), "#363636") << y;
    EXPECT_EQ(ColourAt(image, 287, y + 1), "#363636") << y;
    // The 10-pixel black pen centred on the panel's edges (2, 1) - (297, 157).
    ExpectColours(image, {{0, 80, "#000000"},
                          {6, 80, "#000000"},
                          {7, 80, "#363636"},
                          {150, 0, "#000000"},
                          {150, 5, "#000000"},
                          {150, 6, "#363636"},
                          {292, 80, "#000000"},
                          {291, 80, "#363636"},
                          {150, 152, "#000000"},
                          {150, 151, "#363636"}});
  }
}

TEST(RoundedRegion, TheCornerLiesOutsideAndTheCentreInside) {
  QWidget window;
  // The size comes first, because a mask is a fixed region and does not follow a later resize.
  window.resize(32, 32);
  SetRoundedRegion(&window);
  const QRegion region = window.mask();
  EXPECT_FALSE(region.contains(QPoint(0, 0)));
  // A second point further in, which a region that only trimmed the corner pixel would still
  // contain.
  EXPECT_FALSE(region.contains(QPoint(2, 2)));
  EXPECT_FALSE(region.contains(QPoint(30, 30)));
  EXPECT_TRUE(region.contains(QPoint(16, 16)));
  // The region starts at (1, 1): the middle of the top and left edges is inside from there.
  EXPECT_FALSE(region.contains(QPoint(16, 0)));
  EXPECT_TRUE(region.contains(QPoint(16, 1)));
  EXPECT_FALSE(region.contains(QPoint(0, 16)));
  EXPECT_TRUE(region.contains(QPoint(1, 16)));
}

TEST(TitleLine, TheStaticShowsTheTitleInBoldArialBlackOfHeightEightInTheTextColour) {
  Dialog dialog;
  dialog.Create(kEdits);
  QWidget* title = dialog.GetDlgItem(1002);
  // Control 1002 starts with the text "Label", which the title has to replace along with the font.
  SetTitleLine(title, u"Advanced Settings");
  ApplyControlColours(dialog, DialogFamily::Basic);
  EXPECT_EQ(GetWindowText(title), u"Advanced Settings");
  // QFontInfo tells of the font that Qt really uses, not the one asked for; 700 is the weight of
  // bold.
  EXPECT_EQ(QFontInfo(title->font()).weight(), 700);
  EXPECT_LE(CellHeight(title->font()), 8);
  // A cell one pixel short of 8 is accepted, as a font need not scale to that height exactly.
  EXPECT_GE(CellHeight(title->font()), 7);
  const QImage image = Grab(*title);
  // Only pixels of the exact text colour count, so the blended edges of the letters do not help to
  // pass.
  EXPECT_GT(CountColour(image, image.rect(), look::kText), 10);
  EXPECT_EQ(ColourAt(image, image.width() - 1, image.height() - 1), "#363636");
}

QWidget* ActiveModal() { return QApplication::activeModalWidget(); }

// Goes through the dialog twice with the same typing, once ended by OK and once by Cancel, so the
// difference in the result comes from the button alone.
TEST(DialogInputString, ShowsTheInitialTextAndGivesTheTypedTextAfterOkAndNothingAfterCancel) {
  for (const bool ok : {true, false}) {
    DialogInputString dialog(u"Preset Name", u"Enter a name for the preset:", u"My preset");
    std::u16string shown;
    // Queued before DoModal, which blocks, and run from its event loop. The locals captured by
    // reference are still alive then, and the dialog as context drops the call if it is destroyed
    // first.
    QTimer::singleShot(0, &dialog, [&] {
      auto* edit = qobject_cast<CEditFlat*>(dialog.GetDlgItem(1110));
      ASSERT_NE(edit, nullptr);
      shown = GetWindowText(edit);
      // With the initial text selected, the typing replaces it and is not added to it.
      edit->LineEdit()->selectAll();
      QTest::keyClicks(edit->LineEdit(), "Evening show");
      QTest::mouseClick(dialog.GetDlgItem(ok ? IDOK : IDCANCEL), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.DoModal(), ok ? IDOK : IDCANCEL);
    EXPECT_EQ(shown, u"My preset");
    // Cancel drops both the typed and the initial text: the result is empty, not "My preset".
    EXPECT_EQ(dialog.GetText(), ok ? u"Evening show" : u"");
    // The controls outlive the modal run, so their captions can still be read here.
    EXPECT_EQ(GetWindowText(dialog.GetDlgItem(1143)), u"Preset Name");
    EXPECT_EQ(GetWindowText(dialog.GetDlgItem(1138)), u"Enter a name for the preset:");
  }
}

TEST(DialogInputString, IsAFramedRoundedPanelWithWhiteTextOnTheFieldColourInItsEdit) {
  DialogInputString dialog(u"Preset Name", u"Name:", u"");
  EXPECT_EQ(dialog.size(), QSize(300, 156));
  EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(dialog.mask().contains(QPoint(0, 0)));
  EXPECT_TRUE(dialog.mask().contains(QPoint(150, 78)));
  const QImage image = Grab(dialog);
  // The separator lies on rows 25 and 26 in the colours that the panel painter test expects, and
  // the pixel at x = 2 belongs to the black rim.
  ExpectColours(image, {{4, 25, "#222222"}, {4, 26, "#4A4A4A"}, {150, 30, "#363636"}, {2, 78, "#000000"}});
  auto* edit = qobject_cast<CEditFlat*>(dialog.GetDlgItem(1110));
  // Wide letters give enough pure white pixels to count, while the fill is read 3 pixels from the
  // right edge, beyond the text.
  SetWindowText(edit, u"WWWW");
  const QImage field = Grab(*edit->LineEdit());
  EXPECT_EQ(ColourAt(field, field.width() - 3, field.height() / 2), "#606060");
  EXPECT_GT(CountColour(field, field.rect(), look::kWhite), 10);
}

// Runs in a folder of its own and puts the process's directory back.
class CurrentDirectory : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    // Read before the directory is changed, or TearDown would have nothing to go back to.
    previous_ = QDir::currentPath();
    ASSERT_TRUE(QDir(folder_.path()).mkdir("Recordings"));
    ASSERT_TRUE(QDir::setCurrent(folder_.path()));
  }
  // Runs before folder_ is destroyed and deletes its directory, which some systems refuse while a
  // process still works in it.
  void TearDown() override { QDir::setCurrent(previous_); }

  QTemporaryDir folder_;
  QString previous_;
};

TEST_F(CurrentDirectory, TheFolderDialogStartsThereGivesTheChosenFolderAndThatDirectoryAfterCancel) {
  // Read back from Qt and not taken from folder_, because the system may spell the same directory
  // differently, for example behind a symbolic link.
  const QString here = QDir::currentPath();
  const QString recordings = QDir(here).filePath("Recordings");
  for (const bool choose : {true, false}) {
    // The empty initial folder makes the dialog start in the process's current directory.
    DialogDirectory dialog(nullptr, u"Choose the log folder", u"");
    QString started_in, title;
    // DoModal blocks, so the answer is queued first and finds the file dialog as the active modal
    // widget.
    QTimer::singleShot(0, [&] {
      auto* chooser = qobject_cast<QFileDialog*>(ActiveModal());
      ASSERT_NE(chooser, nullptr);
      started_in = chooser->directory().absolutePath();
      title = chooser->windowTitle();
      if (choose) {
        chooser->selectFile(recordings);
        // QFileDialog keeps accept protected, so the slot is called by its name through the
        // meta-object.
        QMetaObject::invokeMethod(chooser, "accept");
      } else {
        QMetaObject::invokeMethod(chooser, "reject");
      }
    });
    EXPECT_EQ(dialog.DoModal(), choose ? IDOK : IDCANCEL);
    EXPECT_EQ(started_in, here);
    EXPECT_EQ(title, "Choose the log folder");
    // After Cancel the path is the folder that the dialog started in and not an empty text, unlike
    // the input-string dialog.
    EXPECT_EQ(ToQString(dialog.GetPath()), choose ? recordings : here);
    // Choosing a folder must not move the process's own current directory there.
    EXPECT_EQ(QDir::currentPath(), here);
  }
}

TEST_F(CurrentDirectory, TheFolderDialogStartsInAGivenInitialFolder) {
  const QString recordings = QDir(QDir::currentPath()).filePath("Recordings");
  // The given folder is not the current directory, so a dialog that ignored it would start one
  // level higher and fail.
  DialogDirectory dialog(nullptr, u"Folder", FromQString(recordings));
  QString started_in;
  QTimer::singleShot(0, [&] {
    auto* chooser = qobject_cast<QFileDialog*>(ActiveModal());
    ASSERT_NE(chooser, nullptr);
    started_in = chooser->directory().absolutePath();
    QMetaObject::invokeMethod(chooser, "reject");
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(started_in, recordings);
  // Cancel gives back the initial folder, here the given one and not the current directory.
  EXPECT_EQ(ToQString(dialog.GetPath()), recordings);
}

}  // namespace
