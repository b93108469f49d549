#pragma once
// Internal to platform/win32: the waitable-object core shared by the synchronisation and thread
// code. Callers use Synch.h and Thread.h, never this header.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/Types.h"

namespace win32_detail {

class KernelObject;

// One blocked WaitFor... call; it sits in the waiter list of every object it waits on. A signal
// satisfies waiters in arrival order at the moment it is given (taking the objects for them),
// as Windows does, so two quick SetEvent calls on an auto-reset event wake two waiters.
struct Waiter {
  static constexpr DWORD kPending = 0xFFFFFFFE;

  Waiter(const std::vector<std::shared_ptr<KernelObject>>* objects, bool waitAll, DWORD threadId)
      : objects(objects), waitAll(waitAll), threadId(threadId) {}

  const std::vector<std::shared_ptr<KernelObject>>* objects;
  bool waitAll;
  DWORD threadId;
  DWORD result = kPending;
  std::condition_variable wake;
};

// Every kernel object's state is guarded by the one lock returned by ObjectLock(). A single lock
// makes wait-all and SignalObjectAndWait atomic without lock ordering between objects.
class KernelObject {
 public:
  virtual ~KernelObject() = default;

  // Whether a wait by the thread with this id would be satisfied now.
  virtual bool IsSignalled(DWORD threadId) const = 0;
  // Takes what a satisfied wait takes (an auto-reset event's signal, a mutex level, a count).
  virtual void Acquire(DWORD threadId) { (void)threadId; }

  void AddWaiter(Waiter* waiter);
  void RemoveWaiter(Waiter* waiter);
  // Call after the object became signalled: hands it to the waiters it now satisfies.
  void WakeWaiters();

 private:
  std::vector<Waiter*> waiters_;
};

std::mutex& ObjectLock();

HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
// Call with ObjectLock() held; null when the handle is unknown.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);

// Blocks until one (waitAll false) or all of the objects are signalled, or the time-out passes.
// Call with `lock` holding ObjectLock(). Returns WAIT_OBJECT_0 + index or WAIT_TIMEOUT.
DWORD WaitLocked(std::unique_lock<std::mutex>& lock, const std::vector<std::shared_ptr<KernelObject>>& objects,
                 bool waitAll, DWORD milliseconds);

}  // namespace win32_detail
