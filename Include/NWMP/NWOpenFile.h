#pragma once
// The one routine by which the foundation opens or creates files, with the Windows-style open
// flags of the server code.

#include <cstdint>

namespace NW {

enum : uint32_t {
    NW_FILE_WRITE = 0x1,           // write access only (wins over NW_FILE_READ_WRITE)
    NW_FILE_READ_WRITE = 0x2,      // without either: read access
    NW_FILE_APPEND = 0x8,          // after opening, the position moves to the end
    NW_FILE_TEMPORARY = 0x40,      // deleted on close
    NW_FILE_OPEN_ALWAYS = 0x100,   // open, creating if missing
    NW_FILE_TRUNCATE = 0x200,      // open and truncate an existing file
    NW_FILE_CREATE_ALWAYS = 0x300, // create, truncating an existing file
    NW_FILE_CREATE_NEW = 0x500,    // create a new file, failing if it exists
    NW_FILE_DELETE_ON_CLOSE = 0x4000000,
    NW_FILE_SEQUENTIAL = 0x8000000,
    NW_FILE_RANDOM = 0x10000000,
    NW_FILE_NO_BUFFERING = 0x20000000,
    NW_FILE_OVERLAPPED = 0x40000000,
    NW_FILE_WRITE_THROUGH = 0x80000000,
};

// A descriptor, or -1 with errno set. The share mode and the security attributes have no POSIX
// counterpart and are ignored; the descriptor is not inherited by programs the process starts.
int nw_open_file(const char* path, uint32_t flags, uint32_t shareMode, const void* security);
int nw_open_file_w(const char16_t* path, uint32_t flags, uint32_t shareMode, const void* security);

}  // namespace NW
