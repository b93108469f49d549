#pragma once
// Lockable objects with one interface (critical section, event, mutex) and the scoped Lock.
#include <atomic>
#include <memory>

#include "platform/win32/Synch.h"

namespace ryxcommon::OS {

class SyncObject {
 public:
  // Waits up to `milliseconds` (INFINITE: no limit); see TimedOut for the outcome.
  virtual void Lock(DWORD milliseconds) = 0;
  virtual void Unlock() = 0;
  // Whether the last Lock gave up at its time-out.
  virtual bool TimedOut() const { return false; }
  virtual ~SyncObject() = default;
};

// Recursive for the owning thread; the time-out is ignored.
class CriticalSection final : public SyncObject {
 public:
  CriticalSection();
  ~CriticalSection() override;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Lock(DWORD milliseconds) override;
  void Unlock() override;

 private:
  std::unique_ptr<CRITICAL_SECTION> section_;
};

// The common part of the event and the mutex: a kernel handle that Lock waits on.
class HandleSyncObject : public SyncObject {
 public:
  ~HandleSyncObject() override;
  HandleSyncObject(const HandleSyncObject&) = delete;
  HandleSyncObject& operator=(const HandleSyncObject&) = delete;

  void Lock(DWORD milliseconds) override;
  bool TimedOut() const override { return timedOut_; }

 protected:
  explicit HandleSyncObject(HANDLE handle) : handle_(handle) {}
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
  std::atomic<bool> timedOut_{false};
};

// An unnamed event, initially unsignalled. Lock waits for it; Unlock does nothing.
class Event final : public HandleSyncObject {
 public:
  explicit Event(bool manualReset);

  void Unlock() override {}

  void Set();
  void Reset();
  // Polls: true when the event is signalled (an auto-reset event is taken by the poll).
  bool Check();
};

// An unnamed mutex, re-entrant for the owning thread.
class Mutex final : public HandleSyncObject {
 public:
  Mutex();

  void Unlock() override;
  // For code that waits on the mutex itself (an allocator sharing its owner's lock).
  HANDLE Handle() const { return handle(); }
};

// Locks the object for the guard's scope. It does not look at TimedOut.
class Lock {
 public:
  explicit Lock(SyncObject* object, DWORD milliseconds = INFINITE) : object_(object) { object_->Lock(milliseconds); }
  ~Lock() { object_->Unlock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  SyncObject* object_;
};

}  // namespace ryxcommon::OS
