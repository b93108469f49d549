#pragma once
// Handles of kernel objects (events, mutexes, semaphores, threads). A handle is an opaque number
// looked up in a process-wide table, so a closed or made-up handle is refused with
// ERROR_INVALID_HANDLE rather than touching freed memory.
#include "platform/win32/Types.h"

// Drops the handle; the object lives on while other handles or a running thread still use it.
BOOL CloseHandle(HANDLE handle);
