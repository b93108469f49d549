#pragma once
// The graph's event queue: filled by IMediaEventSink::Notify on any thread (streaming threads
// included), emptied by GetEvent. Its event handle is a manual-reset event, set while the queue
// is not empty. EC_COMPLETE is collected: the application gets one EC_COMPLETE once every
// renderer of the running graph has sent its own, unless default handling is cancelled.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

#include "platform/dshow/GraphInterfaces.h"

class GraphEventQueue {
 public:
  GraphEventQueue();
  ~GraphEventQueue();
  GraphEventQueue(const GraphEventQueue&) = delete;
  GraphEventQueue& operator=(const GraphEventQueue&) = delete;

  void Notify(LONG code, LONG_PTR param1, LONG_PTR param2);
  // E_ABORT when nothing arrived within the time-out (INFINITE: no limit).
  HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, DWORD milliseconds);
  // Waits for the running graph's completion (EC_COMPLETE, EC_ERRORABORT or EC_USERABORT) without
  // taking it off the queue; E_ABORT on time-out.
  HRESULT WaitForCompletion(DWORD milliseconds, LONG* code);
  HANDLE Handle() const { return handle_; }
  void SetDefaultHandling(LONG code, bool on);
  void SetNoNotify(bool on);
  bool NoNotify() const;

  // A run starts: `renderers` EC_COMPLETE notifications make the graph complete.
  void BeginRun(int renderers);
  // The graph stopped: completion counting ends.
  void EndRun();

 private:
  struct Event {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
  };
  void Queue(const Event& event);  // under lock_

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Event> events_;
  HANDLE handle_;
  std::set<LONG> cancelled_;
  bool noNotify_ = false;
  bool running_ = false;
  int renderers_ = 0;
  int completions_ = 0;
  std::set<LONG_PTR> completedRenderers_;
  bool completed_ = false;
  LONG completionCode_ = 0;
};
