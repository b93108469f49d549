#pragma once
// The parts of a systemd unit file the monitor reads: Description, the service wrapper's
// X-QRZ-Description and the program of ExecStart (unquoted, its escapes undone).
#include <string>

#include "ServiceManager.h"

class UnitFile {
public:
    // Fills the info's program, display name and description from the unit text; later lines
    // (drop-ins) replace earlier values.
    static void Parse(const std::string& text, ServiceManager::UnitInfo& info);
    // The program word of an ExecStart value.
    static std::string ExecProgram(const std::string& value);
};
