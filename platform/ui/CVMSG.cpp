/*
 * Builds a message box from a fixed template and runs it modally. The constructor creates the
 * controls, fills in the texts and then adapts picture, buttons and colours to the flags, so the
 * box is complete before DoModal starts. The buttons end it through the base dialog's command
 * handling, and their ids become the result.
 */
#include "platform/ui/CVMSG.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include "platform/ui/Bitmaps.h"
#include "platform/ui/Button.h"
#include "platform/ui/GdiDrawing.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/StaticControls.h"

namespace {
constexpr int kPicture = 1148, kSynopsis = 1136, kDescription = 1135;
// In pixels, unlike the template's dialog units; it replaces the vertical position the template
// gave the buttons.
constexpr int kButtonTop = 250;

const DialogTemplate kTemplate{133,
                               u"",
                               292,
                               177,
                               u"MS Shell Dlg",
                               8,
                               0,
                               {{&MakePicture, kPicture, u"", 10, 26, 23, 18, 0},
                                {&MakeStaticNoWrap, kSynopsis, u"", 8, 5, 276, 9, 0},
                                {&MakeStatic, kDescription, u"", 42, 26, 240, 120, 0},
                                {&MakeControl<Button>, IDOK, u"OK", 109, 154, 40, 14, WS_TABSTOP},
                                {&MakeControl<Button>, IDCANCEL, u"CANCEL", 159, 154, 40, 14, WS_TABSTOP}}};
}  // namespace

// Create has to come first, since the later steps look the controls up by id. The two texts are
// copied into members, so the box does not depend on the caller's buffers.
CVMSG::CVMSG(std::u16string_view synopsis, std::u16string_view description, UINT flags, QWidget* parent)
    : Dialog(parent), synopsis_(synopsis), description_(description), flags_(flags) {
  Create(kTemplate);
  GetDlgItem(IDCANCEL)->hide();  // the template hides it
  DoDataExchange();
  OnInitDialog();
}

void CVMSG::DoDataExchange() {
  SetWindowText(GetDlgItem(kSynopsis), synopsis_);
  SetWindowText(GetDlgItem(kDescription), description_);
}

void CVMSG::OnInitDialog() {
  setWindowFlag(Qt::FramelessWindowHint);
  SetRoundedRegion(this);
  auto* picture = qobject_cast<QLabel*>(GetDlgItem(kPicture));
  const QImage& image = LoadBitmapResource((flags_ & MB_ICONINFORMATION) ? 235 : 237);
  picture->setPixmap(QPixmap::fromImage(image));
  // The picture takes the bitmap's pixel size in place of the template's size, which scales with
  // the font.
  picture->resize(image.size());
  QWidget* synopsis = GetDlgItem(kSynopsis);
  synopsis->setFont(TitleFont(synopsis, 800));
  QWidget* first = GetDlgItem(IDOK);
  // Only captions and positions change. YES keeps IDOK and NO keeps IDCANCEL, so the result does
  // not depend on the wording.
  if (flags_ & MB_OKCANCEL) {
    QWidget* second = GetDlgItem(IDCANCEL);
    SetWindowText(second, u"NO");
    second->move(230, kButtonTop);
    second->show();
    SetWindowText(first, u"YES");
    first->move(150, kButtonTop);
  } else {
    // A single button starts 30 pixels left of the middle: at width 500 its left edge is at 220.
    first->move(width() / 2 - 30, kButtonTop);
  }
  ApplyControlColours(*this, [this](WindowClass window, UINT request) { return OnCtlColor(window, request); });
  first->setFocus();
}

ControlColours CVMSG::OnCtlColor(WindowClass window, UINT request) const {
  return DialogControlColours(DialogFamily::MessageBox, window, request);
}

void CVMSG::OnPaint(QPainter& painter) {
  const int w = width(), h = height();
  // The rectangle starts at negative coordinates, so whatever is drawn along its left and top
  // edges is clipped by the window.
  DrawFramedPanel(painter, MakeRect(-2, -3, w + 1, h + 1));
  DrawSeparator(painter, 4, w - 5, 25, qRgb(0x4A, 0x4A, 0x4A), qRgb(0x6C, 0x6C, 0x6C));
}

void CVMSG::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  OnPaint(painter);
}

int ShowMessageBox(std::u16string_view synopsis, std::u16string_view description, UINT flags) {
  CVMSG box(synopsis, description, flags, GetMainWindow());
  // Escape also arrives as IDCANCEL through Dialog::reject, so it gives the same result as NO.
  return box.DoModal();
}
