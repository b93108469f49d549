/*
 * Builds the whole dialog in its constructor: the template creates the edit through a factory
 * function of its own, and the text resource is then converted and put into it. There is no later
 * step, so the caller only has to run the dialog.
 */
#include "vendarodlg/DialogCredits.h"

#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/ui/CEditFlat.h"
#include "platform/ui/QtText.h"
#include "platform/win32/WideString.h"
#include "vendarodlg/TextResources.h"

namespace {
constexpr int kCreditsResource = 32774;

// The template takes a function that makes the control, so the read-only state and the permanent
// scroll bar can be set here, before the dialog sees the edit.
QWidget* MakeCreditsEdit(QWidget* parent) {
  auto* edit = new CEditFlat(parent, true);
  edit->TextEdit()->setReadOnly(true);
  edit->TextEdit()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return edit;
}

const DialogTemplate kTemplate{252,
                               u"Credits",
                               339,
                               185,
                               u"MS Shell Dlg",
                               8,
                               0,
                               {{&MakeCreditsEdit, DialogCredits::kText, u"", 7, 7, 325, 150, WS_TABSTOP},
                                {&MakeControl<QPushButton>, IDOK, u"OK", 145, 164, 50, 14, WS_TABSTOP}}};
}  // namespace

DialogCredits::DialogCredits(QWidget* parent) : Dialog(parent) {
  Create(kTemplate);
  // The resource's bytes with a terminator, read in the 8-bit code page (UTF-8).
  const std::string text(FindTextResource(kCreditsResource, "RT_RCDATA").value_or(std::string_view()));
  // Passing c_str() ends the text at the first zero byte, so whatever the resource holds after one
  // is not shown.
  qobject_cast<CEditFlat*>(GetDlgItem(kText))->TextEdit()->setPlainText(ToQString(Utf8ToUtf16(text.c_str())));
}
