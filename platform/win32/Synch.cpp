/*
 * Implements events, mutexes, semaphores and the waits on them over a shared kernel-object base,
 * and critical sections directly over std::recursive_mutex. Handles are resolved to objects, and
 * object state is changed, while the one process-wide ObjectLock is held, so the classes need no
 * locks of their own. A change that can satisfy a wait calls WakeWaiters; the wait functions
 * validate their handles and pass the still-held lock to WaitLocked. IsSignalled tells whether a
 * given thread could take the object, and Acquire applies the effect of taking it.
 */
#include "platform/win32/Synch.h"

#include <mutex>

#include "platform/win32/KernelObject.h"
#include "platform/win32/Thread.h"

using win32_detail::FindHandle;
using win32_detail::KernelObject;
using win32_detail::ObjectLock;

namespace {

// The two kinds of event differ only in Acquire: taking an auto-reset event clears the signal,
// while a manual-reset one keeps it until Reset. Setting an event that is already set leaves one
// signal, as the state is a flag and not a count.
class EventObject final : public KernelObject {
 public:
  EventObject(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}
  bool IsSignalled(DWORD) const override { return signalled_; }
  void Acquire(DWORD) override {
    if (!manualReset_) signalled_ = false;
  }
  void Set() {
    signalled_ = true;
    WakeWaiters();
  }
  void Reset() { signalled_ = false; }

 private:
  const bool manualReset_;
  bool signalled_;
};

// Ownership is a thread id plus a level count, and the two move together: owner_ is 0 exactly when
// levels_ is 0. This relies on thread ids never being 0.
class MutexObject final : public KernelObject {
 public:
  explicit MutexObject(DWORD owner) : owner_(owner), levels_(owner ? 1 : 0) {}
  // The owner sees its own mutex as signalled, so a repeated wait by that thread succeeds at once
  // and adds a level instead of deadlocking.
  bool IsSignalled(DWORD threadId) const override { return owner_ == 0 || owner_ == threadId; }
  void Acquire(DWORD threadId) override {
    owner_ = threadId;
    ++levels_;
  }
  bool Release(DWORD threadId) {
    if (owner_ != threadId) return false;
    // Waiters are woken only when the last level goes. A thread that created the mutex as owner
    // and then waited on it once holds 2 levels, so its first release leaves it owner and the
    // second frees it.
    if (--levels_ == 0) {
      owner_ = 0;
      WakeWaiters();
    }
    return true;
  }

 private:
  DWORD owner_;  // 0: not owned
  DWORD levels_;
};

// The count stays between 0 and maximum_: CreateSemaphoreOf checks the starting values, Release
// guards the upper end, and Acquire expects IsSignalled to have been true under the same lock.
class SemaphoreObject final : public KernelObject {
 public:
  SemaphoreObject(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}
  bool IsSignalled(DWORD) const override { return count_ > 0; }
  void Acquire(DWORD) override { --count_; }
  bool Release(LONG count, LONG* previous) {
    // Comparing with the remaining room avoids the overflow that count_ + count could cause. With
    // a maximum of 5 and a count of 3, releasing 2 is accepted and releasing 3 is refused with
    // nothing changed.
    if (count <= 0 || count > maximum_ - count_) return false;
    if (previous) *previous = count_;
    count_ += count;
    WakeWaiters();
    return true;
  }

 private:
  LONG count_;
  const LONG maximum_;
};

// The cast gives null both for an unknown handle and for a handle to another kind of object, so
// either ends in ERROR_INVALID_HANDLE. Callers hold ObjectLock.
template <class Object>
std::shared_ptr<Object> FindAs(HANDLE handle) {
  auto object = std::dynamic_pointer_cast<Object>(FindHandle(handle));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// The shared end of the create functions. Any non-null name is refused, even an empty one, and the
// object already built is then freed with its last reference.
template <class Char>
HANDLE Insert(const Char* name, std::shared_ptr<KernelObject> object) {
  if (name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return win32_detail::InsertHandle(std::move(object));
}

// Gives the object the signal of SignalObjectAndWait; false with the last error set when it cannot.
bool Signal(KernelObject& object) {
  if (auto* event = dynamic_cast<EventObject*>(&object)) {
    event->Set();
    return true;
  }
  if (auto* mutex = dynamic_cast<MutexObject*>(&object)) {
    if (mutex->Release(GetCurrentThreadId())) return true;
    SetLastError(ERROR_NOT_OWNER);
    return false;
  }
  if (auto* semaphore = dynamic_cast<SemaphoreObject*>(&object)) {
    // A signal is worth one count, so this fails only when the semaphore is already at its
    // maximum.
    if (semaphore->Release(1, nullptr)) return true;
    SetLastError(ERROR_TOO_MANY_POSTS);
    return false;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

}  // namespace

// The mutex is allocated here and owned by the section until DeleteCriticalSection frees it; the
// enter, try and leave functions dereference impl without a null check.
void InitializeCriticalSection(LPCRITICAL_SECTION section) { section->impl = new std::recursive_mutex; }

void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  delete static_cast<std::recursive_mutex*>(section->impl);
  section->impl = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { static_cast<std::recursive_mutex*>(section->impl)->lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return static_cast<std::recursive_mutex*>(section->impl)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section) { static_cast<std::recursive_mutex*>(section->impl)->unlock(); }

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  return Insert(name, std::make_shared<EventObject>(manualReset, initialState));
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return Insert(name, std::make_shared<EventObject>(manualReset, initialState));
}

// Lookup and change happen under one hold of the lock, so no wait can see the event between them.
template <class Change>
static BOOL ChangeEvent(HANDLE event, Change change) {
  std::lock_guard<std::mutex> lock(ObjectLock());
  auto object = FindAs<EventObject>(event);
  if (!object) return FALSE;
  change(*object);
  return TRUE;
}

BOOL SetEvent(HANDLE event) {
  return ChangeEvent(event, [](EventObject& object) { object.Set(); });
}

BOOL ResetEvent(HANDLE event) {
  return ChangeEvent(event, [](EventObject& object) { object.Reset(); });
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  return Insert(name, std::make_shared<MutexObject>(initialOwner ? GetCurrentThreadId() : 0));
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  return Insert(name, std::make_shared<MutexObject>(initialOwner ? GetCurrentThreadId() : 0));
}

BOOL ReleaseMutex(HANDLE mutex) {
  std::lock_guard<std::mutex> lock(ObjectLock());
  auto object = FindAs<MutexObject>(mutex);
  if (!object) return FALSE;
  if (!object->Release(GetCurrentThreadId())) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

template <class Char>
static HANDLE CreateSemaphoreOf(LONG initialCount, LONG maximumCount, const Char* name) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Insert(name, std::make_shared<SemaphoreObject>(initialCount, maximumCount));
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name) {
  return CreateSemaphoreOf(initialCount, maximumCount, name);
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  return CreateSemaphoreOf(initialCount, maximumCount, name);
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount) {
  std::lock_guard<std::mutex> lock(ObjectLock());
  auto object = FindAs<SemaphoreObject>(semaphore);
  if (!object) return FALSE;
  if (!object->Release(releaseCount, previousCount)) {
    // Release reports both refusals as false, so the sign of the count tells a bad argument from a
    // full semaphore.
    SetLastError(releaseCount <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::unique_lock<std::mutex> lock(ObjectLock());
  // These references keep the objects alive for the whole wait, even if another thread closes a
  // handle meanwhile.
  std::vector<std::shared_ptr<KernelObject>> objects;
  for (DWORD i = 0; i < count; ++i) {
    auto object = FindHandle(handles[i]);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    // Taking one object twice in a single wait-all step has no meaning.
    if (waitAll)
      for (const auto& earlier : objects)
        if (earlier == object) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
    objects.push_back(std::move(object));
  }
  return win32_detail::WaitLocked(lock, objects, waitAll, milliseconds);
}

DWORD SignalObjectAndWait(HANDLE objectToSignal, HANDLE objectToWaitOn, DWORD milliseconds, BOOL) {
  std::unique_lock<std::mutex> lock(ObjectLock());
  auto signalled = FindHandle(objectToSignal);
  auto awaited = FindHandle(objectToWaitOn);
  // Both handles are checked before anything is signalled, so a bad second handle leaves the first
  // object untouched.
  if (!signalled || !awaited) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  if (!Signal(*signalled)) return WAIT_FAILED;
  // The lock has been held since before the signal and passes straight into the wait, which is
  // what makes the two a single step.
  return win32_detail::WaitLocked(lock, {awaited}, false, milliseconds);
}
