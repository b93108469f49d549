// The restart timer from the console's side.
#include "engine/IVendaroCore.h"
#include "vendarocmd/VendaroCmd.h"

bool CVendaroCmd::StartRestartTimer() { return m_restart && m_autoRestart.Create(); }

// Only signals: the timer may be stopping the session through the command thread right now.
void CVendaroCmd::StopRestartTimer() { m_autoRestart.Stop(true); }

HRESULT CVendaroCmd::StopForRestart() {
  const HRESULT result = UnregisterInstance();
  if (m_engine != nullptr) m_engine->Shutdown();
  return result;
}
