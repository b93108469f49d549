#pragma once
// The restart timer: after the owner's restart interval, counted in whole waits of a minute,
// the session is stopped and the program replaced by a new process started from its stored
// command line.
#include <atomic>
#include <functional>

#include "media/framework/Thread.h"
#include "platform/win32/Types.h"

class CVendaroCmd;

class CAutoRestart final : public ryxcommon::OS::Thread {
 public:
  // Ends this process with the code, its output flushed: the restart's last step.
  static void EndProcess(int exitCode);

  // minuteMilliseconds and endProcess are the tests' own; the program uses a real minute and
  // EndProcess.
  explicit CAutoRestart(CVendaroCmd* owner, DWORD minuteMilliseconds = 60000,
                        std::function<void(int)> endProcess = EndProcess);
  ~CAutoRestart() override;

  // Counts the minutes and restarts; returns 0 when stopped (or without an interval). The
  // process ends with code 0 once the new one has started, with 1 when it could not be started.
  DWORD Run();
  // true: the count ends at once without a restart, also when given before the thread runs;
  // false: clears a stop not yet seen.
  void Stop(bool stop);

 private:
  DWORD ThreadProc() override { return Run(); }
  void Restart();

  CVendaroCmd* m_owner;
  DWORD m_minuteMilliseconds;
  std::function<void(int)> m_endProcess;
  unsigned m_minutes = 0;
  // The stop asked for, checked before every wait: the event only wakes a wait under way.
  std::atomic<bool> m_stopRequested{false};
  HANDLE m_stopEvent;
};
