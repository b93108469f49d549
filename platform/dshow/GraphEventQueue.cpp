/*
 * Collects events from whichever thread raises them and hands them out in arrival order, while
 * tracking separately whether the current run has completed. One mutex guards the queue, the
 * counters and the flags, and one condition variable serves both kinds of waiter. BeginRun must
 * come before the renderers report, since a completion outside a run is either dropped or not
 * recorded.
 */
#include "platform/dshow/GraphEventQueue.h"

#include <chrono>

#include "platform/win32/Synch.h"

GraphEventQueue::GraphEventQueue() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

GraphEventQueue::~GraphEventQueue() { CloseHandle(handle_); }

void GraphEventQueue::Queue(const Event& event) {
  if (noNotify_) return;
  events_.push_back(event);
  SetEvent(handle_);
  changed_.notify_all();
}

void GraphEventQueue::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
  std::lock_guard<std::mutex> lock(lock_);
  const bool completion = code == EC_COMPLETE || code == EC_ERRORABORT || code == EC_USERABORT;
  if (code == EC_COMPLETE && !cancelled_.count(EC_COMPLETE)) {
    // One per renderer: a renderer that names itself in param2 is counted once.
    if (!running_) return;
    // With two renderers, A reporting twice counts once and B's report brings completions_ to 2,
    // so one event goes out. Reports with a zero param2 can't be told apart and each one counts.
    if (param2 != 0 && !completedRenderers_.insert(param2).second) return;
    if (++completions_ < renderers_) return;
    param1 = S_OK;
    param2 = 0;
  }
  // Kept apart from the queue, so taking the event with GetEvent doesn't hide the completion from
  // WaitForCompletion. The first completion code of a run wins.
  if (completion && running_ && !completed_) {
    completed_ = true;
    completionCode_ = code;
  }
  Queue({code, param1, param2});
}

HRESULT GraphEventQueue::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, DWORD milliseconds) {
  if (!code || !param1 || !param2) return E_POINTER;
  std::unique_lock<std::mutex> lock(lock_);
  auto ready = [this] { return !events_.empty(); };
  // INFINITE is a marker, not a length: taken as milliseconds it would time out after about 49
  // days.
  if (milliseconds == INFINITE)
    changed_.wait(lock, ready);
  else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), ready)) {
    *code = 0;
    *param1 = *param2 = 0;
    return E_ABORT;
  }
  const Event event = events_.front();
  events_.pop_front();
  if (events_.empty()) ResetEvent(handle_);
  *code = event.code;
  *param1 = event.param1;
  *param2 = event.param2;
  return S_OK;
}

HRESULT GraphEventQueue::WaitForCompletion(DWORD milliseconds, LONG* code) {
  if (!code) return E_POINTER;
  std::unique_lock<std::mutex> lock(lock_);
  *code = 0;
  if (!running_) return VFW_E_WRONG_STATE;
  auto done = [this] { return completed_ || !running_; };
  if (milliseconds == INFINITE)
    changed_.wait(lock, done);
  else if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), done))
    return E_ABORT;
  // The wait also ends when EndRun clears running_; a completion recorded before that is still
  // reported.
  if (!completed_) return VFW_E_WRONG_STATE;
  *code = completionCode_;
  return S_OK;
}

void GraphEventQueue::SetDefaultHandling(LONG code, bool on) {
  std::lock_guard<std::mutex> lock(lock_);
  if (on)
    cancelled_.erase(code);
  else
    cancelled_.insert(code);
}

void GraphEventQueue::SetNoNotify(bool on) {
  std::lock_guard<std::mutex> lock(lock_);
  noNotify_ = on;
  if (on) {
    events_.clear();
    ResetEvent(handle_);
  }
}

bool GraphEventQueue::NoNotify() const {
  std::lock_guard<std::mutex> lock(lock_);
  return noNotify_;
}

void GraphEventQueue::BeginRun(int renderers) {
  std::lock_guard<std::mutex> lock(lock_);
  running_ = true;
  renderers_ = renderers;
  completions_ = 0;
  completedRenderers_.clear();
  completed_ = false;
}

void GraphEventQueue::EndRun() {
  std::lock_guard<std::mutex> lock(lock_);
  running_ = false;
  changed_.notify_all();
}
