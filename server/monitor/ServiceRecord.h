#pragma once
// One of the suite's services found on a machine of the list.
#include <string>

struct ServiceRecord {
    std::string serviceName; // the unit's name without ".service"
    std::string label;       // the display name; "MACHINE@Display" for another machine's
    std::string description; // empty when the unit has none
    std::string imagePath;   // the program of ExecStart
    std::string machineName; // a copy of the machine entry's name
    bool running = false;
};
