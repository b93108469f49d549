/*
 * Keeps one registry of tray icons, keyed by window and id, behind a few free functions. Changes
 * go through ChangeTrayIcon to the registry, which holds both the Qt icon and a copy of the data
 * it shows. Clicks are translated into mouse messages and posted to the owning window. A timer
 * polls for a tray host and, when one appears, shows the icons again and tells their windows.
 */
#include "TrayIcons.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <map>
#include <utility>

#include "NWMP/NWWindowMessage.h"
#include "TemplateDialog.h"

namespace {

constexpr int kTipLength = 63;
// How often the display is asked whether a tray host runs.
constexpr int kTrayWatchMs = 1000;

struct ShownIcon {
    TrayIcon data;
    QSystemTrayIcon* icon = nullptr; // a child of the window
};

// Every icon of the process, by window and id, and the watch for a tray host that appears.
class TrayRegistry : public QObject {
public:
    TrayRegistry() : QObject(QCoreApplication::instance())
    {
        // Taken before the first poll, so that a host already running does not count as one that
        // has just appeared.
        m_available = QSystemTrayIcon::isSystemTrayAvailable();
        connect(&m_watch, &QTimer::timeout, this, &TrayRegistry::Watch);
        m_watch.start(kTrayWatchMs);
    }

    static TrayRegistry& Instance()
    {
        // The application object owns the registry and deletes it; the QPointer then turns null,
        // and the next call makes a new one instead of using a dangling pointer.
        static QPointer<TrayRegistry> registry;
        if (registry.isNull()) registry = new TrayRegistry;
        return *registry;
    }

    bool Add(const TrayIcon& data)
    {
        const Key key{data.window, data.id};
        ShownIcon& shown = m_icons[key];
        // Adding a window and id that are already there only updates the icon, without a second
        // set of connections.
        if (shown.icon == nullptr) {
            shown.icon = new QSystemTrayIcon(data.window);
            QPointer<TemplateDialog> window = data.window;
            connect(shown.icon, &QSystemTrayIcon::activated, this,
                    [this, window, id = data.id](QSystemTrayIcon::ActivationReason why) {
                        Activated(window, id, why);
                    });
            // The icon itself dies as the window's child; this drops the entry, which would
            // otherwise keep dangling pointers to both. After a Delete the erase finds nothing and
            // does no harm.
            connect(data.window, &QObject::destroyed, this, [this, key] { m_icons.erase(key); });
        }
        Set(shown, data);
        shown.icon->show();
        return true;
    }

    bool Modify(const TrayIcon& data)
    {
        const auto found = m_icons.find({data.window, data.id});
        if (found == m_icons.end()) return false;
        Set(found->second, data);
        return true;
    }

    bool Delete(const TrayIcon& data)
    {
        const auto found = m_icons.find({data.window, data.id});
        if (found == m_icons.end()) return false;
        delete found->second.icon;
        m_icons.erase(found);
        return true;
    }

    // Walks the map, because the window comes as a const QWidget and cannot serve as the key.
    const ShownIcon* Find(const QWidget* window, uint32_t id) const
    {
        for (const auto& [key, shown] : m_icons)
            if (key.first == window && key.second == id) return &shown;
        return nullptr;
    }

private:
    using Key = std::pair<TemplateDialog*, uint32_t>;

    static void Set(ShownIcon& shown, const TrayIcon& data)
    {
        shown.data = data;
        // The stored tip is cut as well, so FindTrayIcon reports what is shown: of a tip of 70
        // characters, the first 63.
        const QString tip = QString::fromStdString(data.tip).left(kTipLength);
        shown.data.tip = tip.toStdString();
        shown.icon->setIcon(QIcon(QPixmap::fromImage(data.icon)));
        shown.icon->setToolTip(tip);
    }

    void Activated(const QPointer<TemplateDialog>& window, uint32_t id, QSystemTrayIcon::ActivationReason why)
    {
        // If the window is gone, its QPointer is null and matches no entry, as icons without a
        // window are refused on adding. Past the check below, window can therefore be used.
        const ShownIcon* shown = Find(window, id);
        if (shown == nullptr) return;
        uint32_t mouse = 0;
        switch (why) {
        case QSystemTrayIcon::Trigger: mouse = WM_LBUTTONUP; break;
        case QSystemTrayIcon::DoubleClick: mouse = WM_LBUTTONDBLCLK; break;
        case QSystemTrayIcon::Context: mouse = WM_RBUTTONUP; break;
        // Other activations, such as a middle click, are not passed on.
        default: return;
        }
        window->PostMessage(shown->data.callbackMessage, id, mouse);
    }

    // A tray host that appears gets the icons again, and their windows hear of it.
    void Watch()
    {
        const bool available = QSystemTrayIcon::isSystemTrayAvailable();
        // Only the change from absent to present counts: polls giving false, true, true act once,
        // on the second.
        const bool appeared = available && !m_available;
        m_available = available;
        if (!appeared) return;
        for (auto& [key, shown] : m_icons) {
            // Hiding first makes the show take effect, since an icon already marked visible would
            // not be registered again with the new host.
            shown.icon->hide();
            shown.icon->show();
            // Posted, not called, so a window that adds or deletes icons in response cannot
            // disturb this loop. A window with two icons gets the message twice.
            key.first->PostMessage(TaskbarCreatedMessage(), 0, 0);
        }
    }

    std::map<Key, ShownIcon> m_icons;
    QTimer m_watch;
    bool m_available = false;
};

} // namespace

bool ChangeTrayIcon(TrayChange change, const TrayIcon& icon)
{
    if (icon.window == nullptr) return false;
    TrayRegistry& registry = TrayRegistry::Instance();
    switch (change) {
    case TrayChange::kAdd: return registry.Add(icon);
    case TrayChange::kModify: return registry.Modify(icon);
    case TrayChange::kDelete: return registry.Delete(icon);
    }
    return false;
}

bool FindTrayIcon(const QWidget* window, uint32_t id, TrayIcon& shown)
{
    const ShownIcon* found = TrayRegistry::Instance().Find(window, id);
    if (found == nullptr) return false;
    shown = found->data;
    return true;
}

bool IsTrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

uint32_t TaskbarCreatedMessage()
{
    // Registered on the first call and remembered for the rest of the process.
    static const uint32_t number = NW::nw_register_window_message("TaskbarCreated");
    return number;
}
