#pragma once
// The service manager the monitor controls the suite's services through: systemd's systemctl,
// or a test back end. Machines are named as the machine list names them ("" for this one).
#include <string>
#include <vector>

class ServiceManager {
public:
    enum class State { kStopped, kStartPending, kStopPending, kRunning };

    // A unit as its file describes it.
    struct UnitInfo {
        std::string name;        // "QRZ.service"
        std::string program;     // the program of ExecStart
        std::string displayName; // Description
        std::string description; // X-QRZ-Description, the service wrapper's long text
    };

    struct Result {
        bool ok = true;
        bool accessDenied = false; // the user may not do it; an elevated copy may
        bool unreachable = false;  // the machine cannot be reached
        std::string message;       // the manager's own words on a failure
    };

    virtual ~ServiceManager() = default;
    virtual Result ListUnits(const std::string& machine, std::vector<UnitInfo>& units) = 0;
    virtual Result QueryState(const std::string& machine, const std::string& unit, State& state) = 0;
    // Asks for the start or stop and returns without waiting for it.
    virtual Result Start(const std::string& machine, const std::string& unit) = 0;
    virtual Result Stop(const std::string& machine, const std::string& unit) = 0;
};
