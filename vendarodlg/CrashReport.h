#pragma once
// The crash report: when a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) or an uncaught
// C++ exception ends the program, what is known about it goes into the session log file after
// everything logged so far, and the process still ends by its signal. Nothing is shown.
#include <string>

#include "vendarodlg/CrashDescription.h"

// Returns 1, the value that lets the process end.
using CrashFilterFunction = int (*)(const CrashException* exception);

// Installs filter for the fatal signals (on an alternate stack) and for std::terminate, unless a
// filter is installed already, and reads the support address the report names from the program
// configuration file (crashreport/supportaddress; "support@quenmark.com" without one). The previous handlers are kept; a static object puts them back at
// the program's end.
void InstallCrashHandler(CrashFilterFunction filter);
void RestoreCrashHandler();

// Describes the exception and appends the report to the session log. The symbol work runs in a
// child process, so a crash that left a lock of the allocator or the loader held cannot stop the
// report; when the child fails, the report is written without symbols.
int CrashFilter(const CrashException* exception);

// The session log to append the report to; the main window hands it over each time it opens a
// log. An empty path: no report.
void SetCrashReportLogFile(const std::u16string& path);

// Appends the explanation, "Crash at: " with the local time, and the three texts.
void WriteCrashReport(const char* description, const char* registers, const char* stack);
