/*
 * Implements the lockable objects over Win32 critical sections and kernel handles, with the
 * outcome of a handle wait kept for TimedOut to report.
 */
#include "media/framework/SyncObject.h"

namespace ryxcommon::OS {

CriticalSection::CriticalSection() : section_(std::make_unique<CRITICAL_SECTION>()) {
  InitializeCriticalSection(section_.get());
}

CriticalSection::~CriticalSection() { DeleteCriticalSection(section_.get()); }

void CriticalSection::Lock(DWORD) { EnterCriticalSection(section_.get()); }

void CriticalSection::Unlock() { LeaveCriticalSection(section_.get()); }

HandleSyncObject::~HandleSyncObject() {
  // The handle is null when its creation failed, and there is nothing to close.
  if (handle_) CloseHandle(handle_);
}

void HandleSyncObject::Lock(DWORD milliseconds) {
  timedOut_ = WaitForSingleObject(handle_, milliseconds) == WAIT_TIMEOUT;
}

Event::Event(bool manualReset) : HandleSyncObject(CreateEventA(nullptr, manualReset, FALSE, nullptr)) {}

void Event::Set() { SetEvent(handle()); }

void Event::Reset() { ResetEvent(handle()); }

bool Event::Check() {
  Lock(0);
  return !TimedOut();
}

Mutex::Mutex() : HandleSyncObject(CreateMutexA(nullptr, FALSE, nullptr)) {}

// Windows lets only the owning thread release a mutex, so Unlock must run on the thread that
// locked it.
void Mutex::Unlock() { ReleaseMutex(handle()); }

}  // namespace ryxcommon::OS
