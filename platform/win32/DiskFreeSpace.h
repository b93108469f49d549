#pragma once
// The free space of the volume that holds a folder, where Windows asks GetDiskFreeSpaceEx.
#include <cstdint>

#include "platform/win32/Types.h"

// Bytes a file written in the folder (UTF-16, any length) can still take: the free blocks an
// ordinary user may fill, without those kept for root. FALSE when the folder cannot be asked.
BOOL GetFolderFreeBytes(LPCWSTR folder, uint64_t* freeBytes);
