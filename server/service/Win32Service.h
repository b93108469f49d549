#pragma once
// Makes a console program a service: the command line ("-v", "-i", "-u", "-d", "-h"), the unit
// that installs it under systemd, and the service main and control handler that drive the
// derived class's body. Under systemd the service is the foreground program; SIGTERM and SIGINT
// are its stop control.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class Win32Service {
public:
    // Service states and controls with their Windows numbers.
    enum State : uint32_t {
        SERVICE_STOPPED = 1,
        SERVICE_START_PENDING = 2,
        SERVICE_STOP_PENDING = 3,
        SERVICE_RUNNING = 4,
    };
    enum Control : uint32_t {
        SERVICE_CONTROL_STOP = 1,
        SERVICE_CONTROL_PAUSE = 2,
        SERVICE_CONTROL_CONTINUE = 3,
        SERVICE_CONTROL_INTERROGATE = 4,
        SERVICE_CONTROL_SHUTDOWN = 5,
    };
    static constexpr uint32_t SERVICE_WIN32_OWN_PROCESS = 0x10;
    static constexpr uint32_t SERVICE_ACCEPT_STOP = 0x1;
    // What a dispatcher without a control manager gives.
    static constexpr uint32_t ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063;
    static constexpr const char* kDefaultUnitFolder = "/etc/systemd/system";
    // Environment variable that moves the unit folder (tests write into a folder of their own).
    static constexpr const char* kUnitFolderVariable = "QRZ_UNIT_FOLDER";

    struct SERVICE_STATUS {
        uint32_t dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        uint32_t dwCurrentState = SERVICE_STOPPED;
        uint32_t dwControlsAccepted = SERVICE_ACCEPT_STOP;
        uint32_t dwWin32ExitCode = 0;
        uint32_t dwServiceSpecificExitCode = 0;
        uint32_t dwCheckPoint = 0;
        uint32_t dwWaitHint = 0;
    };

    // Texts beyond 63 (name) and 511 characters are cut. One object per process.
    Win32Service(const char* serviceName, const char* displayName, const char* description, uint32_t startType);
    virtual ~Win32Service();
    Win32Service(const Win32Service&) = delete;
    Win32Service& operator=(const Win32Service&) = delete;

    // A service program's main after its log is open: the command of the first argument, else
    // the run under systemd (a fatal line and a hint when systemd did not start it). The
    // process exit code.
    int RunMain(int argc, char** argv);
    // 1 when the first argument was a command that was carried out, else 0.
    int HandleCommandLine(int argc, char** argv);
    // Runs the service main under systemd (INVOCATION_ID set) until the body returns; otherwise
    // fails as a dispatcher without a control manager. 1 when it ran, else 0.
    int RunDispatcher();

    // 1 on success, 0 on failure; the failure's number is the status record's exit code.
    int IsInstalled();
    int Install();
    int Uninstall();

    void ServiceMain(int argc, char** argv);
    void ControlHandler(uint32_t control);

    SERVICE_STATUS GetStatus() const;
    // The process exit code: 0, or 1 when the status record holds an error.
    int GetExitCode() const { return GetStatus().dwWin32ExitCode == 0 ? 0 : 1; }
    const std::string& GetServiceName() const { return m_serviceName; }
    static std::string UnitFolder();
    std::string UnitPath() const;

protected:
    virtual int Run();
    virtual int OnInit() { return 1; }
    virtual void OnStop() {}
    virtual void OnInterrogate() {}
    virtual void OnPause() {}
    virtual void OnContinue() {}
    virtual void OnShutdown() {}
    virtual int OnUserControl(uint32_t) { return 0; }

    int m_majorVersion = 1;
    int m_minorVersion = 0;

private:
    void ReportStart();
    // Runs the body on a thread of its own; SIGTERM and SIGINT meanwhile are the stop control.
    void RunWithStopSignals(const std::function<void()>& body);
    void SetStatus(uint32_t state);
    void SetExitCode(uint32_t code);
    // Records the failure's number (1 when there is none) and returns 0.
    int Fail(uint32_t code);
    // systemctl with the arguments; its exit status, or 127 when it cannot be run.
    static int Systemctl(const std::vector<std::string>& arguments);
    std::string UnitText() const;

    std::string m_serviceName;
    std::string m_displayName;
    std::string m_description;
    uint32_t m_startType;
    // The service main's thread and the stop control's thread share the record.
    mutable std::mutex m_statusLock;
    SERVICE_STATUS m_status;
    std::atomic<int> m_running{0};
};
