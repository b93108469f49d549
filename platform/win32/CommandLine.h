#pragma once
// Command lines as Windows programs store them, split and started with the Windows rules.
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/Types.h"

// CommandLineToArgvW's rules: the program name ends at the first blank, or at the closing quote
// when it starts with one, and takes backslashes as they are. In the other arguments blanks and
// tabs separate outside quotes; 2n backslashes before a quote give n backslashes and the quote
// opens or closes quoting, 2n+1 give n backslashes and a literal quote; a doubled quote inside
// quotes is one literal quote; other backslashes stay.
std::vector<std::u16string> CommandLineToArgvW(std::u16string_view commandLine);

// The reverse: a command line that CommandLineToArgvW splits into exactly these arguments. The
// program name is quoted when it holds a blank (it cannot hold a quote); every other argument is
// quoted when it is empty or holds a blank, a tab or a quote.
std::u16string ArgvToCommandLine(const std::vector<std::u16string>& arguments);
// One argument other than the program name, quoted as above.
std::u16string QuoteCommandLineArgument(std::u16string_view argument);

constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;

struct STARTUPINFOW {
  DWORD cb;
};

struct PROCESS_INFORMATION {
  HANDLE hProcess;  // none: a started program is not waited for through this layer
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};

// Starts the split command line (the program found as execvp does) without waiting, with this
// process's standard streams (no other descriptor) and environment; CREATE_NEW_CONSOLE puts it into a session
// of its own. Only a null application name, no inheritance and no environment or folder of its
// own are supported (ERROR_NOT_SUPPORTED otherwise). ERROR_FILE_NOT_FOUND when the program does
// not exist.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, void* processAttributes, void* threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, void* environment, LPCWSTR currentDirectory,
                    STARTUPINFOW* startupInfo, PROCESS_INFORMATION* processInformation);
