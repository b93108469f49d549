#pragma once
// The notification area (Shell_NotifyIcon): the icons of a window, each with its id, picture and
// tip; the mouse reaches the window as the icon's callback message, posted with the id as
// wParam and the mouse message as lParam. When a tray host appears on the display (again, after
// a restart) every icon is shown there once more and its window is posted the registered
// message "TaskbarCreated", as the shell does. Where no tray host runs (the offscreen platform)
// the icons are still kept, so that one can ask what they would show.
#include <QImage>
#include <string>
#include <string_view>

#include "platform/ui/Window.h"

constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_APP = 0x8000;

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;

struct NOTIFYICONDATA {
  QWidget* hWnd = nullptr;  // a Dialog, which gets the callback messages
  UINT uID = 0;
  UINT uCallbackMessage = 0;
  QImage hIcon;
  std::u16string szTip;  // the first 63 characters are shown
};

BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA& data);

// What the window's icon of that id shows; false when it has none.
bool GetNotifyIcon(const QWidget* window, UINT id, NOTIFYICONDATA& shown);

// Whether a tray host runs on the display.
bool IsTrayAvailable();

// The number of a registered message of this process: the same number for the same name
// (ignoring case), in the range 0xC000 to 0xFFFF.
UINT RegisterWindowMessageW(std::u16string_view name);
