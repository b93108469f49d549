// Where the session meets the instance registry of running encoders and the restart timer: until
// they are built, the session runs unregistered (as it does when the registry cannot be used), has
// no registry line to read commands from, never sees a stop request and is not restarted.
#include "vendarocmd/VendaroCmd.h"

HRESULT CVendaroCmd::RegisterInstance() { return 1; }
HRESULT CVendaroCmd::UnregisterInstance() { return S_OK; }
HRESULT CVendaroCmd::GetUniqueIdentifier(std::u16string&) { return E_FAIL; }
bool CVendaroCmd::ReadOwnCommand(bool&, bool&, bool&) { return false; }
bool CVendaroCmd::IsStopRequested() { return false; }
HRESULT CVendaroCmd::RunDvrCommand(bool, bool) { return E_FAIL; }
void CVendaroCmd::RunDvrStateCommand() {}
void CVendaroCmd::CheckDvrStreamPrefixes() {}
void CVendaroCmd::StartRestartTimer() {}
void CVendaroCmd::StopRestartTimer() {}
