#pragma once
// The service manager over systemctl: this machine's systemd, another machine's through
// "systemctl -H <host>" (SSH), or a tree of unit files that no systemd runs ("--root", where
// only the listing and the unit files can be read). Starts and stops do not wait
// ("--no-block"): the monitor polls the pending states itself.
#include <string>
#include <vector>

#include "ServiceManager.h"

class SystemctlServiceManager : public ServiceManager {
public:
    // With a root folder, units are those of that tree.
    explicit SystemctlServiceManager(std::string root = "") : m_root(std::move(root)) {}

    Result ListUnits(const std::string& machine, std::vector<UnitInfo>& units) override;
    Result QueryState(const std::string& machine, const std::string& unit, State& state) override;
    Result Start(const std::string& machine, const std::string& unit) override;
    Result Stop(const std::string& machine, const std::string& unit) override;

private:
    struct Output {
        int status = 127;
        std::string out;
        std::string err;
    };
    // systemctl with the options for the machine and the arguments.
    Output Run(const std::string& machine, const std::vector<std::string>& arguments) const;
    static Result Failure(const std::string& machine, const Output& output);
    // The unit files of the listed units, from the tree or through "systemctl cat".
    void ReadUnitFiles(const std::string& machine, std::vector<UnitInfo>& units) const;

    std::string m_root;
};
