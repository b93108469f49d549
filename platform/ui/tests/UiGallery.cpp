// A gallery of every owner-drawn control in every state, shown as a real window. With
// "--screenshots DIR" it grabs the window from the screen (under Xvfb in CI) once per focus
// state, saves the pictures in DIR and exits with 1 when the screen does not show what the
// window painted.
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <cstdio>

#include "platform/ui/BitmapButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/CComboBoxRounded.h"
#include "platform/ui/CCustomStaticText.h"
#include "platform/ui/CEditFlat.h"
#include "platform/ui/CGroupBox.h"
#include "platform/ui/CMultiColorStatic.h"
#include "platform/ui/CSpinControl.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBoxBorderless.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/IpAddressEdit.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/VolumeSlider.h"
#include "platform/ui/testsupport/DarkParent.h"

namespace {

// Lays controls out on a grid and, on request, photographs them. Build fills a Gallery row by row
// through Place, which derives both the position and the id from the row and column; main later
// finds the controls to focus or open by those ids. A row inserted or moved in Build therefore
// shifts the ids that main has to name. In the screenshot run the window must be exposed and
// active before the focus moves, and each focus picture is a grab of the screen compared with a
// grab of the widget.
class Gallery : public Dialog {
 public:
  // The template brings no controls of its own, as Build adds them. Its size is in dialog units:
  // with base units of 6 x 13 the window becomes 840 x 536 pixels, enough for column 4, which ends
  // at x = 710, and for the group boxes, which end at y = 468.
  Gallery() {
    Create(DialogTemplate{1, u"Control gallery", 560, 330, u"MS Shell Dlg", 8, 0, {}});
    UseDarkPanel(*this);
  }

  // Columns count from 1 and rows from 0: row 2, column 4 gets the id 204 and sits at x = 120 + 3
  // * 150 = 570, y = 10 + 2 * 34 = 78. Ids stay unique as long as a row has fewer than 100
  // columns. The gallery is passed as the parent, so the caller does not delete the control.
  template <class Control>
  Control* Place(int row, int column, QSize size) {
    auto* control = new Control(this);
    SetControlId(control, 100 * row + column);
    control->setGeometry(120 + (column - 1) * 150, Top(row), size.width(), size.height());
    return control;
  }

  // Captions fill the strip left of column 1, from x = 8 to 118, and are given no id here, so they
  // cannot be mistaken for a control of the grid.
  void SetRowName(int row, const char* name) {
    auto* caption = new CCustomStaticText(this);
    caption->setText(name);
    caption->setGeometry(8, Top(row) + 3, 110, 17);
  }

 private:
  static int Top(int row) { return 10 + row * 34; }
};

// Holds the pressed face: the button sees its left button go down.
void PressDown(QWidget& button) {
  // No release follows, so the button is left in the middle of a click. sendEvent delivers the
  // press before it returns, which lets Build call this on a window that is not shown yet.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), button.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&button, &press);
}

// Runs before the window is shown. The labels that speak of focus come true only in the picture
// for which main focuses that control.
void Build(Gallery& g) {
  int row = 0;
  g.SetRowName(row, "Button");
  g.Place<Button>(row, 1, {90, 23})->setText("Normal");
  auto* pressed = g.Place<Button>(row, 2, {90, 23});
  pressed->setText("Pressed");
  PressDown(*pressed);
  auto* disabled = g.Place<Button>(row, 3, {90, 23});
  disabled->setText("Disabled");
  disabled->setEnabled(false);
  // Row 0, column 4 gives the id 4, the first one in main's list of shots.
  auto* wide = g.Place<Button>(row, 4, {140, 23});
  wide->setText("Focused, 140 wide");
  ++row;
  g.SetRowName(row, "Button sizes");
  g.Place<Button>(row, 1, {12, 23});
  g.Place<Button>(row, 2, {81, 23})->setText("81");
  g.Place<Button>(row, 3, {140, 30})->setText("Taller");
  ++row;
  g.SetRowName(row, "BitmapButton");
  const char* faces[] = {"Normal", "Pressed", "Disabled"};
  for (int i = 0; i < 4; ++i) {
    auto* button = g.Place<BitmapButton>(row, i + 1, {133, 28});
    button->SetBitmaps(222, 223, 224, 225);
    // The array has three faces for four buttons; the test on i keeps the last button, id 204,
    // from reading past its end.
    button->setText(i < 3 ? faces[i] : "Focus");
    if (i == 1) PressDown(*button);
    if (i == 2) button->setEnabled(false);
  }
  ++row;
  g.SetRowName(row, "CheckBox");
  struct CheckState {
    const char* text;
    bool checked, enabled;
  };
  // The radio button row further down uses the same four states, so a change here alters both
  // rows.
  const CheckState checks[] = {{"Unchecked", false, true}, {"Checked", true, true}, {"Disabled", false, false},
                               {"Disabled checked", true, false}};
  for (int i = 0; i < 4; ++i) {
    auto* check = g.Place<CheckBox>(row, i + 1, {140, 17});
    check->setText(checks[i].text);
    check->SetCheck(checks[i].checked ? 1 : 0);
    check->setEnabled(checks[i].enabled);
  }
  ++row;
  g.SetRowName(row, "CheckBox styles");
  // Id 401, the check box that main focuses for its picture.
  auto* left = g.Place<CheckBox>(row, 1, {140, 17});
  left->setText("Left text, focus");
  left->SetLeftText(true);
  left->SetCheck(1);
  auto* own = g.Place<CheckBox>(row, 2, {140, 17});
  own->setText("    Own bitmaps");
  own->SetBitmaps(271, 268);
  own->SetCheck(1);
  ++row;
  g.SetRowName(row, "RadioButton");
  for (int i = 0; i < 4; ++i) {
    auto* radio = g.Place<RadioButton>(row, i + 1, {140, 17});
    radio->setText(checks[i].text);
    radio->SetCheck(checks[i].checked ? 1 : 0);
    radio->setEnabled(checks[i].enabled);
    // Two of the four radio buttons are checked, which a single group would not allow, so each
    // button starts a group of its own.
    SetGroupStart(radio, true);
  }
  ++row;
  g.SetRowName(row, "Combo boxes");
  for (int i = 0; i < 2; ++i) {
    // The borderless boxes take columns 1 and 2, the rounded ones columns 3 and 4. The enabled box
    // of each pair, 601 and 603, is the one whose list main opens.
    auto* borderless = g.Place<ComboBoxBorderless>(row, i + 1, {140, 22});
    borderless->addItems({i == 0 ? "Borderless" : "Borderless off", "Manual"});
    borderless->setEnabled(i == 0);
  }
  for (int i = 0; i < 2; ++i) {
    auto* rounded = g.Place<CComboBoxRounded>(row, i + 3, {140, 20});
    rounded->addItems({i == 0 ? "Rounded" : "Rounded off", "H.264"});
    rounded->setEnabled(i == 0);
  }
  ++row;
  g.SetRowName(row, "Dark surround");
  auto* surround = g.Place<CComboBoxRounded>(row, 1, {140, 20});
  surround->SetDarkSurround(true);
  surround->addItem("Dark surround");
  auto* statics = g.Place<CCustomStaticText>(row, 2, {140, 17});
  statics->setText("Static text");
  auto* static_off = g.Place<CCustomStaticText>(row, 3, {140, 17});
  static_off->setText("Static disabled");
  static_off->setEnabled(false);
  // Placed by hand at the spot of column 4, because it needs the id 1159 where Place would give
  // 704.
  auto* figure = new CCustomStaticText(&g);
  SetControlId(figure, 1159);
  figure->setGeometry(120 + 3 * 150, 10 + row * 34, 140, 17);
  figure->setText("1500 kbps (1159)");
  ++row;
  g.SetRowName(row, "CEditFlat");
  auto* edit = g.Place<CEditFlat>(row, 1, {140, 22});
  edit->LineEdit()->setText("Flat frame on");
  auto* edit_off = g.Place<CEditFlat>(row, 2, {140, 22});
  edit_off->LineEdit()->setText("Flat frame off");
  edit_off->SetFlatFrame(false);
  auto* edit_disabled = g.Place<CEditFlat>(row, 3, {140, 22});
  edit_disabled->LineEdit()->setText("Disabled");
  edit_disabled->setEnabled(false);
  auto* address = g.Place<IpAddressEdit>(row, 4, {140, 22});
  address->SetAddress(0xC0A80001);
  ++row;
  g.SetRowName(row, "Spin, slider");
  g.Place<CSpinControl>(row, 1, {16, 30});
  // Shares the cell of column 1: the enabled spin control ends at x = 136 and this one starts at
  // 145. It is given no id here.
  auto* spin_off = new CSpinControl(&g);
  spin_off->setGeometry(145, 10 + row * 34, 16, 30);
  spin_off->setEnabled(false);
  const int values[] = {0, 37, 100};
  // The sliders stand in columns 2 to 4 with ids 902 to 904, showing both ends of 0 to 100 and a
  // value between. The focus picture uses 902, the one at 0.
  for (int i = 0; i < 3; ++i) g.Place<VolumeSlider>(row, i + 2, {140, 17})->setValue(values[i]);
  auto* slider_off = new VolumeSlider(&g);
  // Column 4 already holds the slider at 100, which is 17 high, so this one goes 18 pixels lower.
  slider_off->setGeometry(120 + 450, 10 + row * 34 + 18, 140, 17);
  slider_off->setValue(60);
  slider_off->setEnabled(false);
  ++row;
  g.SetRowName(row, "Multi-line edit");
  // The second argument asks for the multi-line form, whose text is reached through TextEdit()
  // instead of LineEdit().
  auto* multi = new CEditFlat(&g, true);
  multi->setGeometry(120, 10 + row * 34, 290, 60);
  multi->TextEdit()->setPlainText("Multi-line flat edit\nsecond line\nthird line\nfourth line\nfifth line");
  auto* runs = new CMultiColorStatic(&g);
  runs->setGeometry(420, 10 + row * 34, 290, 60);
  runs->SetBackgroundColor(RGB(0x2D, 0x2D, 0x2D));
  // The style flags travel in the same word as the text colour, so they are combined with the
  // colour by OR.
  runs->AddText(u"Bold ", RGB(0xFF, 0xFF, 0xFF) | kRunBold, kButtonFaceBackground);
  runs->AddText(u"italic ", RGB(0x80, 0xC0, 0xFF) | kRunItalic, kButtonFaceBackground);
  runs->AddText(u"underline\n", RGB(0xFF, 0xC0, 0x40) | kRunUnderline, kButtonFaceBackground);
  runs->AddText(u"after a line feed, a run long enough to wrap over the client width", RGB(0xCC, 0xCC, 0xCC),
                kButtonFaceBackground);
  // The boxes above are 60 high and end at y = 410. One row step would lead to 384, inside them;
  // two lead to 418.
  row += 2;
  auto* group = new CGroupBox(&g);
  group->setGeometry(8, 10 + row * 34, 300, 50);
  group->setText("CGroupBox");
  auto* plain_group = new CGroupBox(&g);
  plain_group->setGeometry(320, 10 + row * 34, 200, 50);
}

QImage ScreenPicture(QWidget& window) {
  // Window 0 stands for the whole screen, so the area has to be given in global coordinates. The
  // picture then holds what is really displayed there, including anything that covers the window.
  const QRect area(window.mapToGlobal(QPoint(0, 0)), window.size());
  return window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Gallery gallery;
  Build(gallery);
  gallery.show();
  const QStringList arguments = app.arguments();
  const qsizetype option = arguments.indexOf("--screenshots");
  // Without the option, or with the option as the last argument and no folder after it, the
  // gallery stays open for a person to look at.
  if (option < 0 || option + 1 >= arguments.size()) return app.exec();

  const QDir folder(arguments[option + 1]);
  if (!QTest::qWaitForWindowExposed(&gallery)) return 1;
  // A control shows its focus only in the active window, so the shots cannot start before the
  // activation has arrived.
  gallery.activateWindow();
  if (!QTest::qWaitForWindowActive(&gallery)) return 1;
  // One picture per focused control, as only one control has the focus at a time.
  const std::pair<int, const char*> shots[] = {
      {4, "gallery-button-focus"}, {204, "gallery-bitmapbutton-focus"}, {401, "gallery-checkbox-focus"},
      {902, "gallery-slider-focus"}, {801, "gallery-edit-focus"}};
  int mismatches = 0;
  for (const auto& [id, name] : shots) {
    gallery.GetDlgItem(id)->setFocus();
    // Runs the event loop so that the focus change is painted and reaches the screen before the
    // grab.
    QTest::qWait(200);
    // Both pictures are brought to one pixel format, so that the comparison is about colours and
    // not about how each grab stores them.
    const QImage screen = ScreenPicture(gallery).convertToFormat(QImage::Format_RGB32);
    const QImage painted = gallery.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Saved before the comparison, so a mismatch leaves its picture behind. The loop also goes on
    // to the remaining shots.
    screen.save(folder.filePath(QString(name) + ".png"));
    if (screen.size() != painted.size() || screen != painted) {
      std::fprintf(stderr, "%s: the screen does not show what the window painted\n", name);
      ++mismatches;
    }
  }
  // The lists of the two combo boxes, open.
  for (const auto& [id, name] : {std::pair{601, "gallery-borderless-list"}, std::pair{603, "gallery-rounded-list"}}) {
    auto* combo = qobject_cast<QComboBox*>(gallery.GetDlgItem(id));
    combo->showPopup();
    QTest::qWait(300);
    // An open list is a window of its own and may reach beyond the gallery, so the whole screen is
    // taken. These pictures are not compared and do not affect the exit code.
    gallery.screen()->grabWindow(0).toImage().save(folder.filePath(QString(name) + ".png"));
    combo->hidePopup();
  }
  return mismatches == 0 ? 0 : 1;
}
