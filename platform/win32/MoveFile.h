#pragma once
// Moving a file to a new name within the file system.
#include "platform/win32/Types.h"

// Moves existing to newName, never replacing a file that is already there: FALSE with
// ERROR_ALREADY_EXISTS when newName exists (checked and moved in one step), ERROR_FILE_NOT_FOUND
// when existing does not, ERROR_PATH_NOT_FOUND for a missing folder, ERROR_ACCESS_DENIED when the
// folders may not be changed.
BOOL MoveFileW(LPCWSTR existing, LPCWSTR newName);
