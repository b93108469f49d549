/*
 * Keeps the process's tray icons in one registry, keyed by window and id, and turns the shell's
 * add, modify and delete into work on QSystemTrayIcon objects. A mouse action on an icon looks its
 * entry up again and posts the callback message to the window, while a timer polls for a tray
 * host. The registry is created on first use as a child of the application object, which must
 * exist by then.
 */
#include "platform/ui/TrayArea.h"

#include <QApplication>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <map>
#include <utility>

#include "platform/ui/QtText.h"
#include "platform/ui/UiThread.h"

namespace {

constexpr int kTipLength = 63;
// How often the display is asked whether a tray host runs.
constexpr int kTrayWatchMs = 1000;

struct ShownIcon {
  NOTIFYICONDATA data;
  QSystemTrayIcon* icon = nullptr;  // a child of the window
};

// Every icon of the process, by window and id, and the watch for a tray host that appears.
class TrayRegistry : public QObject {
 public:
  TrayRegistry() : QObject(QCoreApplication::instance()) {
    // The starting state is recorded so that the first poll doesn't take a host that was already
    // running for a new one.
    available_ = QSystemTrayIcon::isSystemTrayAvailable();
    connect(&watch_, &QTimer::timeout, this, &TrayRegistry::Watch);
    watch_.start(kTrayWatchMs);
  }

  static TrayRegistry& Instance() {
    // The registry dies with the application object; the pointer then reads null, and the next use
    // makes a new one.
    static QPointer<TrayRegistry> registry;
    if (registry.isNull()) registry = new TrayRegistry;
    return *registry;
  }

  BOOL Add(const NOTIFYICONDATA& data) {
    ShownIcon& shown = icons_[{data.hWnd, data.uID}];
    // Adding the same window and id again only updates the icon, without connecting its signals a
    // second time.
    if (shown.icon == nullptr) {
      shown.icon = new QSystemTrayIcon(data.hWnd);
      QPointer<QWidget> window = data.hWnd;
      const UINT id = data.uID;
      connect(shown.icon, &QSystemTrayIcon::activated, this, [this, window, id](QSystemTrayIcon::ActivationReason why) {
        Activated(window, id, why);
      });
      // The icon is a child of the window and is deleted with it, so only the entry has to be
      // erased here.
      connect(data.hWnd, &QObject::destroyed, this, [this, key = std::pair{data.hWnd, data.uID}] { icons_.erase(key); });
    }
    Set(shown, data);
    shown.icon->show();
    return TRUE;
  }

  // Replaces the whole entry, including the callback message, so the caller must fill in every
  // field and not just the changed one.
  BOOL Modify(const NOTIFYICONDATA& data) {
    auto found = icons_.find({data.hWnd, data.uID});
    if (found == icons_.end()) return FALSE;
    Set(found->second, data);
    return TRUE;
  }

  BOOL Delete(const NOTIFYICONDATA& data) {
    auto found = icons_.find({data.hWnd, data.uID});
    if (found == icons_.end()) return FALSE;
    delete found->second.icon;
    icons_.erase(found);
    return TRUE;
  }

  const ShownIcon* Find(const QWidget* window, UINT id) const {
    auto found = icons_.find({const_cast<QWidget*>(window), id});
    return found == icons_.end() ? nullptr : &found->second;
  }

 private:
  static void Set(ShownIcon& shown, const NOTIFYICONDATA& data) {
    shown.data = data;
    // The cut text is what is stored, so GetNotifyIcon returns at most 63 UTF-16 units of a longer
    // tip.
    shown.data.szTip = data.szTip.substr(0, kTipLength);
    shown.icon->setIcon(QIcon(QPixmap::fromImage(data.hIcon)));
    shown.icon->setToolTip(ToQString(shown.data.szTip));
  }

  void Activated(const QPointer<QWidget>& window, UINT id, QSystemTrayIcon::ActivationReason why) {
    // The entry is read at the time of the click, so a callback message changed by NIM_MODIFY
    // takes effect.
    const ShownIcon* shown = Find(window, id);
    if (shown == nullptr) return;
    UINT mouse = 0;
    switch (why) {
      case QSystemTrayIcon::Trigger: mouse = WM_LBUTTONUP; break;
      case QSystemTrayIcon::DoubleClick: mouse = WM_LBUTTONDBLCLK; break;
      case QSystemTrayIcon::Context: mouse = WM_RBUTTONUP; break;
      default: return;
    }
    PostMessage(window, shown->data.uCallbackMessage, id, mouse);
  }

  // A tray host that appears gets the icons again, and their windows hear of it.
  void Watch() {
    const bool available = QSystemTrayIcon::isSystemTrayAvailable();
    // Only the step from absent to present counts: polls of false, true, true show the icons again
    // once.
    const bool appeared = available && !available_;
    available_ = available;
    if (!appeared) return;
    const UINT created = RegisterWindowMessageW(u"TaskbarCreated");
    for (auto& [key, shown] : icons_) {
      // show does nothing on an icon that already counts as visible, so it is hidden first.
      shown.icon->hide();
      shown.icon->show();
      PostMessage(key.first, created, 0, 0);
    }
  }

  std::map<std::pair<QWidget*, UINT>, ShownIcon> icons_;
  QTimer watch_;
  bool available_ = false;
};

}  // namespace

BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA& data) {
  if (data.hWnd == nullptr) return FALSE;
  TrayRegistry& registry = TrayRegistry::Instance();
  switch (message) {
    case NIM_ADD: return registry.Add(data);
    case NIM_MODIFY: return registry.Modify(data);
    case NIM_DELETE: return registry.Delete(data);
    default: return FALSE;
  }
}

bool GetNotifyIcon(const QWidget* window, UINT id, NOTIFYICONDATA& shown) {
  const ShownIcon* found = TrayRegistry::Instance().Find(window, id);
  if (found == nullptr) return false;
  shown = found->data;
  return true;
}

bool IsTrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

UINT RegisterWindowMessageW(std::u16string_view name) {
  static std::map<QString, UINT> registered;
  const QString key = ToQString(name).toLower();
  auto found = registered.find(key);
  if (found != registered.end()) return found->second;
  // Names are never removed, so the size is always an unused offset: the first name gets 0xC000,
  // the second 0xC001.
  const UINT number = 0xC000 + static_cast<UINT>(registered.size());
  registered.emplace(key, number);
  return number;
}
