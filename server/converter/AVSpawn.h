#pragma once
// Runs one outside tool with an argument vector (never a shell) in a working folder, collects
// its standard output or standard error until the tool closes it, and waits for its exit code.
#include <string>
#include <vector>

class AVSpawn {
public:
    // True when the tool exists, started and ended with exit code 0. Runs of one kind never
    // overlap; a standard-output run and a standard-error run may.
    static bool StdoutSpawn(std::string& output, const std::string& tool, const std::vector<std::string>& arguments,
                            const std::string& workingFolder);
    static bool StderrSpawn(std::string& output, const std::string& tool, const std::vector<std::string>& arguments,
                            const std::string& workingFolder);

private:
    static bool Spawn(int stream, const char* function, std::string& output, const std::string& tool,
                      const std::vector<std::string>& arguments, const std::string& workingFolder);
};
