#pragma once
// Whether a file or folder of that name exists.
#include "platform/win32/Types.h"

// TRUE when the path (UTF-16, taken as UTF-8 by the file system) names an existing file or
// folder; a link counts by what it points to.
BOOL PathFileExistsW(LPCWSTR path);
