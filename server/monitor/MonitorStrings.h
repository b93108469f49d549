#pragma once
// The monitor's string table: the texts of its boxes and log lines by number.
#include <cstdint>
#include <string>

enum MonitorStringId : uint32_t {
    IDS_ERROR_CAPTION = 257,
    IDS_STARTING = 265,
    IDS_STARTED = 266,
    IDS_STOPPING = 267,
    IDS_STOPPED = 268,
    IDS_RESTARTING = 269,
    IDS_RESTARTED = 270,
    IDS_REQUEST_FAILED = 271,
    IDS_REMOTE_UNREACHABLE = 278,
};

// The text of the number; empty for an unknown one.
const char* MonitorString(uint32_t id);
// The text with "%s" replaced by the argument.
std::string MonitorFormat(uint32_t id, const std::string& argument);
