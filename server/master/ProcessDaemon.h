#pragma once
// A keeper of one child program of the master: on its own thread it starts the child, waits
// until it ends and starts it again, as the master's own child, for the user of the console
// session, or under a named account. A child that keeps ending soon after its start, cannot be
// started, or whose program or script is missing, is started again after a growing pause. The
// object deletes itself when its thread ends.
#include <cstdint>
#include <string>

#include "NWMP/NWMutex.h"
#include "NWMP/NWSemaphore.h"
#include "NWMP/NWSysEvent.h"
#include "NWMP/NWThread.h"

namespace QRZMaster {

class ServiceProcess;

class ProcessDaemon : public NW::NWThread {
public:
    // Domain, user name and password keep at most this many characters.
    static constexpr size_t kMaxAccountText = 259;
    // A child that ran this long is started again at once.
    static constexpr uint32_t kSteadyRunMs = 5000;
    static constexpr uint32_t kMaxPauseMs = 30000;
    static constexpr uint32_t kLogonRetryMs = 5000;
    static constexpr uint32_t INFINITE = 0xFFFFFFFF;

    ProcessDaemon();
    ~ProcessDaemon() override;

    // A file the child needs besides its program (its script); before Setup.
    void RequireFile(const std::string& path) { m_required = path; }
    // Stores the child's settings (null texts leave them empty), appends " -i " and the
    // master's process id to the command line when asked, and starts the keeper's thread. The
    // child's output goes to "log/<program name>.output.log" below the working folder (without
    // one, to /dev/null).
    void Setup(const char* program, const char* commandLine, uint32_t restartCount, uint32_t waitTime,
               bool postHandle, bool userMode, const char* domain, const char* userName, const char* password,
               bool appendId, const char* workingFolder);
    // From another thread: ends the current child and any wait of the keeper; the keeper then
    // ends and signals the event when it has been deleted.
    void Stop(NW::NWSysEvent* event);

    // The pause before the next start after that many starts in a row that ended soon (or
    // failed): none for the first, then 1 s, doubled each time, at most kMaxPauseMs.
    static uint32_t RestartPause(uint32_t quickEnds);

protected:
    void RunDetached(void* argument) override;

private:
    // What a creation gives when the keeper was stopped while it waited.
    static constexpr int kStopped = -1;

    void StartServiceProcess();
    // The program when it cannot be run, else the required file when it is not there, else empty.
    std::string MissingFile() const;
    // 0 when the child exists (held), kStopped, or the errno of the failure.
    int CreateChild(ServiceProcess& child);
    int _CPUserMode1(ServiceProcess& child);
    int _CPConsoleSession(ServiceProcess& child);
    // Waits the milliseconds unless stopped; true when the keeper is to end.
    bool Pause(uint32_t milliseconds);
    bool IsStopping();
    // Makes the child the current one; false (and the child ended) when a stop came first.
    bool Hold(ServiceProcess* child);

    NW::NWMutex m_lock;
    std::string m_program;
    std::string m_commandLine;
    std::string m_folder;
    std::string m_required;
    std::string m_outputLog;
    uint32_t m_restartCount = 1;
    uint32_t m_waitTime = 10;
    bool m_postHandle = false;
    bool m_userMode = false;
    std::string m_domain;
    std::string m_userName;
    std::string m_password;
    NW::NWSemaphore m_stop;
    bool m_stopping = false;
    ServiceProcess* m_child = nullptr;
    NW::NWSysEvent* m_stopEvent = nullptr;
};

} // namespace QRZMaster
