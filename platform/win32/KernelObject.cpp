/*
 * Keeps the process-wide handle table and carries out waits on the objects in it. Both rest on one
 * mutex: InsertHandle and CloseHandle take ObjectLock themselves, while FindHandle, WaitLocked and
 * WakeWaiters need it held by the caller. A thread that must block registers a Waiter on the
 * objects it waits for. WakeWaiters then takes the objects on the sleeper's behalf, stores the
 * result and wakes it.
 */
#include "platform/win32/KernelObject.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>

#include "platform/win32/Handle.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Synch.h"
#include "platform/win32/Thread.h"

namespace win32_detail {
namespace {

struct HandleTable {
  std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
  // Handle values are never reused, so a stale handle cannot reach a newer object.
  std::uintptr_t next = 0x100;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

}  // namespace

void KernelObject::AddWaiter(Waiter* waiter) { waiters_.push_back(waiter); }

void KernelObject::RemoveWaiter(Waiter* waiter) {
  // Erases every entry of this waiter. If a wait lists the same object twice, the first call
  // removes both entries and the second finds nothing.
  waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), waiter), waiters_.end());
}


std::mutex& ObjectLock() {
  static std::mutex lock;
  return lock;
}

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  std::lock_guard<std::mutex> lock(ObjectLock());
  HandleTable& table = Table();
  std::uintptr_t value = table.next;
  // The first handles are 0x100 and 0x104, which keeps them apart from null.
  table.next += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
  auto& objects = Table().objects;
  auto it = objects.find(reinterpret_cast<std::uintptr_t>(handle));
  return it == objects.end() ? nullptr : it->second;
}

namespace {

// Keeps the waiter registered on every object for the duration of one blocking wait.
class WaiterRegistration {
 public:
  WaiterRegistration(const std::vector<std::shared_ptr<KernelObject>>& objects, Waiter* waiter)
      : objects_(objects), waiter_(waiter) {
    for (const auto& object : objects_) object->AddWaiter(waiter_);
  }
  ~WaiterRegistration() {
    for (const auto& object : objects_) object->RemoveWaiter(waiter_);
  }
  WaiterRegistration(const WaiterRegistration&) = delete;
  WaiterRegistration& operator=(const WaiterRegistration&) = delete;

 private:
  // A reference, not a copy: the vector must outlive the registration. Its shared_ptrs keep the
  // objects alive even if their handles are closed during the wait.
  const std::vector<std::shared_ptr<KernelObject>>& objects_;
  Waiter* waiter_;
};

// Takes the objects when the wait is satisfied now; returns the WAIT_ code or WAIT_TIMEOUT.
DWORD TryTake(const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll, DWORD threadId) {
  if (waitAll) {
    // All objects are tested before the first is taken, so an unsatisfied wait for all leaves none
    // of them acquired.
    for (const auto& object : objects)
      if (!object->IsSignalled(threadId)) return WAIT_TIMEOUT;
    for (const auto& object : objects) object->Acquire(threadId);
    return WAIT_OBJECT_0;
  }
  // The lowest signalled index wins: if objects 1 and 2 are signalled, only 1 is taken and
  // WAIT_OBJECT_0 + 1 is returned.
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i]->IsSignalled(threadId)) {
      objects[i]->Acquire(threadId);
      return WAIT_OBJECT_0 + static_cast<DWORD>(i);
    }
  }
  return WAIT_TIMEOUT;
}

}  // namespace

void KernelObject::WakeWaiters() {
  // Satisfying a waiter may take this object again; a copy keeps the walk valid.
  const std::vector<Waiter*> waiters = waiters_;
  for (Waiter* waiter : waiters) {
    // Waiters are served in the order they registered. One served earlier in this walk may have
    // used up the signal, and then the walk stops.
    if (!IsSignalled(waiter->threadId)) break;
    // A waiter that already has its result stays registered until its thread runs again; serving
    // it twice would take objects nobody asked for.
    if (waiter->result != Waiter::kPending) continue;
    const DWORD result = TryTake(*waiter->objects, waiter->waitAll, waiter->threadId);
    if (result == WAIT_TIMEOUT) continue;
    waiter->result = result;
    waiter->wake.notify_one();
  }
}

DWORD WaitLocked(std::unique_lock<std::mutex>& lock, const std::vector<std::shared_ptr<KernelObject>>& objects,
                 bool waitAll, DWORD milliseconds) {
  const DWORD threadId = GetCurrentThreadId();
  DWORD result = TryTake(objects, waitAll, threadId);
  if (result != WAIT_TIMEOUT || milliseconds == 0) return result;

  // Fixed once, so waking without a result does not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  Waiter waiter{&objects, waitAll, threadId};
  // Declared after waiter and so destroyed before it, which takes the pointers out of the objects
  // while the waiter still exists. The lock is held again by then.
  WaiterRegistration registration(objects, &waiter);
  while (waiter.result == Waiter::kPending) {
    if (milliseconds == INFINITE) {
      waiter.wake.wait(lock);
    } else if (waiter.wake.wait_until(lock, deadline) == std::cv_status::timeout &&
               waiter.result == Waiter::kPending) {
      // Only a result still pending counts as a time-out. WakeWaiters may have taken the objects
      // just as the deadline passed, and dropping that result would lose them.
      return WAIT_TIMEOUT;
    }
  }
  return waiter.result;
}

}  // namespace win32_detail

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<win32_detail::KernelObject> released;  // destroyed after the lock is left
  std::lock_guard<std::mutex> lock(win32_detail::ObjectLock());
  auto& objects = win32_detail::Table().objects;
  auto it = objects.find(reinterpret_cast<std::uintptr_t>(handle));
  if (it == objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Without this move, erase could run the object's destructor while the lock is held.
  released = std::move(it->second);
  objects.erase(it);
  return TRUE;
}
