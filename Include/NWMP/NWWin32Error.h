#pragma once
// Windows error numbers that the server foundation reports. The foundation runs on POSIX, but its
// exceptions and logs carry Windows codes, so errno values are mapped onto them here.

#include <cstdint>

#include "NWMP/NWString.h"

namespace NW {

constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_ACCESS_DENIED = 5;
constexpr uint32_t ERROR_INVALID_HANDLE = 6;
constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
constexpr uint32_t WAIT_TIMEOUT = 258;
constexpr uint32_t ERROR_TOO_MANY_POSTS = 298;
constexpr uint32_t ERROR_NOACCESS = 998;
constexpr uint32_t ERROR_POSSIBLE_DEADLOCK = 1131;

// An errno without a Windows counterpart travels as an application-defined code (bit 29 set)
// holding the errno, so that its text can still be found.
constexpr uint32_t NW_ERRNO_CODE_FLAG = 0x20000000;

uint32_t nw_win32_error_from_errno(int err);

// The system's message text for a Windows error code (at most 511 characters).
NWString nw_format_system_message(uint32_t code);

}  // namespace NW
