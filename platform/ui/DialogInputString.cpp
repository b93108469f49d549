/*
 * Builds a text prompt from a template held in code, then styles it and fills in the caller's
 * strings. The constructor has to create the controls first, because the later steps look them up
 * by id. On OK the edit's text is copied before the base class handles the command.
 */
#include "platform/ui/DialogInputString.h"

#include <QLabel>
#include <QPainter>

#include "platform/ui/Button.h"
#include "platform/ui/CEditFlat.h"
#include "platform/ui/DialogLook.h"
#include "platform/ui/StaticControls.h"

namespace {
constexpr int kTitle = 1143, kLabel = 1138, kEdit = 1110;

const DialogTemplate kTemplate{140,
                               u"",
                               200,
                               96,
                               u"MS Shell Dlg",
                               8,
                               0,
                               {{&MakeStatic, kTitle, u"", 7, 5, 186, 9, 0},
                                {&MakeStatic, kLabel, u"", 7, 33, 186, 9, 0},
                                {&MakeControl<CEditFlat>, kEdit, u"", 7, 44, 186, 14, WS_TABSTOP},
                                {&MakeControl<Button>, IDOK, u"OK", 44, 70, 50, 14, WS_TABSTOP},
                                {&MakeControl<Button>, IDCANCEL, u"Cancel", 106, 70, 50, 14, WS_TABSTOP}}};
}  // namespace

DialogInputString::DialogInputString(std::u16string_view title, std::u16string_view label, std::u16string_view text,
                                     QWidget* parent)
    : Dialog(parent) {
  Create(kTemplate);
  setWindowFlag(Qt::FramelessWindowHint);
  // The region is computed from the width and height at this moment, so it must follow Create and
  // does not track a later resize.
  SetRoundedRegion(this);
  SetTitleLine(GetDlgItem(kTitle), title);
  SetWindowText(GetDlgItem(kLabel), label);
  SetWindowText(GetDlgItem(kEdit), text);
  ApplyControlColours(*this, DialogFamily::InputString);
  GetDlgItem(kEdit)->setFocus();
}

void DialogInputString::OnCommand(int id) {
  // Any other command leaves text_ untouched.
  if (id == IDOK) text_ = GetWindowText(GetDlgItem(kEdit));
  Dialog::OnCommand(id);
}

void DialogInputString::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The separator's 25 is in pixels, while the template's positions are dialog units.
  PaintPanel(painter, rect(), 25);
}
