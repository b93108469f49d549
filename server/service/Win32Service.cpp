/*
 * Gives a program the shape of a Windows service on top of systemd. Command-line options install
 * or remove a unit file through systemctl, or run the body in the foreground. Under systemd,
 * RunMain reaches ServiceMain by way of RunDispatcher: OnInit decides whether the start is
 * accepted, then Run works on its own thread while the calling thread waits for stop signals and
 * passes them to ControlHandler. State and error code are shared in m_status under m_statusLock.
 */
#include "Win32Service.h"

#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

#include "NWMP/NWFileSystem.h"
#include "NWMP/NWLogFunctions.h"

extern char** environ;

namespace {

// Null becomes an empty string, and longer text is cut to the given number of bytes.
std::string Cut(const char* text, size_t length) { return std::string(text != nullptr ? text : "").substr(0, length); }

std::string ProgramPath()
{
    char path[4096];
    return NW::nw_get_module_path(nullptr, true, path, sizeof path);
}

// A unit-file value: "%" starts a specifier, and a line break would end the value.
std::string UnitValue(const std::string& text)
{
    std::string out;
    for (char c : text) {
        // "50% load" is written as "50%% load", which systemd reads back as a single percent sign.
        if (c == '%') out += "%%";
        else if (c == '\n' || c == '\r') out += ' ';
        else out += c;
    }
    return out;
}

// The program path as one quoted word of ExecStart.
std::string QuotedCommand(const std::string& path)
{
    // Percent signs are doubled first by UnitValue. Quotes and backslashes are then escaped, and a
    // dollar sign is doubled because ExecStart would otherwise expand a variable: /opt/a$b becomes
    // "/opt/a$$b".
    std::string out = "\"";
    for (char c : UnitValue(path)) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out + "\"";
}

} // namespace

Win32Service::Win32Service(const char* serviceName, const char* displayName, const char* description,
                           uint32_t startType)
    : m_serviceName(Cut(serviceName, 63)),
      m_displayName(Cut(displayName, 511)),
      m_description(Cut(description, 511)),
      m_startType(startType)
{
}

Win32Service::~Win32Service() = default;

std::string Win32Service::UnitFolder()
{
    const char* folder = std::getenv(kUnitFolderVariable);
    // A variable that is set but empty counts as unset; otherwise unit paths would start at the
    // root folder.
    return folder != nullptr && *folder != '\0' ? folder : kDefaultUnitFolder;
}

std::string Win32Service::UnitPath() const { return UnitFolder() + "/" + m_serviceName + ".service"; }

int Win32Service::HandleCommandLine(int argc, char** argv)
{
    // A result of 0 means that no command was recognised and lets RunMain go on to the dispatcher;
    // 1 means that the command was dealt with, whether or not it succeeded.
    if (argc < 2) return 0;
    const char* command = argv[1];
    const char* name = m_serviceName.c_str();
    if (strcasecmp(command, "-v") == 0) {
        std::printf("%s Version %d.%d\n", name, m_majorVersion, m_minorVersion);
        std::printf("The service is %s installed\n", IsInstalled() ? "currently" : "not");
    } else if (strcasecmp(command, "-i") == 0) {
        if (IsInstalled()) std::printf("%s is already installed\n", name);
        else if (Install()) std::printf("%s installed\n", name);
        else std::printf("%s failed to install. Error %d\n", name, static_cast<int>(GetStatus().dwWin32ExitCode));
    } else if (strcasecmp(command, "-u") == 0) {
        if (!IsInstalled()) std::printf("%s is not installed\n", name);
        else if (Uninstall())
            std::printf("%s removed. (You must delete the file (%s) yourself.)\n", name, ProgramPath().c_str());
        else std::printf("Could not remove %s. Error %d\n", name, static_cast<int>(GetStatus().dwWin32ExitCode));
    } else if (strcasecmp(command, "-d") == 0) {
        // In the console too, SIGTERM and SIGINT stop the body through OnStop.
        m_running = 1;
        // This calls Run directly, not through ServiceMain, so m_running has to be set beforehand:
        // Run's loop ends as soon as it finds 0 there.
        RunWithStopSignals([this] {
            int result = Run();
            if (result != 0) SetExitCode(static_cast<uint32_t>(result));
        });
    } else if (strcasecmp(command, "-h") == 0) {
        std::printf("usage: %s [ -command ]\n", argv[0]);
        std::printf("-d: Don't run as a Win32 Service\n");
        std::printf("-i: Install the %s service\n", name);
        std::printf("-u: Uninstall the %s service\n", name);
        std::printf("-s: Start the %s service\n", name);
        std::printf("-h: Show this help\n.");
        std::fflush(stdout);
        std::exit(0);
    } else {
        return 0;
    }
    std::fflush(stdout);
    return 1;
}

int Win32Service::RunMain(int argc, char** argv)
{
    // The dispatcher is tried only when no command was handled, and the message appears only when
    // it, too, returns 0.
    if (HandleCommandLine(argc, argv) == 0 && RunDispatcher() == 0) {
        NW::nw_log_fatal(__FILE__, __LINE__, "main", "No service manager runs this program (error %u)",
                         GetStatus().dwWin32ExitCode);
        std::fprintf(stderr, "%s: not started by systemd; install it with -i or run it in the foreground with -d\n",
                     m_serviceName.c_str());
    }
    std::fflush(nullptr);
    return GetExitCode();
}

int Win32Service::IsInstalled() { return NW::nw_file_exists(UnitPath().c_str()) ? 1 : 0; }

std::string Win32Service::UnitText() const
{
    // Names pass through UnitValue, so a line break in one can't begin a new key in the unit file.
    std::string text = "[Unit]\nDescription=" + UnitValue(m_displayName.empty() ? m_serviceName : m_displayName) + "\n";
    // The long description, for the monitor: systemd ignores keys that begin with "X-".
    if (!m_description.empty()) text += "X-QRZ-Description=" + UnitValue(m_description) + "\n";
    // With Type=simple systemd counts the unit as started once the process is launched, without
    // waiting for OnInit.
    text += "\n[Service]\nType=simple\nExecStart=" + QuotedCommand(ProgramPath()) + "\n";
    text += "\n[Install]\nWantedBy=multi-user.target\n";
    return text;
}

int Win32Service::Fail(uint32_t code)
{
    // A code of 0 becomes 1, so that a failure without a known cause doesn't look like success.
    // The fixed result 0 lets callers fail in a single return statement.
    SetExitCode(code != 0 ? code : 1u);
    return 0;
}

int Win32Service::Install()
{
    {
        // The inner block closes the file before systemctl makes systemd read the folder again.
        std::ofstream unit(UnitPath(), std::ios::binary | std::ios::trunc);
        // Output is buffered, so a full disk may show up only at the flush; that is why both steps
        // are checked.
        if (!(unit << UnitText()) || !unit.flush()) return Fail(static_cast<uint32_t>(errno));
    }
    if (int status = Systemctl({"daemon-reload"}); status != 0) return Fail(static_cast<uint32_t>(status));
    // An automatic service is enabled and started at once; a failed start does not undo it.
    if (m_startType == 2) Systemctl({"enable", "--now", m_serviceName + ".service"});
    return 1;
}

int Win32Service::Uninstall()
{
    std::string unit = m_serviceName + ".service";
    // Both results are ignored, since the unit may be neither running nor enabled. They come
    // before the deletion because systemctl needs the unit file to know what to disable.
    Systemctl({"stop", unit});
    Systemctl({"disable", unit});
    if (!NW::nw_file_delete(UnitPath().c_str())) return Fail(static_cast<uint32_t>(errno));
    if (int status = Systemctl({"daemon-reload"}); status != 0) return Fail(static_cast<uint32_t>(status));
    return 1;
}

int Win32Service::Systemctl(const std::vector<std::string>& arguments)
{
    std::vector<std::string> words{"systemctl"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers refer to the strings in words, which must not change or grow until the program
    // has been spawned.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // No shell is involved, so each argument arrives as one word. The results follow shell custom:
    // 127 when the program can't be started, and 128 plus the signal number when it was killed,
    // such as 137 for signal 9.
    if (posix_spawnp(&pid, "systemctl", nullptr, nullptr, argv.data(), environ) != 0) return 127;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int Win32Service::RunDispatcher()
{
    // Only systemd starts a service here: it sets INVOCATION_ID for every unit it runs.
    if (std::getenv("INVOCATION_ID") == nullptr) {
        // Recorded so that RunMain can print the reason.
        SetExitCode(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
        return 0;
    }
    RunWithStopSignals([this] { ServiceMain(0, nullptr); });
    return 1;
}

void Win32Service::RunWithStopSignals(const std::function<void()>& body)
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    // Blocked before the body's thread starts, so that every thread inherits the mask and the
    // signals wait here.
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &stops, &previous);
    std::atomic<bool> done{false};
    std::thread thread([&body, &done] {
        body();
        done = true;
    });
    // The body may also end by itself with no signal, so the wait is cut into 50 ms slices and the
    // flag is looked at between them.
    while (!done) {
        timespec wait{0, 50 * 1000 * 1000};
        int signal = sigtimedwait(&stops, nullptr, &wait);
        // The handler, and with it OnStop, runs on this ordinary thread while the body is still
        // working on the other. It may therefore take locks, which a real signal handler could
        // not.
        if (signal == SIGTERM || signal == SIGINT) ControlHandler(SERVICE_CONTROL_STOP);
    }
    thread.join();
    // The mask is restored only after the join, so a stop signal can't take its default action
    // while the body is still finishing.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void Win32Service::SetStatus(uint32_t state)
{
    std::lock_guard<std::mutex> hold(m_statusLock);
    m_status.dwCurrentState = state;
}

void Win32Service::SetExitCode(uint32_t code)
{
    std::lock_guard<std::mutex> hold(m_statusLock);
    m_status.dwWin32ExitCode = code;
    m_status.dwCheckPoint = 0;
    m_status.dwWaitHint = 0;
}

Win32Service::SERVICE_STATUS Win32Service::GetStatus() const
{
    std::lock_guard<std::mutex> hold(m_statusLock);
    return m_status;
}

void Win32Service::ServiceMain(int, char**)
{
    SetStatus(SERVICE_START_PENDING);
    ReportStart();
    // When OnInit refuses, Run is skipped and the error code set by ReportStart stays in place.
    if (GetStatus().dwCurrentState == SERVICE_RUNNING) {
        m_running = 1;
        SetExitCode(0);
        int result = Run();
        if (result != 0) SetExitCode(static_cast<uint32_t>(result));
    }
    SetStatus(SERVICE_STOPPED);
}

void Win32Service::ReportStart()
{
    SetStatus(SERVICE_START_PENDING);
    // Cleared so that an old error isn't blamed on OnInit. A refusal with errno at ENOENT gives
    // code 2, and one that leaves errno at 0 gives code 1.
    errno = 0;
    int accepted = OnInit();
    SetExitCode(accepted ? 0u : static_cast<uint32_t>(errno != 0 ? errno : 1));
    SetStatus(accepted ? SERVICE_RUNNING : SERVICE_STOPPED);
}

void Win32Service::ControlHandler(uint32_t control)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
        // OnStop runs while m_running is still set; clearing it afterwards lets Run return, and
        // ServiceMain then reports the stopped state.
        SetStatus(SERVICE_STOP_PENDING);
        OnStop();
        m_running = 0;
        break;
    case SERVICE_CONTROL_PAUSE: OnPause(); break;
    case SERVICE_CONTROL_CONTINUE: OnContinue(); break;
    case SERVICE_CONTROL_INTERROGATE: OnInterrogate(); break;
    case SERVICE_CONTROL_SHUTDOWN: OnShutdown(); break;
    default:
        // Windows reserves the codes below 128 for itself, so unknown ones in that range are
        // dropped.
        if (control >= 128) OnUserControl(control);
        break;
    }
}

// The flag is checked only between sleeps, so up to 5 seconds can pass between a stop request and
// the return.
int Win32Service::Run()
{
    while (m_running) std::this_thread::sleep_for(std::chrono::milliseconds(5000));
    return 0;
}
