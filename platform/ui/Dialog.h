#pragma once
// A dialog of the window code: built from a template, run modally or modeless (or as a page,
// WS_CHILD, inside another window), with posted messages, window timers by id and the focus
// protocol of the owner-drawn buttons.
#include <QDialog>
#include <QTimer>
#include <map>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

class Dialog : public QDialog {
  Q_OBJECT

 public:
  explicit Dialog(QWidget* parent = nullptr);

  // Sets the font, the size in pixels, the title and creates the controls with their ids,
  // texts and styles. A click on a button control becomes OnCommand with its id.
  void Create(const DialogTemplate& dialog);
  DialogBaseUnits BaseUnits() const { return base_units_; }

  // Runs the dialog modally; the result is the id given to EndDialog.
  int DoModal();
  void EndDialog(int result);

  QWidget* GetDlgItem(int id) const { return ::GetDlgItem(this, id); }

  // WM_TIMER with the id arrives every elapse milliseconds until KillTimer; setting an id
  // again restarts it with the new period. A timer killed in its own handler fires once.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse);
  BOOL KillTimer(UINT_PTR id);

  // Posted messages (PostMessage) and timers. The base handles WM_TIMER (OnTimer) and the two
  // focus messages; a dialog handles its own and passes the rest on. True when handled.
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // The focus moves to the tab stop after (before) the control that has it, wrapping; the tab
  // stops of pages inside this window count as its own.
  void FocusNextTabStop();
  void FocusPreviousTabStop();

  // The window's menu bar, along its top above the client area; null without one.
  void SetMenu(const MenuTemplate& menu);
  Menu* GetMenu() const { return menu_.get(); }
  // The client area: the window below its menu bar.
  QRect ClientRect() const;
  // WM_COMMAND of a menu item.
  void MenuCommand(int id) { OnCommand(id); }

  // WM_MEASUREITEM and WM_DRAWITEM of owner-drawn items (a menu's have id 0). The base keeps the
  // preset size and draws nothing.
  virtual void OnMeasureItem(int id, MEASUREITEMSTRUCT& item);
  virtual void OnDrawItem(int id, DRAWITEMSTRUCT& item);
  // After the frame strip (the menu bar) is painted, and again when the window's activation
  // changes; the painter is in window coordinates.
  virtual void OnNcPaint(QPainter& window);

 protected:
  // IDOK and IDCANCEL end the dialog with that id.
  virtual void OnCommand(int id);
  virtual void OnTimer(UINT_PTR id);

  // Escape and the close box.
  void reject() override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void MoveFocus(int step);

  DialogBaseUnits base_units_{};
  std::map<UINT_PTR, QTimer*> timers_;
  std::unique_ptr<Menu> menu_;
};

// The dialog a control sits in (its nearest Dialog ancestor), or null.
Dialog* ParentDialog(const QWidget* control);
