#pragma once
// A worker on the request protocol of Thread that the streaming filters share: request 1 starts
// the work (any other code before it is answered E_UNEXPECTED), then it serves one unit of work
// at a time until request 2 ends the thread; other requests meanwhile are answered E_UNEXPECTED.
#include "media/framework/Thread.h"

namespace ryxcommon::OS {

class RequestWorker : public Thread {
 public:
  static constexpr DWORD kStartRequest = 1;
  static constexpr DWORD kStopRequest = 2;

  // Starts the thread (unless it runs) and asks it to begin; its answer.
  LONG Start();
  // Asks the thread to end and joins it. Never from the worker itself.
  void Finish();

 protected:
  // One unit of work; false when there was none.
  virtual bool ServeOne() = 0;
  // Waits a little for work after ServeOne found none.
  virtual void Idle() = 0;

 private:
  DWORD ThreadProc() final;
};

}  // namespace ryxcommon::OS
