// The restart timer from the console's side.
#include "engine/IVendaroCore.h"
#include "vendarocmd/VendaroCmd.h"

bool CVendaroCmd::StartRestartTimer() { return m_restart && m_autoRestart.Create(); }

// Only signals: the timer may be stopping the session through the command thread right now.
void CVendaroCmd::StopRestartTimer() { m_autoRestart.Stop(true); }

HRESULT CVendaroCmd::StopForRestart() {
  m_timerService->RemoveTimer(kPollTimerId);
  // Without a command thread there is no session to stop; one that has ended has closed its queue
  // and answers at once. Not ThreadExists: the program's main thread, waiting for the command
  // thread, has already taken its handle.
  if (!m_commandThreadStarted) return S_OK;
  return CallCommand(kStopForRestart);
}

// Command 2. The engine is shut down as well, so that the new process finds the devices free; the
// loop goes on, and the process ends with the restart.
HRESULT CVendaroCmd::StopEncodingForRestart() {
  const HRESULT result = StopEncoding();
  ShutdownEngine();
  return result;
}
