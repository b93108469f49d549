/*
 * Finds the suite's services on the listed machines and changes their state through a
 * ServiceManager. ScanServices fills the table from unit listings, and RefreshServiceStates then
 * sets the running flags; a failed state query sets m_rescan, which the next scan clears.
 * ControlSuiteService wraps RunOperation, which asks for the change, polls until the pending state
 * is over and hands a refused request to an elevated copy. The first machine entry stands for this
 * one and reaches the manager as an empty name.
 */
#include "ServiceControl.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "DetachedProcess.h"
#include "MonitorStrings.h"
#include "OpenServiceConfiguration.h"

namespace {

using State = ServiceManager::State;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string UnitOf(const std::string& serviceName) { return serviceName + ".service"; }

// The suite's services: the program's file name begins with "qrzmaster" or "qrzas".
bool IsSuiteProgram(const std::string& program)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is the
    // name. "/opt/QRZMaster" gives "qrzmaster" and matches.
    std::string name = Lower(program.substr(program.find_last_of('/') + 1));
    return name.rfind("qrzmaster", 0) == 0 || name.rfind("qrzas", 0) == 0;
}

} // namespace

ServiceControl::ServiceControl(ServiceManager& manager, Output output) : m_manager(manager), m_output(std::move(output))
{
    m_machines.push_back({LocalMachineName()});
}

bool ServiceControl::DetectWindowsVersion(uint32_t& code)
{
    code = kGeneration;
    return true;
}

void ServiceControl::SetPolling(uint32_t intervalMs, uint32_t limitMs)
{
    m_pollMs = intervalMs;
    m_limitMs = limitMs;
}

void ServiceControl::Warn(const std::string& text) const
{
    if (m_output.warn) m_output.warn(MonitorString(IDS_ERROR_CAPTION), text);
}

std::string ServiceControl::ManagerMachine(const std::string& machineName) const
{
    // front() needs a non-empty list, so this must not run after FreeMachineList has emptied it.
    return machineName.empty() || machineName == m_machines.front().name ? std::string() : machineName;
}

bool ServiceControl::ScanServices()
{
    // Cleared before the scan because the refresh at the end may set it again.
    m_rescan = false;
    FreeServiceTable();
    for (const MachineEntry& machine : m_machines) {
        std::vector<ServiceManager::UnitInfo> units;
        ServiceManager::Result listed = m_manager.ListUnits(ManagerMachine(machine.name), units);
        if (!listed.ok) {
            Warn(listed.message);
            return false;
        }
        bool remote = !ManagerMachine(machine.name).empty();
        for (const ServiceManager::UnitInfo& unit : units) {
            // With 127 records held, 127 + 1 reaches the 128 slots and the rest of this machine's
            // units are passed over.
            if (m_services.size() + 1 >= kServiceSlots) break;
            if (unit.program.empty() || !IsSuiteProgram(unit.program)) continue;
            ServiceRecord record;
            // ListUnits has to give names ending in ".service", as the subtraction would wrap on a
            // shorter one: "QRZ.service" has 11 characters, less 8 leaves "QRZ". UnitOf puts the
            // ending back.
            record.serviceName = unit.name.substr(0, unit.name.size() - std::string(".service").size());
            record.imagePath = unit.program;
            record.machineName = machine.name;
            record.description = unit.description;
            record.label = remote ? machine.name.substr(machine.name.find_first_not_of('\\')) + "@" + unit.displayName
                                  : unit.displayName;
            m_services.push_back(record);
        }
    }
    RefreshServiceStates();
    return true;
}

bool ServiceControl::RefreshServiceStates()
{
    bool changed = false;
    for (ServiceRecord& record : m_services) {
        // Queried in its own statement so that a change already found does not short-circuit the
        // remaining queries.
        bool running = QueryServiceRunning(record.serviceName, record.machineName);
        changed = changed || running != record.running;
        record.running = running;
    }
    return changed;
}

bool ServiceControl::QueryServiceRunning(const std::string& serviceName, const std::string& machineName)
{
    State state = State::kStopped;
    if (!m_manager.QueryState(ManagerMachine(machineName), UnitOf(serviceName), state).ok) {
        m_rescan = true;
        return false;
    }
    return state == State::kRunning;
}

bool ServiceControl::WaitWhilePending(const std::string& unit, const std::string& machine, State pending, State& last)
{
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        // The first sleep comes before the first query, since a request that does not wait may not
        // have moved the unit into its pending state yet. With the defaults of 1000 and 60000 ms
        // the limit is reached by the 60th poll at the latest.
        std::this_thread::sleep_for(std::chrono::milliseconds(m_pollMs));
        // True says only that the waiting ended; callers that need a certain state compare last.
        if (!m_manager.QueryState(machine, unit, last).ok || last != pending) return true;
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(m_limitMs)) {
            if (m_output.log)
                m_output.log("The service " + unit + " is still " +
                             (pending == State::kStartPending ? "starting" : "stopping") + " after " +
                             std::to_string(m_limitMs / 1000) + " s: the monitor gives up waiting.");
            return false;
        }
    }
}

bool ServiceControl::RunOperation(const std::string& serviceName, const char* imagePath,
                                  const std::string& machineName, uint32_t operation, std::string& failure,
                                  bool& handedOver)
{
    const std::string machine = ManagerMachine(machineName), unit = UnitOf(serviceName);
    auto log = [&](uint32_t id) {
        if (m_output.log) m_output.log(MonitorFormat(id, serviceName));
    };
    // Asks for the change; an access refusal goes to the elevated copy.
    auto ask = [&](bool start) {
        ServiceManager::Result asked = start ? m_manager.Start(machine, unit) : m_manager.Stop(machine, unit);
        // A null imagePath rules out the hand-over. The result stays false even when the copy
        // starts, because this process does not follow what the copy does; handedOver tells the
        // caller so.
        if (asked.accessDenied && imagePath != nullptr) handedOver = RunElevated(operation, serviceName, machineName.c_str());
        failure = asked.message;
        return asked.ok;
    };
    State last = State::kStopped;
    switch (operation) {
    case kStop:
        log(IDS_STOPPING);
        if (!ask(false)) return false;
        if (!WaitWhilePending(unit, machine, State::kStopPending, last) || last != State::kStopped) return false;
        log(IDS_STOPPED);
        return true;
    case kStart:
        log(IDS_STARTING);
        if (!ask(true)) return false;
        if (!WaitWhilePending(unit, machine, State::kStartPending, last) || last != State::kRunning) return false;
        log(IDS_STARTED);
        return true;
    case kRestart: {
        log(IDS_RESTARTING);
        ServiceManager::Result queried = m_manager.QueryState(machine, unit, last);
        if (!queried.ok) {
            failure = queried.message;
            return false;
        }
        // Nothing to restart: a stopped service is left stopped and the call succeeds.
        if (last == State::kStopped) return true;
        if (!ask(false)) return false;
        if (!WaitWhilePending(unit, machine, State::kStopPending, last)) return false;
        if (!ask(true)) return false;
        if (!WaitWhilePending(unit, machine, State::kStartPending, last) || last != State::kRunning) return false;
        log(IDS_RESTARTED);
        return true;
    }
    default:
        return false;
    }
}

bool ServiceControl::ControlSuiteService(const std::string& serviceName, const char* imagePath,
                                         const std::string& machineName, uint32_t operation)
{
    // Stays set until the warning has returned, so IsBusy covers the box as well as the waiting.
    m_busy = true;
    std::string failure;
    bool handedOver = false;
    bool done = RunOperation(serviceName, imagePath, machineName, operation, failure, handedOver);
    // What the elevated copy goes on with is not a failure here.
    if (!done && !handedOver)
        Warn(std::string(MonitorString(IDS_REQUEST_FAILED)) + (failure.empty() ? "" : "\n" + failure));
    m_busy = false;
    return done;
}

bool ServiceControl::RunElevated(uint32_t operation, const std::string& serviceName, const char* machineName)
{
    char self[4096];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0 ||
        !SpawnDetached({"pkexec", std::string(self, static_cast<size_t>(length)), std::to_string(operation),
                        serviceName, machineName != nullptr ? machineName : ""})) {
        Warn(MonitorString(IDS_REQUEST_FAILED));
        return false;
    }
    return true;
}

bool ServiceControl::ConnectMachine(const std::string& machineName)
{
    // This machine takes one of the 32 slots, which leaves 31 for others. A full list or a known
    // name returns false without a box.
    if (m_machines.size() >= kMachineSlots) return false;
    for (const MachineEntry& machine : m_machines)
        if (machine.name == machineName) return false;
    std::vector<ServiceManager::UnitInfo> units;
    // Listing serves only as a test that the machine answers; the units are dropped and its
    // services appear after the next ScanServices.
    ServiceManager::Result reached = m_manager.ListUnits(machineName, units);
    if (!reached.ok) {
        Warn(MonitorFormat(IDS_REMOTE_UNREACHABLE, machineName) + (reached.message.empty() ? "" : "\n" + reached.message));
        return false;
    }
    m_machines.push_back({machineName});
    return true;
}

void ServiceControl::DisconnectMachine(const std::string& machineName)
{
    // The local machine stays.
    auto found = std::find_if(m_machines.begin() + 1, m_machines.end(),
                              [&](const MachineEntry& machine) { return machine.name == machineName; });
    // Records of the machine stay in the service table until it is rebuilt or freed.
    if (found != m_machines.end()) m_machines.erase(found);
}
