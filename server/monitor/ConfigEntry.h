#pragma once
// One key of a configuration file as the monitor edits it: its value as text (the first value
// of a list) and the controls of the page that show it.
#include <cstdint>
#include <string>

struct ConfigEntry {
    // A control id that stands for "no control".
    static constexpr int32_t kNoControl = -2;

    std::string value;
    std::string key;
    int32_t valueControl = kNoControl;
    int32_t checkControl = kNoControl;
    int32_t spinControl = kNoControl;
    int32_t page = 0;
};
