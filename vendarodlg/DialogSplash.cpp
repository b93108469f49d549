/*
 * Fills the splash picture with its two texts, starts a one-shot countdown once the dialog is
 * initialised, and ends the dialog when that timer fires.
 */
#include "vendarodlg/DialogSplash.h"

#include <QLabel>

#include "platform/ui/Fonts.h"
#include "platform/ui/QtText.h"
#include "platform/ui/StaticControls.h"

namespace {
const DialogTemplate kTemplate{246,
                               u"",
                               367,
                               118,
                               u"MS Shell Dlg",
                               8,
                               0,
                               {{&MakeStaticNoWrap, kVersionText, u"Version", 16, 52, 80, 8, 0},
                                {&MakeStatic, kCopyrightText, u"Copyright", 40, 108, 240, 24, 0}}};
}  // namespace

DialogSplash::DialogSplash() : PictureDialog(kTemplate) {
  // Drawn over the picture: no background of their own.
  const std::optional<QFont> font = CreateFontByFace(u"Tahoma", 11, 400);
  // A missing font is reported but not fatal: the texts keep the font they already have.
  if (!font) ReportFontNotCreated();
  for (int id : {kVersionText, kCopyrightText}) {
    QWidget* text = GetDlgItem(id);
    text->setAutoFillBackground(false);
    if (font) text->setFont(*font);
  }
}

void DialogSplash::OnInitDialog() {
  PictureDialog::OnInitDialog();
  SetTimer(kCloseTimer, kShowMilliseconds);
}

// The casts are used without a null check, so both controls must be QLabel objects.
void DialogSplash::SetTexts(const std::u16string& version, const std::u16string& copyright) {
  qobject_cast<QLabel*>(GetDlgItem(kVersionText))->setText(ToQString(version));
  qobject_cast<QLabel*>(GetDlgItem(kCopyrightText))->setText(ToQString(copyright));
}

void DialogSplash::OnTimer(UINT_PTR id) {
  if (id != kCloseTimer) return Dialog::OnTimer(id);
  // Stopped before the dialog ends so that it cannot fire again; other timers go to the base
  // class.
  KillTimer(kCloseTimer);
  EndDialog(IDOK);
}
