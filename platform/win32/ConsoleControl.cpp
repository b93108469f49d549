/*
 * Turns SIGINT, SIGHUP and SIGTERM into calls of console control handlers. The first registration
 * creates a pipe, starts a detached thread and sets the signal handler. From then on a signal
 * travels as one byte through the pipe to that thread, which calls the routines under the lock
 * that guards their list. If none returns TRUE, the thread restores the default action and raises
 * the signal again.
 */
#include "platform/win32/ConsoleControl.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/LastError.h"

namespace {

struct ControlSignal {
  int signal;
  DWORD ctrlType;
};

constexpr ControlSignal kSignals[] = {
    {SIGINT, CTRL_C_EVENT},
    {SIGHUP, CTRL_CLOSE_EVENT},
    {SIGTERM, CTRL_SHUTDOWN_EVENT},
};

// The signal handler's only work: the signal's number into the pipe.
int g_pipe[2] = {-1, -1};

void OnSignal(int signal) {
  // The interrupted code may be about to read errno, which write can change, so the old value is
  // put back.
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = write(g_pipe[1], &number, 1);
  errno = saved;
}

struct Handlers {
  std::mutex lock;
  std::vector<PHANDLER_ROUTINE> routines;
  bool installed = false;
};

Handlers& Registered() {
  static Handlers handlers;
  return handlers;
}

DWORD CtrlTypeOf(int signal) {
  for (const ControlSignal& each : kSignals)
    if (each.signal == signal) return each.ctrlType;
  return CTRL_C_EVENT;
}

// The default action must be in place before raise, or the signal would only go round through the
// pipe again.
void EndByDefaultAction(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

void Dispatch() {
  for (;;) {
    unsigned char number = 0;
    const ssize_t got = read(g_pipe[0], &number, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) return;
    Handlers& handlers = Registered();
    bool handled = false;
    {
      // Held during the calls, which makes a removal wait for a running routine. The mutex is not
      // recursive, so a routine must not call SetConsoleCtrlHandler itself.
      std::lock_guard<std::mutex> hold(handlers.lock);
      for (auto it = handlers.routines.rbegin(); it != handlers.routines.rend() && !handled; ++it)
        handled = (*it)(CtrlTypeOf(number)) != FALSE;
    }
    if (!handled) EndByDefaultAction(number);
  }
}

// Once per process: the pipe, the dispatching thread and the signal handlers.
bool Install() {
  // The pipe comes first because both the thread and OnSignal use its ends.
  if (pipe2(g_pipe, O_CLOEXEC) != 0) return false;
  std::thread(Dispatch).detach();
  for (const ControlSignal& each : kSignals) {
    struct sigaction previous {};
    sigaction(each.signal, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(each.signal, &action, nullptr);
  }
  return true;
}

}  // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  if (handler == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Handlers& handlers = Registered();
  std::lock_guard<std::mutex> hold(handlers.lock);
  if (add) {
    // Stays true after the last routine is removed; a signal then still passes through the pipe
    // and ends in the default action.
    if (!handlers.installed) handlers.installed = Install();
    if (!handlers.installed) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    // Duplicates are kept, so a handler added twice needs two removals.
    handlers.routines.push_back(handler);
    return TRUE;
  }
  const auto found = std::find(handlers.routines.rbegin(), handlers.routines.rend(), handler);
  if (found == handlers.routines.rend()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // base() of a reverse iterator points one element past it, so it is advanced once first. From A,
  // B, A the last A is erased.
  handlers.routines.erase(std::next(found).base());
  return TRUE;
}
