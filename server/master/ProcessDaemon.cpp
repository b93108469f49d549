/*
 * Keeps one child program running through a loop on the object's own thread. Setup stores the
 * settings and starts that thread last, so the loop reads them without a lock. Each round of
 * StartServiceProcess checks the files, has CreateChild make a held child, publishes it through
 * Hold, lets it run and waits for its end. Stop comes from another thread and meets the loop in
 * two places: m_lock guards m_stopping, m_child and m_stopEvent, and the semaphore m_stop cuts a
 * pause short.
 */
#include "ProcessDaemon.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "NWMP/NWFileSystem.h"
#include "NWMP/NWLogFunctions.h"

#include "AccountLogon.h"
#include "ChildAccount.h"
#include "ConsoleSession.h"
#include "MasterWindow.h"
#include "ServiceProcess.h"

using namespace NW;

namespace QRZMaster {

namespace {

std::string Cut(const char* text)
{
    return std::string(text != nullptr ? text : "").substr(0, ProcessDaemon::kMaxAccountText);
}

uint64_t NowMs()
{
    using namespace std::chrono;
    // The steady clock does not follow changes of the system time, so a clock adjustment cannot
    // make a run look shorter or longer than it was.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

ProcessDaemon::ProcessDaemon() : NWThread(nullptr, THREAD_PRIORITY_NORMAL) { m_stop.Create(0); }

ProcessDaemon::~ProcessDaemon()
{
    // Taking the lock lets a Stop that is still running finish storing its event, so the event is
    // seen here and its waiter is woken.
    NWMutexLock hold(m_lock);
    if (m_stopEvent != nullptr) {
        nw_log_info(__FILE__, __LINE__, "ProcessDaemon::~ProcessDaemon", "ProcessDeamon destroyed.");
        m_stopEvent->Set();
    }
}

void ProcessDaemon::Setup(const char* program, const char* commandLine, uint32_t restartCount, uint32_t waitTime,
                          bool postHandle, bool userMode, const char* domain, const char* userName,
                          const char* password, bool appendId, const char* workingFolder)
{
    m_program = program != nullptr ? program : "";
    m_commandLine = commandLine != nullptr ? commandLine : "";
    m_restartCount = restartCount;
    m_waitTime = waitTime;
    m_postHandle = postHandle;
    m_userMode = userMode;
    m_domain = Cut(domain);
    m_userName = Cut(userName);
    m_password = Cut(password);
    // The id is that of the master itself, as getpid runs here and not in the child.
    if (appendId) m_commandLine += " -i " + std::to_string(getpid());
    if (workingFolder != nullptr) m_folder = workingFolder;
    if (m_folder.empty()) {
        m_outputLog = "/dev/null";
    } else {
        std::string logFolder = m_folder + (m_folder.back() == '/' ? "" : "/") + "log/";
        nw_make_dirs(logFolder.c_str());
        // Without a slash find_last_of gives npos, and npos + 1 is 0, so the whole name is kept.
        // With the folder "/srv/app" and the program "/srv/app/QRZCore" the log is
        // "/srv/app/log/QRZCore.output.log".
        m_outputLog = logFolder + m_program.substr(m_program.find_last_of('/') + 1) + ".output.log";
    }
    // Must stay last: from here on the new thread reads the members set above.
    Start();
}

// Reaches the keeper wherever it is: the post ends a pause, Terminate ends a wait for the child,
// and m_stopping makes Hold refuse a child created in between. The child pointer is valid here
// because the keeper clears it under the same lock before the child goes away.
void ProcessDaemon::Stop(NWSysEvent* event)
{
    NWMutexLock hold(m_lock);
    m_stopping = true;
    m_stop.Post();
    if (m_child != nullptr) m_child->Terminate();
    m_stopEvent = event;
}

uint32_t ProcessDaemon::RestartPause(uint32_t quickEnds)
{
    if (quickEnds == 0) return 0;
    // Also keeps the shift below small. A count of 5 gives 1000 << 4 = 16000 ms, while 6 gives
    // 32000, which is cut to 30000.
    if (quickEnds > 6) return kMaxPauseMs;
    return std::min<uint32_t>(kMaxPauseMs, 1000u << (quickEnds - 1));
}

void ProcessDaemon::RunDetached(void*) { StartServiceProcess(); }

bool ProcessDaemon::IsStopping()
{
    NWMutexLock hold(m_lock);
    return m_stopping;
}

// The answer comes from m_stopping and not from the semaphore, so a pause of 0 notices a stop as
// well.
bool ProcessDaemon::Pause(uint32_t milliseconds)
{
    if (milliseconds != 0) m_stop.Wait(milliseconds);
    return IsStopping();
}

// Tests the stop and stores the child under one lock, so that no stop can fall between the two and
// miss a running child. A null child is accepted even while stopping, which lets the loop clear
// the pointer at any time.
bool ProcessDaemon::Hold(ServiceProcess* child)
{
    NWMutexLock hold(m_lock);
    if (m_stopping && child != nullptr) {
        child->Terminate();
        return false;
    }
    m_child = child;
    return true;
}

void ProcessDaemon::StartServiceProcess()
{
    const char* function = "ProcessDaemon::StartServiceProcess";
    uint32_t quickEnds = 0;
    bool toldMissing = false;
    // Rounds that find a file missing or fail to start count against m_restartCount too, as each
    // continue passes through the increment.
    for (uint32_t start = 0; start < m_restartCount && !IsStopping(); ++start) {
        std::string missing = MissingFile();
        if (!missing.empty()) {
            uint32_t pause = RestartPause(++quickEnds);
            // Once for each time it goes missing: the keeper looks again after every pause.
            if (!toldMissing)
                nw_log_error(__FILE__, __LINE__, function, "%s is missing: %s is not started until it is there.",
                             missing.c_str(), m_program.c_str());
            toldMissing = true;
            if (Pause(pause)) break;
            continue;
        }
        toldMissing = false;
        ServiceProcess child;
        int error = CreateChild(child);
        // A stop during a logon wait is no failure: no child exists, so the loop ends without a
        // log line or a pause.
        if (error == kStopped) break;
        if (error == 0) {
            // On refusal the child is already killed, and its destructor reaps it on the way out.
            if (!Hold(&child)) break;
            // Posted while the child is still held, so the process id is announced before the
            // program runs its first instruction.
            if (m_postHandle) MasterWindow::Post(MasterWindow::kCoreProcessMessage, 0, child.GetPid());
            error = child.Resume();
        }
        if (error != 0) {
            // After a failed Resume the child is still published; it must be withdrawn before this
            // round's object is destroyed.
            Hold(nullptr);
            nw_log_error(__FILE__, __LINE__, function, "Failed on calling CreateProcessAsUser API[error code:%d].",
                         error);
            uint32_t pause = RestartPause(++quickEnds);
            nw_log_error(__FILE__, __LINE__, function, "Starting %s again in %u ms.", m_program.c_str(), pause);
            if (Pause(pause)) break;
            continue;
        }
        uint64_t started = NowMs();
        child.Wait(m_waitTime);
        // Withdrawn before Close reaps it, so that Stop cannot call into a child that is being
        // closed or destroyed.
        Hold(nullptr);
        if (IsStopping()) break;
        // Matters when m_waitTime ran out with the child still running: Close would otherwise
        // block until it ended by itself.
        child.Terminate();
        int exitCode = child.Close();
        uint64_t ran = NowMs() - started;
        if (ran >= kSteadyRunMs) {
            quickEnds = 0;
            continue;
        }
        // The count is raised after its use here, unlike in the failure paths above. Quick ends in
        // a row therefore pause 0, 1000 and 2000 ms, whereas the first failed start already waits
        // 1000 ms.
        uint32_t pause = RestartPause(quickEnds++);
        nw_log_warning(__FILE__, __LINE__, function, "%s ended %llu ms after its start (exit code %d); next start in %u ms.",
                       m_program.c_str(), static_cast<unsigned long long>(ran), exitCode, pause);
        if (Pause(pause)) break;
    }
}

std::string ProcessDaemon::MissingFile() const
{
    // The execute permission on a directory means that it may be searched, so access alone would
    // accept one as a program.
    if (access(m_program.c_str(), X_OK) != 0 || nw_is_directory(m_program.c_str())) return m_program;
    if (!m_required.empty() && !nw_file_exists(m_required.c_str())) return m_required;
    return {};
}

int ProcessDaemon::CreateChild(ServiceProcess& child)
{
    if (!m_userMode) return child.Create(m_program, m_commandLine, m_folder, nullptr, m_outputLog);
    // One empty text among the three is enough to choose the console session instead. The domain
    // serves only this choice; the logon uses the name and the password.
    if (!m_password.empty() && !m_domain.empty() && !m_userName.empty()) return _CPUserMode1(child);
    return _CPConsoleSession(child);
}

int ProcessDaemon::_CPUserMode1(ServiceProcess& child)
{
    const char* function = "ProcessDaemon::_CPUserMode1";
    if (geteuid() != 0) {
        nw_log_error(__FILE__, __LINE__, function,
                     "User mode needs the master to run as root: %s cannot be started as user %s.", m_program.c_str(),
                     m_userName.c_str());
        return EPERM;
    }
    // Retries inside a single round, so a refused logon uses up no restarts and does not lengthen
    // the restart pause.
    for (;;) {
        int result = AccountLogon::Check(m_userName, m_password);
        if (result == 0) break;
        nw_log_error(__FILE__, __LINE__, function, "Failed to logon as user : %s[Error code : %d]",
                     m_userName.c_str(), result);
        if (Pause(kLogonRetryMs)) return kStopped;
    }
    ChildAccount account;
    if (int error = ChildAccount::Lookup(m_userName, account); error != 0) return error;
    MasterWindow::AllowGroup(account.gid);
    return child.Create(m_program, m_commandLine, m_folder, &account, m_outputLog);
}

int ProcessDaemon::_CPConsoleSession(ServiceProcess& child)
{
    const char* function = "ProcessDaemon::_CPConsoleSession";
    uid_t uid = 0;
    // The flag turns true after the first round, so one wait logs a single warning however long it
    // lasts.
    for (bool told = false; ConsoleSession::ActiveUser(uid) != 0; told = true) {
        if (!told)
            nw_log_warning(__FILE__, __LINE__, function, "No user is logged on at %s: %s waits for one.",
                           ConsoleSession::kSeat, m_program.c_str());
        if (Pause(kLogonRetryMs)) return kStopped;
    }
    // A child for the master's own user needs no account switch, so this case works without root
    // and has to come before the root check.
    if (uid == geteuid()) return child.Create(m_program, m_commandLine, m_folder, nullptr, m_outputLog);
    if (geteuid() != 0) {
        nw_log_error(__FILE__, __LINE__, function,
                     "The console user (uid %u) is not the master's: %s needs the master to run as root.",
                     static_cast<unsigned>(uid), m_program.c_str());
        return EPERM;
    }
    ChildAccount account;
    if (int error = ChildAccount::Lookup(uid, account); error != 0) return error;
    MasterWindow::AllowGroup(account.gid);
    return child.Create(m_program, m_commandLine, m_folder, &account, m_outputLog);
}

} // namespace QRZMaster
