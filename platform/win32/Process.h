#pragma once
// Other processes by their id. A process is there while kill(pid, 0) does not answer ESRCH: one of
// another user (EPERM) is there too, whatever access is asked. The handle only names the process;
// it is closed with CloseHandle.
#include "platform/win32/Types.h"

constexpr DWORD PROCESS_ALL_ACCESS = 0x001FFFFF;

// Null with ERROR_INVALID_PARAMETER when no process has the id (0 and ids beyond the system's
// range included).
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);

// The process's program name: the last component of its executable's path, or, when that cannot
// be read (another user's process, one that has ended), the kernel's command name. Only a null
// module is known. The length copied (cut to size - 1), 0 when it cannot be read.
DWORD GetModuleBaseNameW(HANDLE process, HMODULE module, LPWSTR baseName, DWORD size);
