#pragma once
// The master's endpoint "QRZMasterCommandWindow": the named window through which the core
// server reports its connection count and the keepers report the core server's process, served
// by the master's loop, with the report tick every IrdReportInterval seconds.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "NWMP/NWWindowMessage.h"

namespace QRZMaster {

class MasterWindow {
public:
    static constexpr const char* kClassName = "QRZMasterCommandWindow";
    static constexpr const char* kCountMessage = "QRZMaster.Connection.Count.Changed";
    static constexpr const char* kShutdownMessage = "QRZMaster.Shutdown.App";
    // Window messages with their Windows numbers.
    static constexpr uint32_t WM_CREATE = 0x0001;
    static constexpr uint32_t WM_DESTROY = 0x0002;
    static constexpr uint32_t WM_CLOSE = 0x0010;
    static constexpr uint32_t WM_QUERYENDSESSION = 0x0011;
    static constexpr uint32_t WM_ENDSESSION = 0x0016;
    static constexpr uint32_t WM_USERCHANGED = 0x0054;
    static constexpr uint32_t WM_COMMAND = 0x0111;
    static constexpr uint32_t WM_TIMER = 0x0113;
    static constexpr uint32_t WM_USER = 0x0400;
    // Wakes the loop and does nothing else.
    static constexpr uint32_t kWakeMessage = WM_USER + 1;
    // lparam: the process id of a core server that a keeper started.
    static constexpr uint32_t kCoreProcessMessage = WM_USER + 2;
    static constexpr uint64_t kReportTimer = 1;

    MasterWindow();
    ~MasterWindow() { Destroy(); }
    MasterWindow(const MasterWindow&) = delete;
    MasterWindow& operator=(const MasterWindow&) = delete;

    // Makes the endpoint (only its owner may send to it) and starts the report tick (none for 0
    // seconds); 1 on success. 0 when the endpoint is taken by a running master (error 39) or
    // cannot be made (logged); the loop then ends at once.
    int Create(uint32_t reportIntervalSeconds, const std::string& irdServer, uint16_t irdPort);
    void Destroy();
    // 0, or the error of the failed Create.
    int GetCreateError() const { return m_createError; }

    // Waits for the next message of the endpoint or the tick; false once the loop is to end.
    bool GetMessage(NW::NWWindowMessage& message);
    void DispatchMessage(const NW::NWWindowMessage& message);

    uint32_t GetConnectionCount() const { return m_connectionCount; }
    int64_t GetCoreProcess() const { return m_coreProcess; }

    // Posts to the process's window (the one made last); false when there is none.
    static bool Post(uint32_t message, uint64_t wparam, int64_t lparam);
    // Lets the members of the group send to the process's window too (the account that runs
    // the children).
    static void AllowGroup(gid_t group);

private:
    // What the report tick would tell the IRD server; it sends nothing.
    struct ReportClient {
        pid_t process = 0;
        long processors = 0;
        std::string server;
        uint16_t port = 0;
    };

    NW::NWMessageWindow m_window;
    int m_timer = -1;
    bool m_quit = false;
    int m_createError = 0;
    ReportClient m_report;
    uint32_t m_countMessageNumber;
    uint32_t m_shutdownMessageNumber;
    std::atomic<uint32_t> m_connectionCount{0};
    std::atomic<int64_t> m_coreProcess{0};
};

} // namespace QRZMaster
