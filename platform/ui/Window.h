#pragma once
// Windows as the window code sees them: a control's id is its object name (so code and tests find
// a control by its id), texts are UTF-16, and a few window services keep their Windows names.
#include <QRegion>
#include <QWidget>
#include <map>
#include <string>
#include <string_view>

#include "platform/win32/Types.h"

constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
// Posted by the owner-drawn buttons to their dialog; wParam is the button's id.
constexpr UINT WM_FOCUS_NEXT_TAB_STOP = WM_USER + 1000;
constexpr UINT WM_FOCUS_PREVIOUS_TAB_STOP = WM_USER + 1001;

// Answers of modal runs and message boxes.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

void SetControlId(QWidget* control, int id);
// 0 for a widget without an id.
int GetDlgCtrlID(const QWidget* control);
// A direct child of the window with that id, or null.
QWidget* GetDlgItem(const QWidget* window, int id);

// The caption of a button, static or dialog, the text of an edit or combo box's edit field.
void SetWindowText(QWidget* window, std::u16string_view text);
std::u16string GetWindowText(const QWidget* window);

// WS_GROUP: the control starts a group of radio buttons that runs to the next group start.
void SetGroupStart(QWidget* control, bool start);
bool IsGroupStart(const QWidget* control);

// Gives every child control whose id the table holds the table's text as its tool tip.
void SetToolTipsFromTable(QWidget* window, const std::map<int, std::u16string>& table);

// The window's shape; an empty region gives the whole rectangle back.
void SetWindowRgn(QWidget* window, const QRegion& region);
// The taskbar alert of a window that is not active.
void FlashWindow(QWidget* window);
// The hour-glass over the whole application while the caller works; calls nest.
void BeginWaitCursor();
void EndWaitCursor();
// The wait cursor for the life of the object.
class WaitCursor {
 public:
  WaitCursor() { BeginWaitCursor(); }
  ~WaitCursor() { EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};
