#pragma once
// Threads with Windows semantics: a thread handle is signalled when the thread ends, its exit
// code is kept for GetExitCodeThread, and it may start suspended. Thread-local storage slots.
#include "platform/win32/Handle.h"
#include "platform/win32/Types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
using LPDWORD = DWORD*;

constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD STILL_ACTIVE = 259;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;

// The stack size and security attributes are ignored. Returns null (last error set) on failure.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
// The C run time's form: the same thread, the handle as an integer, 0 on failure.
std::uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* argument,
                              unsigned initFlag, unsigned* threadId);

// Returns the suspend count before the call, or 0xFFFFFFFF for a bad handle.
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs, then the value its start routine returned.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// Priorities are recorded and reported back but do not change the Linux scheduling (raising a
// thread's priority needs privileges a normal user lacks).
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);

// Process-unique, never 0; also valid for threads this layer did not start.
DWORD GetCurrentThreadId();

// Sleep(0) gives up the rest of the time slice.
void Sleep(DWORD milliseconds);

DWORD TlsAlloc();
BOOL TlsFree(DWORD index);
// A freed and re-allocated slot reads null in every thread until set again.
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);
