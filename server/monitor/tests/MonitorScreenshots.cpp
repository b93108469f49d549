// The monitor's windows under Xvfb with a tray host (trayer, started and ended here by its pid):
// the tray icon and its tip, the tray and services menus, the main dialog with two services and
// its log, the remote-machine dialog; then trayer is ended and started again and the icon must
// come back into it. Fails when a picture cannot be taken or the icon is missing from the tray.
// Usage: monitor_shots <folder for the pictures>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "ConnectDialog.h"
#include "FakeServiceManager.h"
#include "MainDialog.h"
#include "Monitor.h"
#include "ScopedEnvFolder.h"
#include "WindowPictures.h"

extern char** environ;

namespace {

using State = ServiceManager::State;

pid_t StartTrayer()
{
    const char* argv[] = {"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                          "--height", "24", "--transparent", "false", "--tint", "0xd8d8d8", nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "trayer", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return 0;
    return pid;
}

void StopTrayer(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

QImage ScreenArea(const QRect& area)
{
    QTest::qWait(300);
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// The strip at the top of the screen where trayer docks, with room below for a tip or a menu.
QRect TrayArea(int below) { return QRect(1280 - 520, 0, 520, 24 + below); }

// Pixels of the running icon's lamp in the tray strip.
int LampPixels(const QImage& picture)
{
    int count = 0;
    for (int y = 0; y < std::min(24, picture.height()); ++y)
        for (int x = 0; x < picture.width(); ++x) count += picture.pixel(x, y) == qRgb(40, 200, 60) ? 1 : 0;
    return count;
}

bool Save(WindowPictures& shots, const QImage& picture, const char* name)
{
    if (picture.isNull() || !picture.save(shots.folder.filePath(QString(name) + ".png"))) {
        std::fprintf(stderr, "monitor_shots: no picture %s\n", name);
        ++shots.failures;
        return false;
    }
    return true;
}

bool WaitFor(const std::function<bool()>& condition, int milliseconds)
{
    for (int waited = 0; !condition(); waited += 50) {
        if (waited >= milliseconds) return false;
        QTest::qWait(50);
    }
    return true;
}

// A window with an icon that shows nothing, which counts the "TaskbarCreated" messages it is posted.
class TaskbarWatch : public TemplateDialog {
public:
    TaskbarWatch()
    {
        QImage clear(16, 16, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        ChangeTrayIcon(TrayChange::kAdd, {this, 1, WM_APP + 2, clear, ""});
    }
    bool OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override
    {
        if (message == TaskbarCreatedMessage()) ++created;
        return TemplateDialog::OnMessage(message, wParam, lParam);
    }
    int created = 0;
};

void Fail(WindowPictures& shots, const char* what)
{
    std::fprintf(stderr, "monitor_shots: %s\n", what);
    ++shots.failures;
}

} // namespace

int main(int argc, char** argv)
{
    WindowPictures shots;
    return RunWindowPictures(argc, argv, shots, [&] {
        NW::test::ScopedEnvFolder runtime("XDG_RUNTIME_DIR");
        chmod(runtime.Folder().c_str(), 0700);
        pid_t trayer = StartTrayer();
        if (trayer == 0 || !WaitFor(IsTrayAvailable, 10000)) return Fail(shots, "trayer did not start");

        MonitorTest::FakeServiceManager manager;
        manager.Add("", "QRZ.service", "/opt/mervik/QRZMaster", "Mervik Media Server(QRZ)", State::kRunning);
        manager.Add("", "QRZAS.service", "/opt/mervik/QRZAS", "Mervik Media Access Service(QRZAS)");
        Monitor monitor(manager);
        monitor.Control().SetPolling(1, 2000);
        if (monitor.CreateMonitorWindow() != 0) return Fail(shots, "no monitor window");
        QSystemTrayIcon* icon = monitor.Window()->findChild<QSystemTrayIcon*>();
        if (icon == nullptr || !WaitFor([&] { return LampPixels(ScreenArea(TrayArea(0))) > 0; }, 10000))
            Fail(shots, "the icon is not in the tray");

        // The tip under the pointer resting on the icon.
        const QPoint centre = icon->geometry().center();
        std::system(("xdotool mousemove " + std::to_string(centre.x()) + " " + std::to_string(centre.y())).c_str());
        QTest::qWait(1500);
        Save(shots, ScreenArea(TrayArea(60)), "tray-icon-tip");
        std::system("xdotool mousemove 200 600");

        std::unique_ptr<QMenu> tray = monitor.BuildTrayMenu();
        tray->popup(icon->geometry().bottomLeft() - QPoint(200, 0));
        Save(shots, ScreenArea(TrayArea(120)), "tray-menu");
        tray->close();

        std::unique_ptr<QMenu> services = monitor.BuildServicesMenu();
        services->popup(icon->geometry().bottomLeft() - QPoint(420, 0));
        QTest::qWait(200);
        services->setActiveAction(services->actions()[0]);
        QTest::keyClick(services.get(), Qt::Key_Right);
        Save(shots, ScreenArea(TrayArea(120)), "services-menu");
        services->close();

        QTimer::singleShot(0, [&] {
            MainDialog& dialog = *monitor.Dialog();
            dialog.Services()->setCurrentRow(1);
            qobject_cast<QPushButton*>(GetDlgItem(&dialog, MainDialog::kStart))->click();
            // The two-second check shows the started service in the list.
            monitor.MonitorWndProc(WM_TIMER, Monitor::kStateTimer, 0);
            QTest::qWait(100);
            shots.Take(dialog, "main-dialog");
            QTimer::singleShot(0, [&] {
                if (auto* connect = qobject_cast<ConnectDialog*>(QApplication::activeModalWidget())) {
                    QTest::keyClicks(GetDlgItem(connect, ConnectDialog::kName), "srv1");
                    shots.Take(*connect, "connect-dialog");
                    connect->EndDialog(IDCANCEL);
                } else {
                    Fail(shots, "no remote-machine dialog");
                }
            });
            qobject_cast<QPushButton*>(GetDlgItem(&dialog, MainDialog::kConnect))->click();
            dialog.EndDialog(IDOK);
        });
        monitor.OpenMainDialog();

        // A tray host that ends and comes back gets the icon again, and the windows hear of it.
        TaskbarWatch watch;
        StopTrayer(trayer);
        if (!WaitFor([] { return !IsTrayAvailable(); }, 10000)) Fail(shots, "trayer did not end");
        // Longer than the tray area's look at the display.
        QTest::qWait(1500);
        Save(shots, ScreenArea(TrayArea(0)), "tray-gone");
        trayer = StartTrayer();
        if (trayer == 0 || !WaitFor([&] { return LampPixels(ScreenArea(TrayArea(0))) > 0; }, 10000))
            Fail(shots, "the icon did not come back into the restarted tray");
        Save(shots, ScreenArea(TrayArea(0)), "tray-restarted");
        if (!WaitFor([&] { return watch.created == 1; }, 3000)) Fail(shots, "no TaskbarCreated after the tray came back");
        StopTrayer(trayer);
    });
}
