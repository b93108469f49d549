/*
 * Lays two texts and a credits button over the picture, from a template that leaves both texts
 * empty. SetTexts writes each of them as the first run of its multi-colour control. OnInitDialog
 * lets the base class set up first, then places the button and gives it its bitmap. OnCommand
 * handles the button and passes other ids on, and a left press that reaches the dialog itself ends
 * it with IDOK.
 */
#include "vendarodlg/DialogAbout.h"

#include <QMouseEvent>

#include "platform/ui/BitmapButton.h"
#include "platform/ui/Bitmaps.h"
#include "platform/ui/CMultiColorStatic.h"
#include "platform/ui/MessageBox.h"
#include "vendarodlg/DialogCredits.h"

namespace {
constexpr int kCreditsBitmap = 254;

const DialogTemplate kTemplate{131,
                               u"",
                               437,
                               167,
                               u"MS Shell Dlg",
                               8,
                               0,
                               {{&MakeControl<CMultiColorStatic>, kVersionText, u"", 16, 52, 80, 8, 0},
                                {&MakeControl<CMultiColorStatic>, kCopyrightText, u"", 40, 108, 240, 24, 0},
                                {&MakeControl<BitmapButton>, DialogAbout::kCredits, u"Credits", 320, 145, 48, 14,
                                 WS_TABSTOP}}};

void SetFirstRun(QWidget* control, const std::u16string& text) {
  qobject_cast<CMultiColorStatic*>(control)->SetItem(0, {text, 0, kButtonFaceBackground});
}
}  // namespace

DialogAbout::DialogAbout() : PictureDialog(kTemplate) {}

void DialogAbout::OnInitDialog() {
  PictureDialog::OnInitDialog();
  auto* credits = qobject_cast<BitmapButton*>(GetDlgItem(kCredits));
  // Qt takes these as pixels; they replace the place that the template gave the button.
  credits->setGeometry(480, 236, 72, 22);
  // The bitmap is tried before the button uses it: when it is missing, the user gets a message and
  // the button keeps its new place without bitmaps.
  if (LoadBitmapResource(kCreditsBitmap).isNull()) {
    MessageBoxW(this, u"LoadBitmaps Failed!", u"", MB_OK);
    return;
  }
  // One bitmap serves all four arguments, so the button looks the same whichever of them it draws.
  credits->SetBitmaps(kCreditsBitmap, kCreditsBitmap, kCreditsBitmap, kCreditsBitmap);
}

void DialogAbout::SetTexts(const std::u16string& version, const std::u16string& copyright) {
  SetFirstRun(GetDlgItem(kVersionText), version);
  SetFirstRun(GetDlgItem(kCopyrightText), copyright);
}

void DialogAbout::OnCommand(int id) {
  if (id == kCredits) {
    DialogCredits credits(this);
    credits.DoModal();
    return;
  }
  PictureDialog::OnCommand(id);
}

void DialogAbout::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    EndDialog(IDOK);
    return;
  }
  PictureDialog::mousePressEvent(event);
}
