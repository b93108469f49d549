#pragma once
// What the crash report says about an exception: its code and name, the module, function and
// source line of its address, the registers and the call stack. Each builder writes into the
// caller's buffer (limit counts the terminator), returns the characters written (0 without a
// buffer), and leaves out a part that does not fit in what is left.
#include <ucontext.h>

#include "platform/win32/Types.h"

// A signal or an uncaught C++ exception, as the Windows exception record it stands for.
struct CrashException {
  DWORD code = 0;                       // the Windows exception code
  int signal = 0;                       // 0 for an uncaught C++ exception
  const void* address = nullptr;        // the instruction it happened at
  const ucontext_t* context = nullptr;  // the registers, or null
  const char* message = "";             // the system's text for it
};

// 0x0000C000 for EXCEPTION_ACCESS_VIOLATION and the rest of the standard codes.
DWORD ExceptionCodeOf(int signal, int signalCode);
inline constexpr DWORD kCppExceptionCode = 0xE06D7363;  // the code of a C++ throw on Windows

// Symbols come from the program's debug information (libdw) and the dynamic symbol tables
// (dladdr). Without InitSymbols every part that needs them is left out.
bool InitSymbols();
void CleanupSymbols();
// The program's name, path and version, taken before anything can go wrong.
void PrepareProgramModule();

int DescribeException(const CrashException* exception, char* buffer, int limit, bool detailed);
int ExceptionCodeName(DWORD code, char* buffer, int limit);
int DescribeExceptionModule(const CrashException* exception, char* buffer, int limit, bool withAddress);
int DescribeExceptionFunction(const CrashException* exception, char* buffer, int limit);
int DescribeExceptionFile(const CrashException* exception, char* buffer, int limit, bool withLine);
int DescribeRegisters(const CrashException* exception, char* buffer, int limit);

// Frame flags of DescribeStack.
inline constexpr int kStackModule = 1, kStackFunction = 2, kStackLine = 4, kStackParameters = 8;
int DescribeStack(const CrashException* exception, char* buffer, int limit, int flags);

// " v(a.b.c.d)" after position when module is the program and it has a version block; the
// characters appended.
int AppendModuleVersion(const char* moduleName, char* buffer, int position, int limit);
