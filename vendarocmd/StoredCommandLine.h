#pragma once
// The console's command line as it is stored for the restart, the OS-launch registration and
// "/g": without the registration option, and with one "/d" at most.
#include <string>

// Every " /r" followed by a blank or ending the line is removed (the blank after stays); after the
// first " /d ", every later " /d" followed by a blank or ending the line is removed. Matching is
// exact and case-sensitive.
std::u16string CleanStoredCommandLine(std::u16string line);
