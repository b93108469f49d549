#pragma once
// The monitor's discovery and control of the suite's services (the process master and the media
// access service) on this machine and on connected ones: the machine list, the service table
// with the running states, and stop, start and restart with the pending states polled. A
// refusal for want of rights goes to a second, elevated copy of the monitor (pkexec).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "MachineEntry.h"
#include "ServiceManager.h"
#include "ServiceRecord.h"

class ServiceControl {
public:
    static constexpr size_t kMachineSlots = 32;
    // The first empty slot ends the table, so at most 127 services are held.
    static constexpr size_t kServiceSlots = 128;
    enum Operation : uint32_t { kStop = 1, kStart = 3, kRestart = 128 };
    // The Windows generation of Windows 2000 and later, the only one here.
    static constexpr uint32_t kGeneration = 3;

    // Where the monitor's window shows lines and boxes.
    struct Output {
        std::function<void(const std::string& line)> log;
        std::function<void(const std::string& caption, const std::string& text)> warn;
    };

    ServiceControl(ServiceManager& manager, Output output);

    static bool DetectWindowsVersion(uint32_t& code);

    // Rebuilds the service table from every machine's units and refreshes the running flags;
    // false (told in a box) when a machine's units cannot be listed.
    bool ScanServices();
    // True when a running flag changed.
    bool RefreshServiceStates();
    bool QueryServiceRunning(const std::string& serviceName, const std::string& machineName);
    // Operation kStop, kStart or kRestart; true when the service reached the aimed state.
    bool ControlSuiteService(const std::string& serviceName, const char* imagePath, const std::string& machineName,
                             uint32_t operation);
    // Starts this program again through pkexec with the operation, the service and the machine.
    bool RunElevated(uint32_t operation, const std::string& serviceName, const char* machineName);
    bool ConnectMachine(const std::string& machineName);
    void DisconnectMachine(const std::string& machineName);
    void FreeServiceTable() { m_services.clear(); }
    void FreeMachineList() { m_machines.clear(); }

    const std::vector<MachineEntry>& Machines() const { return m_machines; }
    const std::vector<ServiceRecord>& Services() const { return m_services; }
    bool NeedsRescan() const { return m_rescan; }
    bool IsBusy() const { return m_busy; }

    // The polls of the pending states: their interval and how long they may last in all.
    void SetPolling(uint32_t intervalMs, uint32_t limitMs);

private:
    // The manager's name of a machine of the list ("" for this one).
    std::string ManagerMachine(const std::string& machineName) const;
    // Polls while the state is the pending one; the last state seen, or false when the wait
    // ran past the limit (logged).
    bool WaitWhilePending(const std::string& unit, const std::string& machine, ServiceManager::State pending,
                          ServiceManager::State& last);
    bool RunOperation(const std::string& serviceName, const char* imagePath, const std::string& machineName,
                      uint32_t operation, std::string& failure, bool& handedOver);
    void Warn(const std::string& text) const;

    ServiceManager& m_manager;
    Output m_output;
    std::vector<MachineEntry> m_machines;
    std::vector<ServiceRecord> m_services;
    bool m_rescan = false;
    bool m_busy = false;
    uint32_t m_pollMs = 1000;
    uint32_t m_limitMs = 60000;
};
