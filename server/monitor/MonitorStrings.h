#pragma once
// The monitor's string table: the texts of its boxes and log lines by number.
#include <cstdint>
#include <string>

enum MonitorStringId : uint32_t {
    IDS_TITLE = 102,
    IDS_WINDOW_CLASS = 103,
    IDS_ALREADY_RUNNING = 256,
    IDS_ERROR_CAPTION = 257,
    IDS_TIP_ALL_RUNNING = 258,
    IDS_TIP_SOME_RUNNING = 259,
    IDS_TIP_NONE_RUNNING = 260,
    IDS_TIP_NO_SERVICE = 261,
    IDS_OPEN_SERVICE_MANAGER = 262,
    IDS_OPEN_MONITOR = 263,
    IDS_EXIT = 264,
    IDS_STARTING = 265,
    IDS_STARTED = 266,
    IDS_STOPPING = 267,
    IDS_STOPPED = 268,
    IDS_RESTARTING = 269,
    IDS_RESTARTED = 270,
    IDS_REQUEST_FAILED = 271,
    IDS_START_SERVICE = 272,
    IDS_STOP_SERVICE = 273,
    IDS_RESTART_SERVICE = 274,
    IDS_MANAGE_SERVICES = 276,
    IDS_CONNECT = 277,
    IDS_REMOTE_UNREACHABLE = 278,
    IDS_QRZ_SHEET = 300,
    IDS_QRZAS_SHEET = 301,
    IDS_TAB_CORE = 302,
    IDS_TAB_CDN = 303,
    IDS_TAB_IRD = 304,
    IDS_TAB_CONV = 305,
    IDS_TAB_MISC = 306,
    IDS_TAB_QRZAS = 307,
    IDS_RESTART_TITLE = 308,
    IDS_RESTART_PROMPT = 309,
    IDS_CHOOSE_FOLDER = 310,
    // A page control's tool tip is the text of IDS_TOOLTIP plus the control's id.
    IDS_TOOLTIP = 20000,
};

// The text of the number; empty for an unknown one.
const char* MonitorString(uint32_t id);
// The text with "%s" replaced by the argument.
std::string MonitorFormat(uint32_t id, const std::string& argument);
// The text with its "%d" replaced by the numbers in order.
std::string MonitorFormatNumbers(uint32_t id, int first, int second = 0);
