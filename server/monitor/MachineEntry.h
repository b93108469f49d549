#pragma once
// One machine of the monitor's list: "\\" and its name in upper case. Slot 0 is this machine.
#include <string>

struct MachineEntry {
    std::string name;
};
