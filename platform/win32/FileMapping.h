#pragma once
// Files and file mappings shared between processes: a file handle is an open(2) descriptor, a
// mapping is the file with its size, a view is mmap(MAP_SHARED) of it. Share modes and mapping
// names are accepted and ignored: two processes that open the same file and map it see the same
// bytes. File handles and mappings are closed with CloseHandle. A file lock is flock(2) on the
// whole file: it belongs to the handle, is taken again at no cost by the same handle, and the
// kernel releases it when the holder dies.
#include "platform/win32/Types.h"

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;

constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

constexpr DWORD LOCKFILE_EXCLUSIVE_LOCK = 0x00000002;

// OPEN_EXISTING, CREATE_NEW or CREATE_ALWAYS (which empties an existing file); a file made is
// owner-only (0600). Links are not followed. INVALID_HANDLE_VALUE and the last error on failure
// (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_FILE_EXISTS, ERROR_ACCESS_DENIED,
// ERROR_NOT_SUPPORTED for another disposition).
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

// True when the open file is a regular file owned by this process's user that neither group nor
// others may write: a file other users can change or own is not to be trusted.
bool IsFilePrivateToUser(HANDLE file);

// Only a file of our own backs a mapping (INVALID_HANDLE_VALUE, the paging file, gives
// ERROR_NOT_SUPPORTED); a file shorter than the size is grown to it with zeros. Null on failure.
HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES attributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name);
// The whole mapping for 0 bytes; offsets other than 0 are not supported. Null on failure.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
// Writes the bytes from base on (0: to the end of its view) to the file.
BOOL FlushViewOfFile(LPCVOID base, SIZE_T bytes);
BOOL UnmapViewOfFile(LPCVOID base);

// The whole file, whatever range is asked; waits without a time-out.
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD bytesLow, DWORD bytesHigh, void* overlapped);
BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD bytesLow, DWORD bytesHigh, void* overlapped);
