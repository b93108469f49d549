#pragma once
// A program started for the user that runs on its own (the elevated copy, the terminal): found
// on PATH, started with the arguments as they stand, its end only collected.
#include <string>
#include <vector>

// words[0] is the program; false when it cannot be started.
bool SpawnDetached(const std::vector<std::string>& words);
