/*
 * Runs the service from start to stop. RunMaster claims the window endpoint, ends stray processes,
 * creates three keepers and then handles window messages. StopMaster has to run on another thread,
 * because it waits for RunMaster's loop: it takes the keepers over under m_keeperLock, stops them
 * one after another, ends the loop and clears strays again. The event m_done reports each keeper's
 * deletion and then the loop's end, so these waits must not overlap.
 */
#include "QRZMasterService.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <sstream>

#include "NWMP/NWFileSystem.h"
#include "NWMP/NWLogFunctions.h"

#include "EndStrayProcesses.h"
#include "MasterWindow.h"
#include "ProcessDaemon.h"
#include "QRZPrefs.h"

using namespace NW;

namespace QRZMaster {

namespace {

// The quotes keep a path with blanks in one piece when ServiceProcess::SplitCommandLine takes the
// command line apart.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The second test passes over a folder named "node" in a PATH entry.
bool IsProgram(const std::string& path) { return access(path.c_str(), X_OK) == 0 && !nw_is_directory(path.c_str()); }

} // namespace

QRZMasterService::QRZMasterService() : Win32Service(kServiceName, kDisplayName, kDescription, 2)
{
    m_majorVersion = 1;
    m_minorVersion = 6;
    // Starts at zero, so the loop's Wait(0) succeeds only after StopMaster has posted.
    m_stopLoop.Create(0);
    m_folder = ServerPrefs::ProgramFolder();
}

std::string QRZMasterService::NodeProgram(const std::string& folder)
{
    if (IsProgram(folder + "node")) return folder + "node";
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string entry; std::getline(folders, entry, ':');) {
        // An empty entry would turn into "/node" in the root folder.
        if (entry.empty()) continue;
        if (IsProgram(entry + "/node")) return entry + "/node";
    }
    // Not found: the keeper's creation failure names the folder's program.
    return folder + "node";
}

int QRZMasterService::RunMaster()
{
    QRZPrefs& prefs = QRZPrefs::Get();
    const QRZPrefRecord& record = prefs.Record();
    MasterWindow window;
    if (!window.Create(record.irdReportInterval, record.irdServerIP, record.irdServicePort)) {
        std::fprintf(stderr, "%s: the window %s is taken or cannot be made (error %d)\n", kServiceName,
                     MasterWindow::kClassName, window.GetCreateError());
        return window.GetCreateError();
    }
    // Only now that this master owns the endpoint: a second master must not end the first's children.
    EndStrayProcesses(m_folder, false);

    bool userMode = record.enableUserMode != 0;
    std::string password = prefs.GetPassword();
    const std::string core = m_folder + "QRZCore", converter = m_folder + "QRZConv";
    const std::string node = NodeProgram(m_folder);
    bool stopped;
    {
        std::lock_guard<std::mutex> hold(m_keeperLock);
        stopped = m_stopRequested;
        // When the stop came first, no keeper is made and the message loop below is skipped as
        // well.
        if (!stopped) {
            // Keepers are never deleted here, since each one deletes itself when its thread ends.
            m_converter = new ProcessDaemon();
            m_core = new ProcessDaemon();
            m_node = new ProcessDaemon();
            m_converter->Setup(converter.c_str(), Quoted(converter).c_str(), 0xFFFFFFFF, ProcessDaemon::INFINITE,
                               false, userMode, record.domainToRun, record.userName, password.c_str(), true,
                               m_folder.c_str());
            m_core->Setup(core.c_str(), Quoted(core).c_str(), 0xFFFFFFFF, ProcessDaemon::INFINITE, true, userMode,
                          record.domainToRun, record.userName, password.c_str(), true, m_folder.c_str());
            // The check needs the full path because it runs in the master's working folder; the
            // command line can name the script alone, as the child changes to m_folder before it
            // runs node.
            m_node->RequireFile(m_folder + kNodeScript);
            m_node->Setup(node.c_str(), (Quoted(node) + " " + Quoted(kNodeScript)).c_str(), 0xFFFFFFFF,
                          ProcessDaemon::INFINITE, false, userMode, record.domainToRun, record.userName,
                          password.c_str(), false, m_folder.c_str());
        }
    }
    NWWindowMessage message{};
    while (!stopped && window.GetMessage(message)) {
        // Looked at only after GetMessage has returned, so a stop needs a message to be noticed.
        // That message is dropped, not dispatched.
        if (m_stopLoop.Wait(0)) break;
        window.DispatchMessage(message);
    }
    m_done.Set();
    window.Destroy();
    return 0;
}

void QRZMasterService::StopKeeper(ProcessDaemon* keeper)
{
    if (keeper == nullptr) return;
    keeper->Stop(&m_done);
    // The keeper must not be touched after this wait, as the event is set from its destructor.
    m_done.Wait();
    // Without the reset the wait for the next keeper would return at once.
    m_done.Reset();
}

void QRZMasterService::StopMaster()
{
    ProcessDaemon *core, *converter, *node;
    {
        std::lock_guard<std::mutex> hold(m_keeperLock);
        m_stopRequested = true;
        // Exchanging the pointers for null makes a second call find no keepers. The lock is
        // released before the waits below, which can take a while.
        core = std::exchange(m_core, nullptr);
        converter = std::exchange(m_converter, nullptr);
        node = std::exchange(m_node, nullptr);
    }
    StopKeeper(core);
    StopKeeper(converter);
    StopKeeper(node);
    // Posted before the wake message: in the other order the loop could take the message, find no
    // stop and block again.
    m_stopLoop.Post();
    // The loop takes the stop with its next message.
    if (MasterWindow::Post(MasterWindow::kWakeMessage, 0, 0)) m_done.Wait();
    // Comes after the keepers are gone, so nothing starts again what is ended here.
    EndStrayProcesses(m_folder, false);
}

} // namespace QRZMaster
