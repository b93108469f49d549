/*
 * Takes the monitor from its command line to its exit code. Bad arguments and "--kill" are settled
 * before any Qt object exists, and a plain start that finds a running copy only says so. Otherwise
 * the hidden window is made, a handed-over operation is carried out, and the message loop runs
 * until it is quit. The tables and sheets are then released and the exit event is awaited.
 */
#include "MonitorMain.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MessageBoxes.h"
#include "Monitor.h"
#include "MonitorEndpoint.h"
#include "MonitorStrings.h"

namespace {

// The operation of the elevated copy's first argument; 0 for another text.
uint32_t Operation(const char* text)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // strtoul accepts leading blanks and signs, so the first character must be a digit. That also
    // refuses an empty text, and the test of *end refuses one like "12x".
    if (text[0] < '0' || text[0] > '9' || *end != '\0') return 0;
    return value == ServiceControl::kStop || value == ServiceControl::kStart || value == ServiceControl::kRestart
               ? static_cast<uint32_t>(value)
               : 0;
}

int AlreadyRunning()
{
    std::fprintf(stderr, "QRZMonitor: %s\n", MonitorString(IDS_ALREADY_RUNNING));
    ShowMessageBox(nullptr, MonitorString(IDS_ERROR_CAPTION), MonitorString(IDS_ALREADY_RUNNING), BoxSign::kWarning);
    return 0;
}

} // namespace

int RunMonitor(int argc, char** argv, ServiceManager& manager)
{
    uint32_t generation = 0;
    if (!ServiceControl::DetectWindowsVersion(generation)) return 1;
    RunningMonitor running;
    const bool found = FindRunningMonitor(running);
    uint32_t operation = 0;
    if (argc == 2 && std::strcmp(argv[1], "--kill") == 0) return KillMonitors();
    if (argc == 4) {
        operation = Operation(argv[1]);
        if (generation < ServiceControl::kGeneration || operation == 0) return 1;
        // The result is not needed: a copy that still holds the lock shows up below as error 39.
        if (found) CloseRunningMonitor(running);
    } else if (argc != 1) {
        return 1;
    }

    QApplication application(argc, argv);
    // The dialogs come and go; only the Exit command or the loss of the hidden window ends the run.
    QApplication::setQuitOnLastWindowClosed(false);
    // Comes after the QApplication, which a Qt message box needs.
    if (argc == 1 && found) return AlreadyRunning();
    Monitor monitor(manager);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [&monitor] { monitor.SignalExit(); });
    const int created = monitor.CreateMonitorWindow();
    // Another copy may have taken the lock since the search above.
    if (created == 39) return AlreadyRunning();
    if (created != 0) {
        std::fprintf(stderr, "QRZMonitor: the monitor's window %s cannot be made (error %d)\n",
                     MonitorWindowName().c_str(), created);
        return 1;
    }
    // Without an image path a refusal is reported, not handed on again.
    if (operation != 0) monitor.Control().ControlSuiteService(argv[2], nullptr, argv[3], operation);
    application.exec();
    monitor.Control().FreeServiceTable();
    monitor.Control().FreeMachineList();
    monitor.DeleteSheets();
    monitor.WaitForExit();
    return 0;
}
