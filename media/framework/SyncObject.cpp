#include "media/framework/SyncObject.h"

namespace ryxcommon::OS {

CriticalSection::CriticalSection() : section_(std::make_unique<CRITICAL_SECTION>()) {
  InitializeCriticalSection(section_.get());
}

CriticalSection::~CriticalSection() { DeleteCriticalSection(section_.get()); }

void CriticalSection::Lock(DWORD) { EnterCriticalSection(section_.get()); }

void CriticalSection::Unlock() { LeaveCriticalSection(section_.get()); }

Event::Event(bool manualReset) : handle_(CreateEventA(nullptr, manualReset, FALSE, nullptr)) {}

Event::~Event() {
  if (handle_) CloseHandle(handle_);
}

void Event::Lock(DWORD milliseconds) { timedOut_ = WaitForSingleObject(handle_, milliseconds) == WAIT_TIMEOUT; }

void Event::Set() { SetEvent(handle_); }

void Event::Reset() { ResetEvent(handle_); }

bool Event::Check() {
  Lock(0);
  return !TimedOut();
}

Mutex::Mutex() : handle_(CreateMutexA(nullptr, FALSE, nullptr)) {}

Mutex::~Mutex() {
  if (handle_) CloseHandle(handle_);
}

void Mutex::Lock(DWORD milliseconds) { timedOut_ = WaitForSingleObject(handle_, milliseconds) == WAIT_TIMEOUT; }

void Mutex::Unlock() { ReleaseMutex(handle_); }

}  // namespace ryxcommon::OS
