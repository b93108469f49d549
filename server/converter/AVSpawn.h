#pragma once
// Runs one outside tool with an argument vector (never a shell) in a working folder, collects
// its standard output or standard error until the tool closes it, and waits for its exit code.
#include <string>
#include <vector>

class AVSpawn {
public:
    // True when the tool exists, started and ended with exit code 0. Runs of one kind never
    // overlap; a standard-output run and a standard-error run may. A standard-output run given
    // errors collects the standard error there as well.
    static bool StdoutSpawn(std::string& output, const std::string& tool, const std::vector<std::string>& arguments,
                            const std::string& workingFolder, std::string* errors = nullptr);
    static bool StderrSpawn(std::string& output, const std::string& tool, const std::vector<std::string>& arguments,
                            const std::string& workingFolder);
    // The last non-empty line of a tool's error output, as the reason of a failure.
    static std::string LastErrorLine(const std::string& errors);

private:
    static bool Spawn(const char* function, std::string* output, std::string* errors, const std::string& tool,
                      const std::vector<std::string>& arguments, const std::string& workingFolder);
};
