// Where the session meets the instance registry of running encoders: until the registry is
// built, the session runs unregistered (as it does when the registry cannot be used), has no
// registry line to read commands from and never sees a stop request.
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
