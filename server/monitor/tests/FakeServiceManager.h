/*
 * Tests fill it through Add, adjust a unit through the pointer from Find, and hand it to code that
 * expects a ServiceManager. Start and Stop share Change, which only sets the pending state and a
 * countdown. No clock is involved: QueryState moves a unit on to its target, so an unpolled unit
 * stays pending. The overrides log their call before they can fail, so refused attempts appear in
 * Calls too.
 */
#pragma once
// The test back end of the service manager: units per machine, a state per unit that a start or
// stop moves through a scripted number of pending polls, refusals and unreachable machines on
// request, and every call recorded.
#include <map>
#include <string>
#include <vector>

#include "ServiceManager.h"

namespace MonitorTest {

class FakeServiceManager : public ServiceManager {
public:
    struct Unit {
        UnitInfo info;
        State state = State::kStopped;
        int pendingPolls = 2;      // polls that show the pending state after a start or stop
        // Pauses the countdown without clearing it, so resetting the flag lets later polls finish
        // the change.
        bool stuck = false;        // stays pending for ever
        bool accessDenied = false; // starts and stops are refused for want of rights
        int pendingLeft = 0;
        State target = State::kStopped;
    };

    void Add(const std::string& machine, const std::string& name, const std::string& program,
             const std::string& display, State state = State::kStopped)
    {
        Unit unit;
        unit.info = {name, program, display, display + " description"};
        unit.state = state;
        m_units[machine].push_back(unit);
    }
    // Gives the first match or null. The pointer leads into the machine's vector, so a later Add
    // for that machine can invalidate it.
    Unit* Find(const std::string& machine, const std::string& name)
    {
        for (Unit& unit : m_units[machine])
            if (unit.info.name == name) return &unit;
        return nullptr;
    }

    Result ListUnits(const std::string& machine, std::vector<UnitInfo>& units) override
    {
        m_calls.push_back("list " + machine);
        if (m_down || m_unreachable.count(machine) != 0) return Failed("Failed to connect to bus: Host is down");
        // Cleared only after the failure check, so a failed listing leaves the caller's list as it
        // was.
        units.clear();
        for (const Unit& unit : m_units[machine]) units.push_back(unit.info);
        return {};
    }
    Result QueryState(const std::string& machine, const std::string& name, State& state) override
    {
        m_calls.push_back("query " + machine + " " + name);
        Unit* unit = Find(machine, name);
        if (m_down || unit == nullptr) return Failed("Unit " + name + " could not be found.");
        if (unit->pendingLeft > 0 && !unit->stuck && --unit->pendingLeft == 0) unit->state = unit->target;
        state = unit->state;
        return {};
    }
    Result Start(const std::string& machine, const std::string& name) override
    {
        return Change(machine, name, "start", State::kStartPending, State::kRunning);
    }
    Result Stop(const std::string& machine, const std::string& name) override
    {
        return Change(machine, name, "stop", State::kStopPending, State::kStopped);
    }

    std::vector<std::string>& Calls() { return m_calls; }
    void SetDown(bool down) { m_down = down; }
    void SetUnreachable(const std::string& machine) { m_unreachable[machine] = true; }

private:
    static Result Failed(const std::string& message)
    {
        Result result;
        result.ok = false;
        result.message = message;
        return result;
    }
    Result Change(const std::string& machine, const std::string& name, const char* verb, State pending, State target)
    {
        m_calls.push_back(std::string(verb) + " " + machine + " " + name);
        Unit* unit = Find(machine, name);
        if (m_down || unit == nullptr) return Failed("Unit " + name + " not found.");
        if (unit->accessDenied) {
            Result refused = Failed("Access denied");
            refused.accessDenied = true;
            return refused;
        }
        // The current state is not consulted: starting a running unit makes it pending again with
        // a fresh count.
        unit->state = pending;
        unit->target = target;
        // The extra one is the poll that reports the target: with pendingPolls 2 the count starts
        // at 3, two queries leave 2 and 1 and show pending, and the third reaches 0 and shows the
        // target.
        unit->pendingLeft = unit->pendingPolls + 1;
        return {};
    }

    std::map<std::string, std::vector<Unit>> m_units;
    std::map<std::string, bool> m_unreachable;
    std::vector<std::string> m_calls;
    bool m_down = false;
};

} // namespace MonitorTest
