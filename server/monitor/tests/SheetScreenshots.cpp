// Shows both sheets on copies of the shipped files in real windows, tab after tab, then the
// restart prompt and the box of a failed save, and saves what the X screen shows of each.
// Fails when a picture cannot be taken or a tab shows what the one before showed.
// Usage: monitor_sheet_shots <folder for the pictures>
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTabBar>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "FakeServiceManager.h"
#include "QRZASConfigModel.h"
#include "QRZConfigModel.h"
#include "QRZSheets.h"
#include "ServiceControl.h"

namespace {

namespace fs = std::filesystem;

QImage ScreenOf(QWidget* window)
{
    // Time for the X server to show what the window drew.
    QEventLoop wait;
    QTimer::singleShot(200, &wait, &QEventLoop::quit);
    wait.exec();
    return window->screen()->grabWindow(0, window->x(), window->y(), window->width(), window->height()).toImage();
}

bool Save(const QImage& picture, const std::string& file)
{
    if (picture.isNull() || !picture.save(QString::fromStdString(file))) {
        std::fprintf(stderr, "monitor_sheet_shots: no picture for %s\n", file.c_str());
        return false;
    }
    std::printf("%s\n", file.c_str());
    return true;
}

// Every tab of the sheet, one picture each.
bool ShootTabs(ConfigSheet& sheet, const std::string& folder, const char* name)
{
    bool ok = true;
    QTabBar* tabs = sheet.Window()->findChild<QTabBar*>("Tab");
    QImage previous;
    for (int i = 0; tabs != nullptr && i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        const QImage picture = ScreenOf(sheet.Window());
        if (picture == previous) {
            std::fprintf(stderr, "monitor_sheet_shots: tab %d of %s shows the tab before\n", i, name);
            ok = false;
        }
        ok = Save(picture, folder + "/" + name + "-tab" + std::to_string(i + 1) + ".png") && ok;
        previous = picture;
    }
    return ok && tabs != nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) return 2;
    const std::string out = argv[1];
    fs::create_directories(out);
    const fs::path work = fs::temp_directory_path() / ("monitor_sheet_shots." + std::to_string(getpid()));
    fs::create_directories(work / "Config");
    fs::create_directories(work / "媒体库");
    fs::copy_file(QRZ_SHIPPED, work / QRZConfigModel::kFileName, fs::copy_options::overwrite_existing);
    fs::copy_file(QRZAS_SHIPPED, work / QRZASConfigModel::kFileName, fs::copy_options::overwrite_existing);
    {
        QRZConfigModel model;
        model.Load(work / QRZConfigModel::kFileName);
        model.ReadValues();
        model.Folders().values[1] = (work / "媒体库").string();
        model.WriteValues();
        model.Save();
    }

    MonitorTest::FakeServiceManager manager;
    manager.Add("", "QRZ.service", (work / "QRZMaster").string(), "Server", ServiceManager::State::kRunning);
    ServiceControl control(manager, {[](const std::string&) {}, [](const std::string&, const std::string&) {}});
    control.SetPolling(1, 1000);

    bool ok = true;
    QRZSheet qrz(QRZConfigModel::Instance());
    qrz.SetServiceControl(&control);
    qrz.Configure(work / QRZConfigModel::kFileName);
    ok = ShootTabs(qrz, out, "qrz") && ok;
    QRZASSheet qrzas(QRZASConfigModel::Instance());
    qrzas.Configure(work / QRZASConfigModel::kFileName);
    ok = ShootTabs(qrzas, out, "qrzas") && ok;
    qrzas.Window()->hide();

    // The restart prompt after OK, and the box of a save that cannot write the file.
    const auto shootModal = [&](const char* file, int button) {
        QTimer::singleShot(300, [&, file, button] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) {
                ok = false;
                return;
            }
            ok = Save(ScreenOf(modal), out + "/" + file) && ok;
            if (auto* box = qobject_cast<QMessageBox*>(modal)) box->done(IDOK);
            else if (auto* answer = qobject_cast<QAbstractButton*>(GetDlgItem(modal, button))) answer->click();
        });
    };
    shootModal("restart-prompt.png", ConfigSheet::kCancel);
    qobject_cast<QAbstractButton*>(GetDlgItem(qrz.Window(), ConfigSheet::kOk))->click();
    qrz.Configure(work / QRZConfigModel::kFileName);
    fs::remove(work / QRZConfigModel::kFileName);
    fs::create_directory(work / QRZConfigModel::kFileName);
    shootModal("save-failed.png", IDOK);
    qobject_cast<QAbstractButton*>(GetDlgItem(qrz.Window(), ConfigSheet::kApply))->click();
    fs::remove_all(work);
    return ok ? 0 : 1;
}
