#pragma once
// Synchronisation objects with Windows semantics: recursive critical sections, manual- and
// auto-reset events, recursive mutexes with ownership, semaphores, and the wait functions.
// Objects are private to the process: a non-null name is refused with ERROR_NOT_SUPPORTED.
#include "platform/win32/Handle.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Types.h"

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Recursive for the owning thread. Initialise before use, delete after the last use.
struct CRITICAL_SECTION {
  void* impl = nullptr;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);

// A manual-reset event stays signalled until ResetEvent and releases every waiter; an
// auto-reset event releases exactly one waiter and resets itself.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// A mutex is owned by the thread whose wait took it and may be taken again by that thread;
// each level is given back by one ReleaseMutex. ReleaseMutex by another thread fails with
// ERROR_NOT_OWNER.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

// A wait takes one count; ReleaseSemaphore beyond the maximum fails with ERROR_TOO_MANY_POSTS.
HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCSTR name);
HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCWSTR name);
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);

// Returns WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED (with the last error set).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Wait-any returns WAIT_OBJECT_0 + the lowest index of a signalled object and takes only that
// one; wait-all takes all objects at once, only when all are signalled together.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// Signals (an event set, a mutex level released, a semaphore count added) and starts waiting on
// the second object as one step: no signal given to the second object in between is lost.
DWORD SignalObjectAndWait(HANDLE objectToSignal, HANDLE objectToWaitOn, DWORD milliseconds, BOOL alertable);
