/*
 * Runs Windows-style threads on detached std::threads and keeps thread-local slots whose values
 * expire when a slot is allocated again. A ThreadObject is shared by the handle and the running
 * thread, and its suspend count, exit code and finished flag change under ObjectLock. CreateThread
 * starts RunThread, which holds back the start routine until the suspend count is 0 and finally
 * publishes the exit code and wakes waiters. The slot table has a separate lock, and each thread
 * keeps its own array of values.
 */
#include "platform/win32/Thread.h"

#include <array>
#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>

#include "platform/win32/KernelObject.h"
#include "platform/win32/LastError.h"

using win32_detail::FindHandle;
using win32_detail::KernelObject;
using win32_detail::ObjectLock;

namespace {

std::atomic<DWORD> g_nextThreadId{1};
// 0 means that no id has been assigned yet. RunThread fills it for threads started here; other
// threads draw one on their first GetCurrentThreadId call.
thread_local DWORD t_threadId = 0;

class ThreadObject final : public KernelObject {
 public:
  ThreadObject(DWORD id, bool suspended) : id(id), suspendCount(suspended ? 1 : 0) {}
  bool IsSignalled(DWORD) const override { return finished; }

  // Guarded by ObjectLock().
  const DWORD id;
  DWORD suspendCount;
  // Kept apart from exitCode, because a start routine may itself return 259, the value of
  // STILL_ACTIVE; only this flag decides whether the handle is signalled.
  bool finished = false;
  DWORD exitCode = STILL_ACTIVE;
  int priority = THREAD_PRIORITY_NORMAL;
  std::condition_variable resumed;
};

std::shared_ptr<ThreadObject> FindThread(HANDLE handle) {
  auto object = std::dynamic_pointer_cast<ThreadObject>(FindHandle(handle));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

void RunThread(const std::shared_ptr<ThreadObject>& self, LPTHREAD_START_ROUTINE start, LPVOID parameter) {
  // Set before the start routine runs, so GetCurrentThreadId inside the thread agrees with the id
  // that CreateThread reports.
  t_threadId = self->id;
  {
    std::unique_lock<std::mutex> lock(ObjectLock());
    // A thread created suspended already exists and parks here. The predicate is tested first, so
    // a resume that came before this point is not missed.
    self->resumed.wait(lock, [&] { return self->suspendCount == 0; });
  }
  // Called without ObjectLock, since the routine may itself wait, signal or create threads, all of
  // which take that lock.
  DWORD exitCode = start(parameter);
  std::lock_guard<std::mutex> lock(ObjectLock());
  // The exit code and the flag change under one lock, so a thread that sees the handle signalled
  // also finds the final code.
  self->exitCode = exitCode;
  self->finished = true;
  self->WakeWaiters();
}

// Slots of thread-local storage. A slot's generation changes when it is allocated, so values
// that threads stored under an earlier allocation of the same index read as null.
constexpr DWORD kTlsSlots = 1088;
std::mutex g_tlsLock;
std::array<bool, kTlsSlots> g_tlsUsed{};
// Atomic because TlsGetValue and TlsSetValue read it after TlsIndexInUse has released g_tlsLock.
std::array<std::atomic<std::uint64_t>, kTlsSlots> g_tlsGeneration{};

struct TlsValue {
  std::uint64_t generation = 0;
  LPVOID value = nullptr;
};
thread_local std::array<TlsValue, kTlsSlots> t_tls{};

bool TlsIndexInUse(DWORD index) {
  if (index >= kTlsSlots) return false;
  std::lock_guard<std::mutex> lock(g_tlsLock);
  return g_tlsUsed[index];
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto self = std::make_shared<ThreadObject>(g_nextThreadId++, (creationFlags & CREATE_SUSPENDED) != 0);
  try {
    // The running thread holds its own reference; the handle may be closed before it ends.
    std::thread(RunThread, self, start, parameter).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = self->id;
  return win32_detail::InsertHandle(self);
}

std::uintptr_t _beginthreadex(void*, unsigned, unsigned (*start)(void*), void* argument, unsigned initFlag,
                              unsigned* threadId) {
  DWORD id = 0;
  HANDLE handle = CreateThread(nullptr, 0, start, argument, initFlag, &id);
  if (handle && threadId) *threadId = id;
  return reinterpret_cast<std::uintptr_t>(handle);
}

DWORD ResumeThread(HANDLE thread) {
  std::lock_guard<std::mutex> lock(ObjectLock());
  auto object = FindThread(thread);
  if (!object) return 0xFFFFFFFF;
  DWORD previous = object->suspendCount;
  // At a count of 0 nothing changes and 0 is returned. One notification is enough, as only the
  // thread itself waits on resumed.
  if (previous > 0 && --object->suspendCount == 0) object->resumed.notify_one();
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  std::lock_guard<std::mutex> lock(ObjectLock());
  auto object = FindThread(thread);
  if (!object || !exitCode) {
    // FindThread has already set the error for a bad handle; this adds one only for a null result
    // pointer.
    if (object) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exitCode = object->exitCode;
  return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
  // Accepts -2 to 2 and the two outliers -15 and 15; 3, for example, is refused.
  bool valid = (priority >= THREAD_PRIORITY_LOWEST && priority <= THREAD_PRIORITY_HIGHEST) ||
               priority == THREAD_PRIORITY_IDLE || priority == THREAD_PRIORITY_TIME_CRITICAL;
  std::lock_guard<std::mutex> lock(ObjectLock());
  auto object = FindThread(thread);
  if (!object) return FALSE;
  if (!valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  object->priority = priority;
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  std::lock_guard<std::mutex> lock(ObjectLock());
  auto object = FindThread(thread);
  return object ? object->priority : THREAD_PRIORITY_ERROR_RETURN;
}

DWORD GetCurrentThreadId() {
  if (t_threadId == 0) t_threadId = g_nextThreadId++;
  return t_threadId;
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD TlsAlloc() {
  std::lock_guard<std::mutex> lock(g_tlsLock);
  for (DWORD index = 0; index < kTlsSlots; ++index) {
    if (!g_tlsUsed[index]) {
      g_tlsUsed[index] = true;
      // Example: the first allocation of a slot makes its generation 1, and values are stored with
      // 1. After a free and a new allocation it is 2, so the old values no longer match and read
      // as null, without visiting the other threads' arrays.
      ++g_tlsGeneration[index];
      return index;
    }
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD index) {
  std::lock_guard<std::mutex> lock(g_tlsLock);
  if (index >= kTlsSlots || !g_tlsUsed[index]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Only the mark is cleared: what the stored pointers refer to is not freed, and remains the
  // caller's to release.
  g_tlsUsed[index] = false;
  return TRUE;
}

LPVOID TlsGetValue(DWORD index) {
  if (!TlsIndexInUse(index)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A stored null and a failure both return null, so the last error is cleared on success to let
  // callers tell them apart.
  SetLastError(ERROR_SUCCESS);
  const TlsValue& slot = t_tls[index];
  return slot.generation == g_tlsGeneration[index] ? slot.value : nullptr;
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
  if (!TlsIndexInUse(index)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t_tls[index] = {g_tlsGeneration[index].load(), value};
  return TRUE;
}
