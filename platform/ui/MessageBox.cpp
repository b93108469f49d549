/*
 * Shows a modal QMessageBox built from Win32-style flags. The type value is split by hexadecimal
 * digit into button set, icon and default button; each button carries its answer as control id,
 * which is read back after exec returns.
 */
#include "platform/ui/MessageBox.h"

#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

#include "platform/ui/QtText.h"

namespace {
// The order matters, since the MB_DEFBUTTON flags count positions in this list.
std::vector<std::pair<int, QMessageBox::StandardButton>> ButtonsOf(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL:
      return {{IDOK, QMessageBox::Ok}, {IDCANCEL, QMessageBox::Cancel}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, QMessageBox::Abort}, {IDRETRY, QMessageBox::Retry}, {IDIGNORE, QMessageBox::Ignore}};
    case MB_YESNOCANCEL:
      return {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}, {IDCANCEL, QMessageBox::Cancel}};
    case MB_YESNO:
      return {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}};
    case MB_RETRYCANCEL:
      return {{IDRETRY, QMessageBox::Retry}, {IDCANCEL, QMessageBox::Cancel}};
    default:
      return {{IDOK, QMessageBox::Ok}};
  }
}

QMessageBox::Icon IconOf(UINT type) {
  switch (type & 0xF0) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}
}  // namespace

int MessageBoxW(QWidget* owner, std::u16string_view text, std::u16string_view caption, UINT type) {
  QMessageBox box(IconOf(type), ToQString(caption), ToQString(text), QMessageBox::NoButton, owner);
  const auto buttons = ButtonsOf(type);
  // Type 0x124 shows Yes and No with the question icon, and 0x100 / 0x100 = 1 makes No the
  // default. An index past the last button matches none, and no default is set here.
  const std::size_t default_index = (type & 0xF00) / MB_DEFBUTTON2;
  const int escape_answer = buttons.size() == 1 ? IDOK : IDCANCEL;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    QPushButton* button = box.addButton(buttons[i].second);
    SetControlId(button, buttons[i].first);
    if (i == default_index) box.setDefaultButton(button);
  }
  box.exec();
  if (QAbstractButton* clicked = box.clickedButton()) return GetDlgCtrlID(clicked);
  return escape_answer;
}
