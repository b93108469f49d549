#include "vendarocmd/AutoRestart.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/win32/CommandLine.h"
#include "platform/win32/Handle.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Synch.h"
#include "platform/win32/WideFormat.h"
#include "vendarocmd/VendaroCmd.h"

void CAutoRestart::EndProcess(int exitCode) {
  std::fflush(nullptr);
  _exit(exitCode);
}

CAutoRestart::CAutoRestart(CVendaroCmd* owner, DWORD minuteMilliseconds, std::function<void(int)> endProcess)
    : m_owner(owner),
      m_minuteMilliseconds(minuteMilliseconds),
      m_endProcess(std::move(endProcess)),
      m_stopEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

CAutoRestart::~CAutoRestart() {
  Stop(true);
  Close();
  CloseHandle(m_stopEvent);
}

void CAutoRestart::Stop(bool stop) {
  m_stopRequested = stop;
  if (stop)
    SetEvent(m_stopEvent);
  else
    ResetEvent(m_stopEvent);
}

// The stop event is not reset here: a stop given before the thread came to run would be lost.
DWORD CAutoRestart::Run() {
  if (m_owner == nullptr) return 0;
  const unsigned interval = m_owner->RestartMinutes();
  if (interval == 0) return 0;
  // Whole waits only: changes of the system time do not move the restart.
  for (;;) {
    if (m_stopRequested) return 0;
    if (m_minutes >= interval) {
      Restart();
      return 0;
    }
    if (WaitForSingleObject(m_stopEvent, m_minuteMilliseconds) != WAIT_TIMEOUT) return 0;
    ++m_minutes;
  }
}

void CAutoRestart::Restart() {
  // The session has ended on its own (a stop on request, an error) and the program is ending: a
  // new process would undo that stop.
  if (m_owner->StopForRestart() == E_UNEXPECTED) return;
  m_owner->Log(u"Restarting Application...");
  std::u16string commandLine = m_owner->StoredCommandLine();
  commandLine.reserve(commandLine.size() + 1);
  STARTUPINFOW startup{sizeof(STARTUPINFOW)};
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    m_endProcess(0);
    return;
  }
  m_owner->Log(FormatUtf16(u"CreateProcess failed (%d).", static_cast<int>(GetLastError())));
  // The session is stopped and no new one follows: the program ends as a run that failed.
  m_endProcess(1);
}
