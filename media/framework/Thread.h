#pragma once
// Worker-thread base with a synchronous request/reply handshake.
//
// Caller side: Create starts the worker; CallWorker(code) posts a request code (never 0) and
// blocks until the worker replies; callers from several threads are served one at a time.
// Worker side, inside ThreadProc only: GetRequest blocks for the next request, CheckRequest polls
// between units of work, GetRequestData gives the data of CallWorkerWithData, and Reply answers;
// every request read must be answered. The worker runs in its own COM apartment; when ThreadProc
// returns the object has no thread and Create may start a new one.
//
// A derived class must Close (stop and join its worker) in its own destructor: ThreadProc is
// virtual and cannot run once the derived part is gone.
#include <atomic>

#include "media/framework/SyncObject.h"
#include "platform/com/HResult.h"

namespace ryxcommon::OS {

class Thread {
 public:
  explicit Thread(bool flag = false);
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // False when a thread is already held or cannot be started.
  bool Create();
  // The worker's reply; E_UNEXPECTED at once when no thread runs.
  LONG CallWorker(DWORD code);
  LONG CallWorkerWithData(DWORD code, void* data);
  bool ThreadExists();
  // Joins a thread whose handle is still held; ask the worker to stop first. Never call it
  // from the worker itself.
  void Close();

 protected:
  virtual DWORD ThreadProc() = 0;

  DWORD GetRequest();
  // True with the pending code in *code; the request stays pending until Reply.
  bool CheckRequest(DWORD* code);
  // CheckRequest that waits up to the time for a request to come.
  bool WaitForRequest(DWORD milliseconds, DWORD* code);
  void* GetRequestData() const { return requestData_; }
  void Reply(LONG value);

  // Not taken by the base; for the derived class's own state.
  CriticalSection m_lock;
  // Kept for the derived class; the base does not read it.
  const bool m_flag;

 private:
  static unsigned InitialThreadProc(void* object);
  LONG Call(DWORD code, void* data);

  CriticalSection requestLock_;
  std::atomic<HANDLE> thread_{nullptr};
  Event requestEvent_{true};
  Event replyEvent_{false};
  DWORD requestCode_ = 0;
  void* requestData_ = nullptr;
  LONG replyValue_ = 0;
};

}  // namespace ryxcommon::OS
