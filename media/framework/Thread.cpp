/*
 * Runs a worker thread and passes it one request at a time. Call stores the code and data, sets
 * requestEvent_ and sleeps on replyEvent_ until the worker calls Reply. The thread handle lives in
 * one atomic slot, which also tells whether a worker exists.
 */
#include "media/framework/Thread.h"

#include "media/framework/Platform.h"
#include "platform/win32/Thread.h"

namespace ryxcommon::OS {

Thread::Thread(bool flag) : m_flag(flag) {}

Thread::~Thread() { Close(); }

bool Thread::Create() {
  Lock lock(&requestLock_);
  if (thread_.load()) return false;
  // Started suspended so that the handle is stored before the body can end and clear it.
  auto handle = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, InitialThreadProc, this, CREATE_SUSPENDED, nullptr));
  if (!handle) return false;
  thread_ = handle;
  ResumeThread(handle);
  return true;
}

LONG Thread::Call(DWORD code, void* data) {
  // Held until the reply arrives, so a second caller cannot overwrite the code or data of a
  // request in progress.
  Lock lock(&requestLock_);
  if (!thread_.load()) return E_UNEXPECTED;
  requestCode_ = code;
  requestData_ = data;
  requestEvent_.Set();
  replyEvent_.Lock(INFINITE);
  requestCode_ = 0;
  return replyValue_;
}

LONG Thread::CallWorker(DWORD code) { return Call(code, nullptr); }

LONG Thread::CallWorkerWithData(DWORD code, void* data) { return Call(code, data); }

bool Thread::ThreadExists() {
  Lock lock(&requestLock_);
  return thread_.load() != nullptr;
}

void Thread::Close() {
  // The exchange lets just one side take the handle: either Close joins and closes it, or the
  // ending worker closes it itself.
  if (HANDLE handle = thread_.exchange(nullptr)) {
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
  }
}

DWORD Thread::GetRequest() {
  requestEvent_.Lock(INFINITE);
  return requestCode_;
}

bool Thread::CheckRequest(DWORD* code) {
  if (!requestEvent_.Check()) return false;
  *code = requestCode_;
  return true;
}

bool Thread::WaitForRequest(DWORD milliseconds, DWORD* code) {
  requestEvent_.Lock(milliseconds);
  // The event is manual-reset, so the wait above did not consume the signal and this poll still
  // sees it.
  return CheckRequest(code);
}

void Thread::Reply(LONG value) {
  replyValue_ = value;
  // Must come before replyEvent_ is set: a released caller could post its next request at once,
  // and a later reset would erase it.
  requestEvent_.Reset();
  replyEvent_.Set();
}

unsigned Thread::InitialThreadProc(void* object) {
  auto* self = static_cast<Thread*>(object);
  Platform apartment;
  const DWORD result = self->ThreadProc();
  // The object may be gone once the slot is clear; nothing below touches it.
  if (HANDLE handle = self->thread_.exchange(nullptr)) CloseHandle(handle);
  return result;
}

}  // namespace ryxcommon::OS
