#pragma once
// Console control handlers over the signals that stop a program on Linux: Ctrl+C (SIGINT), the
// terminal going away (SIGHUP) and a service manager's or kill's stop (SIGTERM). As on Windows,
// the handlers run on a thread of their own, never in signal context, newest first, until one
// returns TRUE; when none does (or none is installed) the process ends as the signal's default
// action ends it. A signal that was ignored when the program started (nohup) stays ignored.
#include "platform/win32/Types.h"

constexpr DWORD CTRL_C_EVENT = 0;
constexpr DWORD CTRL_CLOSE_EVENT = 2;
constexpr DWORD CTRL_SHUTDOWN_EVENT = 6;

using PHANDLER_ROUTINE = BOOL (*)(DWORD ctrlType);

// add TRUE installs the handler, FALSE removes it; a removal returns once no call of it runs.
// A null handler is refused (ERROR_INVALID_PARAMETER).
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);
