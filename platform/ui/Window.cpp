/*
 * Gives Qt widgets a set of Windows-style calls: an id is kept as a decimal object name, a group
 * start as a dynamic property, and texts go through the setter or getter of the widget's class.
 * The text functions first swap a flat edit for its inner editor, so callers pass the outer
 * control. Lookups by id and tool tips look at direct children only, so a control on a nested
 * dialog has to be asked for through that dialog.
 */
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <charconv>

#include "platform/ui/CEditFlat.h"
#include "platform/ui/QtText.h"

namespace {
constexpr char kGroupStartProperty[] = "lvGroupStart";

// The text of a flat edit is its editor's.
const QWidget* TextHolder(const QWidget* window) {
  const auto* flat = qobject_cast<const CEditFlat*>(window);
  if (flat == nullptr) return window;
  // The line editor is used when there is one; otherwise the text editor holds the text.
  return flat->LineEdit() != nullptr ? static_cast<const QWidget*>(flat->LineEdit()) : flat->TextEdit();
}
}  // namespace

void SetControlId(QWidget* control, int id) { control->setObjectName(QString::number(id)); }

int GetDlgCtrlID(const QWidget* control) {
  const QByteArray name = control->objectName().toLatin1();
  int id = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), id);
  // The whole name has to parse as a number that fits an int: "12a", an ordinary object name and
  // an empty name give 0.
  return error == std::errc() && end == name.data() + name.size() ? id : 0;
}

QWidget* GetDlgItem(const QWidget* window, int id) {
  return window->findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

void SetWindowText(QWidget* target, std::u16string_view text) {
  // TextHolder takes and returns const so that both text functions can share it; the caller's
  // target is not const, so the cast only takes back what the lookup added.
  auto* window = const_cast<QWidget*>(TextHolder(target));
  const QString value = ToQString(text);
  if (auto* button = qobject_cast<QAbstractButton*>(window)) {
    button->setText(value);
  } else if (auto* label = qobject_cast<QLabel*>(window)) {
    label->setText(value);
  } else if (auto* edit = qobject_cast<QLineEdit*>(window)) {
    edit->setText(value);
  } else if (auto* text_edit = qobject_cast<QPlainTextEdit*>(window)) {
    text_edit->setPlainText(value);
  } else if (auto* combo = qobject_cast<QComboBox*>(window); combo && combo->isEditable()) {
    combo->setEditText(value);
  } else {
    window->setWindowTitle(value);
  }
}

std::u16string GetWindowText(const QWidget* target) {
  const QWidget* window = TextHolder(target);
  if (auto* button = qobject_cast<const QAbstractButton*>(window)) return FromQString(button->text());
  if (auto* label = qobject_cast<const QLabel*>(window)) return FromQString(label->text());
  if (auto* edit = qobject_cast<const QLineEdit*>(window)) return FromQString(edit->text());
  if (auto* text_edit = qobject_cast<const QPlainTextEdit*>(window)) return FromQString(text_edit->toPlainText());
  if (auto* combo = qobject_cast<const QComboBox*>(window)) return FromQString(combo->currentText());
  return FromQString(window->windowTitle());
}

void SetGroupStart(QWidget* control, bool start) { control->setProperty(kGroupStartProperty, start); }

bool IsGroupStart(const QWidget* control) { return control->property(kGroupStartProperty).toBool(); }

void SetToolTipsFromTable(QWidget* window, const std::map<int, std::u16string>& table) {
  for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const auto tip = table.find(GetDlgCtrlID(child));
    // Children without an id look up 0, so a table key of 0 would match them as well. A child that
    // the table does not hold keeps the tip it had.
    if (tip != table.end()) child->setToolTip(ToQString(tip->second));
  }
}

void SetWindowRgn(QWidget* window, const QRegion& region) {
  if (region.isEmpty()) {
    window->clearMask();
  } else {
    window->setMask(region);
  }
}

void FlashWindow(QWidget* window) { QApplication::alert(window); }

// Qt keeps override cursors on a stack, so each call needs one EndWaitCursor, or the wait cursor
// stays.
void BeginWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }

void EndWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
