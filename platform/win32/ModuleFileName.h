#pragma once
// The path of the running program, from which the program folder is taken.
#include "platform/win32/Types.h"

// Only the executable itself (a null module) is known. Copies its path with a terminator and
// returns its length; a path that does not fit is cut to size - 1 characters, size is returned
// and the last error is ERROR_INSUFFICIENT_BUFFER. 0 when the path cannot be read.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
