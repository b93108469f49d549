#pragma once
// The monitor's icons in the notification area, each of a window and an id, with its picture and
// tip. A mouse click reaches the window as the icon's callback message, posted with the id as
// wParam and the mouse message as lParam. When a tray host appears on the display (again, after a
// restart) every icon is shown there once more and its window is posted the registered message
// "TaskbarCreated". Where no tray host runs (the offscreen platform) the icons are still kept, so
// that one can ask what they would show.
#include <QImage>
#include <cstdint>
#include <string>

class TemplateDialog;
class QWidget;

struct TrayIcon {
    TemplateDialog* window = nullptr;
    uint32_t id = 0;
    uint32_t callbackMessage = 0;
    QImage icon;
    std::string tip; // UTF-8; the first 63 characters are shown
};

enum class TrayChange { kAdd, kModify, kDelete };

// False for an icon that is not there to modify or delete, or one without a window.
bool ChangeTrayIcon(TrayChange change, const TrayIcon& icon);

// What the window's icon of that id shows; false when it has none.
bool FindTrayIcon(const QWidget* window, uint32_t id, TrayIcon& shown);

// Whether a tray host runs on the display.
bool IsTrayAvailable();

// The number of "TaskbarCreated" (the same in every process).
uint32_t TaskbarCreatedMessage();
