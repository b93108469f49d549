/*
 * Turns a template into a dialog with child controls and routes its events through a few virtual
 * handlers. Button clicks, menu items and cancelling arrive in OnCommand, while timers pass
 * through OnMessage to OnTimer. Create needs to run before controls are looked up by id, and the
 * order in which it makes them is the order in which focus moves. Timers are kept in a map by id,
 * and an optional menu bar takes a strip off the top of the client area.
 */
#include "platform/ui/Dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <algorithm>
#include <vector>

#include "platform/ui/CheckBox.h"

Dialog::Dialog(QWidget* parent) : QDialog(parent) {}

void Dialog::Create(const DialogTemplate& dialog) {
  // A QDialog is a window of its own even with a parent; Qt::Widget lets it sit inside the parent
  // as a page.
  if (dialog.style & WS_CHILD) setWindowFlags(Qt::Widget);
  setFont(DialogFont(dialog));
  // Measured after the font is set, because all the pixel sizes below are derived from these
  // units.
  base_units_ = GetDialogBaseUnits(font());
  resize(DialogUnitsToPixels(QRect(0, 0, dialog.cx, dialog.cy), base_units_).size());
  SetWindowText(this, dialog.title);
  for (const ControlTemplate& control : dialog.controls) {
    QWidget* widget = control.make(this);
    SetControlId(widget, control.id);
    QRect geometry = DialogUnitsToPixels(QRect(control.x, control.y, control.cx, control.cy), base_units_);
    // A combo box's height in the template is that of its dropped list; the control is as high
    // as its selection field.
    if (qobject_cast<QComboBox*>(widget)) geometry.setHeight(widget->sizeHint().height());
    widget->setGeometry(geometry);
    SetWindowText(widget, control.text);
    SetGroupStart(widget, (control.style & WS_GROUP) != 0);
    widget->setEnabled((control.style & WS_DISABLED) == 0);
    if ((control.style & WS_TABSTOP) == 0)
      widget->setFocusPolicy(static_cast<Qt::FocusPolicy>(widget->focusPolicy() & ~Qt::TabFocus));
    if (auto* check = qobject_cast<CheckBox*>(widget)) check->SetLeftText((control.style & BS_LEFTTEXT) != 0);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      // Copied so that the lambda holds the id itself and not a reference into the template.
      const int id = control.id;
      connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    }
  }
}

int Dialog::DoModal() { return exec(); }

void Dialog::EndDialog(int result) { done(result); }

UINT_PTR Dialog::SetTimer(UINT_PTR id, UINT elapse) {
  // For a new id the map inserts a null pointer, which is filled below. A known id keeps its timer
  // and connection, so setting it again does not make it fire twice.
  QTimer*& timer = timers_[id];
  if (timer == nullptr) {
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this, id] { OnMessage(WM_TIMER, id, 0); });
  }
  timer->start(static_cast<int>(elapse));
  return id;
}

BOOL Dialog::KillTimer(UINT_PTR id) {
  const auto timer = timers_.find(id);
  if (timer == timers_.end()) return FALSE;
  timer->second->stop();
  // Deletion waits for the event loop, because KillTimer may be called from this timer's own
  // timeout. Erasing the entry lets a later SetTimer create a new one.
  timer->second->deleteLater();
  timers_.erase(timer);
  return TRUE;
}

bool Dialog::OnMessage(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_TIMER:
      OnTimer(wParam);
      return true;
    case WM_FOCUS_NEXT_TAB_STOP:
      FocusNextTabStop();
      return true;
    case WM_FOCUS_PREVIOUS_TAB_STOP:
      FocusPreviousTabStop();
      return true;
    default:
      return false;
  }
}

void Dialog::FocusNextTabStop() { MoveFocus(1); }

void Dialog::FocusPreviousTabStop() { MoveFocus(-1); }

void Dialog::MoveFocus(int step) {
  // The controls of the template (they have ids) in creation order, pages' controls in place.
  std::vector<QWidget*> stops;
  for (QWidget* child : findChildren<QWidget*>()) {
    if (GetDlgCtrlID(child) != 0 && (child->focusPolicy() & Qt::TabFocus) && child->isVisible() && child->isEnabled()) {
      stops.push_back(child);
    }
  }
  if (stops.empty()) return;
  const QWidget* focus = QApplication::focusWidget();
  int current = -1;
  for (int i = 0; i < static_cast<int>(stops.size()); ++i) {
    // Focus may be in a child of a stop, such as the edit field inside a combo box, and then that
    // stop counts as current.
    if (focus != nullptr && (stops[i] == focus || stops[i]->isAncestorOf(focus))) current = i;
  }
  const int count = static_cast<int>(stops.size());
  // Adding count keeps the remainder from going negative: with 3 stops, stepping back from 0 gives
  // (0 - 1 + 3) % 3 = 2. With no current stop, forward starts at the first and backward at the
  // last.
  const int next = current < 0 ? (step > 0 ? 0 : count - 1) : (current + step + count) % count;
  stops[next]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void Dialog::OnCommand(int id) {
  if (id == IDOK || id == IDCANCEL) EndDialog(id);
}

void Dialog::OnTimer(UINT_PTR) {}

// Goes through OnCommand, so a dialog that overrides it handles Escape like its Cancel button and
// can stay open.
void Dialog::reject() { OnCommand(IDCANCEL); }

void Dialog::SetMenu(const MenuTemplate& menu) {
  menu_ = CreateMenuBar(this, menu);
  QWidget* bar = menu_->Widget();
  bar->setGeometry(0, 0, width(), bar->sizeHint().height());
  bar->show();
}

QRect Dialog::ClientRect() const {
  const int strip = menu_ != nullptr ? menu_->Widget()->height() : 0;
  // At height 300 with a 20-pixel bar the client area starts at y = 20 and is 280 high. A window
  // shorter than its bar gets height 0.
  return QRect(0, strip, width(), std::max(0, height() - strip));
}

void Dialog::OnMeasureItem(int, MEASUREITEMSTRUCT&) {}

void Dialog::OnDrawItem(int, DRAWITEMSTRUCT&) {}

void Dialog::OnNcPaint(QPainter&) {}

void Dialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (menu_ != nullptr) {
    QWidget* bar = menu_->Widget();
    bar->setGeometry(0, 0, width(), bar->sizeHint().height());
  }
}

void Dialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // WM_NCACTIVATE: the frame strip is painted again.
  if (event->type() == QEvent::ActivationChange && menu_ != nullptr) menu_->Widget()->update();
}

// The search starts at the parent, so passing a dialog finds the one around it. A control on a
// page gets the page, which is itself a Dialog, not the outer window.
Dialog* ParentDialog(const QWidget* control) {
  for (QWidget* parent = control->parentWidget(); parent != nullptr; parent = parent->parentWidget()) {
    if (auto* dialog = qobject_cast<Dialog*>(parent)) return dialog;
  }
  return nullptr;
}
