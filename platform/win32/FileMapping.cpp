/*
 * Builds file handles, file mappings, views and file locks on Linux descriptors. CreateFileW puts
 * a descriptor into the shared handle table, CreateFileMappingW adds an entry with a duplicate
 * descriptor and a size, and MapViewOfFile maps that entry into memory. Files and mappings share
 * one class and are told apart by the size. Views are not handles: their start and length stand in
 * a map with its own lock, where FlushViewOfFile and UnmapViewOfFile look them up.
 */
#include "platform/win32/FileMapping.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win32/KernelObject.h"
#include "platform/win32/LastError.h"
#include "platform/win32/WideString.h"

namespace {

// An open descriptor behind a handle: a file, or the file of a mapping with the mapping's size.
class DescriptorObject final : public win32_detail::KernelObject {
 public:
  DescriptorObject(int fd, std::size_t size) : fd(fd), size(size) {}
  // Runs when the last shared_ptr goes, so the descriptor stays open while a call that looked it
  // up still uses it, even if the handle is closed meanwhile.
  ~DescriptorObject() override { close(fd); }
  // Files and mappings never become signalled, so they cannot satisfy a wait.
  bool IsSignalled(DWORD) const override { return false; }

  const int fd;
  const std::size_t size;  // 0 for a file handle
};

// The lock covers only the lookup; the returned pointer keeps the object alive afterwards. A
// handle to another kind of object fails the cast and gives null, just like an unknown handle.
std::shared_ptr<DescriptorObject> FindDescriptor(HANDLE handle) {
  std::lock_guard<std::mutex> lock(win32_detail::ObjectLock());
  return std::dynamic_pointer_cast<DescriptorObject>(win32_detail::FindHandle(handle));
}

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    // What open reports for a symbolic link at the end of the path, because of O_NOFOLLOW.
    case ELOOP:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
  }
}

// The views mapped by this process: their start and length.
struct Views {
  std::mutex lock;
  std::map<const char*, std::size_t> sizes;
};

Views& MappedViews() {
  static Views views;
  return views;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES, DWORD creationDisposition,
                   DWORD, HANDLE) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_CLOEXEC | O_NOFOLLOW;
  const bool read = (desiredAccess & GENERIC_READ) != 0;
  const bool write = (desiredAccess & GENERIC_WRITE) != 0;
  // With neither access asked for, the file is opened for reading.
  flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  if (creationDisposition == CREATE_ALWAYS)
    flags |= O_CREAT | O_TRUNC;
  else if (creationDisposition == CREATE_NEW)
    flags |= O_CREAT | O_EXCL;
  else if (creationDisposition != OPEN_EXISTING) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  const int fd = open(Utf16ToUtf8(fileName).c_str(), flags, 0600);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  return win32_detail::InsertHandle(std::make_shared<DescriptorObject>(fd, 0));
}

// Asks the open descriptor, not the path, so the answer holds for the file behind the handle even
// if its name now leads elsewhere.
bool IsFilePrivateToUser(HANDLE file) {
  const auto object = FindDescriptor(file);
  struct stat status {};
  if (!object || fstat(object->fd, &status) != 0) return false;
  return S_ISREG(status.st_mode) && status.st_uid == geteuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD, DWORD maximumSizeHigh, DWORD maximumSizeLow,
                          LPCWSTR) {
  const auto object = FindDescriptor(file);
  // A size other than 0 marks a mapping, which cannot back another mapping.
  if (!object || object->size != 0) {
    SetLastError(file == INVALID_HANDLE_VALUE ? ERROR_NOT_SUPPORTED : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  struct stat status {};
  if (fstat(object->fd, &status) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  // High 1 and low 0 give 4,294,967,296 bytes. A size of 0 means the file's present length; if
  // that is 0 too, the call is refused, since an entry of size 0 would pass for a file handle.
  std::size_t size = (static_cast<std::size_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  if (size == 0) size = static_cast<std::size_t>(status.st_size);
  if (size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only growth happens here: a file longer than the size keeps its length.
  if (static_cast<std::size_t>(status.st_size) < size && ftruncate(object->fd, static_cast<off_t>(size)) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  // A descriptor of its own, so the mapping outlives the file handle as it does on Windows.
  const int fd = fcntl(object->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  // The duplicate shares the open file description, so closing the file handle alone does not
  // release a lock taken through it while the mapping handle is open.
  return win32_detail::InsertHandle(std::make_shared<DescriptorObject>(fd, size));
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
  const auto object = FindDescriptor(mapping);
  if (!object || object->size == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (offsetHigh != 0 || offsetLow != 0 || bytes > object->size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::size_t length = bytes == 0 ? object->size : bytes;
  // The view stays mapped after the mapping handle is closed; UnmapViewOfFile ends it.
  void* view = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, object->fd, 0);
  if (view == MAP_FAILED) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  Views& views = MappedViews();
  std::lock_guard<std::mutex> lock(views.lock);
  views.sizes[static_cast<const char*>(view)] = length;
  return view;
}

BOOL FlushViewOfFile(LPCVOID base, SIZE_T bytes) {
  const char* address = static_cast<const char*>(base);
  Views& views = MappedViews();
  std::lock_guard<std::mutex> lock(views.lock);
  // The view holding the address: the last one starting at or before it.
  auto it = views.sizes.upper_bound(address);
  // upper_bound finds the first view starting after the address, so begin() means none starts at
  // or before it. With a single view of 0x2000 bytes at 0x10000, address 0x11800 is accepted and
  // 0x12000, one past the end, is refused.
  if (address == nullptr || it == views.sizes.begin() || address >= std::prev(it)->first + std::prev(it)->second) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  --it;
  const std::size_t offset = static_cast<std::size_t>(address - it->first);
  const std::size_t end = bytes == 0 || offset + bytes > it->second ? it->second : offset + bytes;
  // msync wants a page-aligned start; the views themselves start on a page.
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // With 4096-byte pages, offset 5000 and 100 bytes give start 4096 and end 5100, so msync gets
  // 1004 bytes.
  const std::size_t start = offset / page * page;
  if (msync(const_cast<char*>(it->first) + start, end - start, MS_SYNC) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL UnmapViewOfFile(LPCVOID base) {
  Views& views = MappedViews();
  std::lock_guard<std::mutex> lock(views.lock);
  // Only the exact start of a view is accepted here, while FlushViewOfFile takes an address inside
  // one.
  const auto it = views.sizes.find(static_cast<const char*>(base));
  if (it == views.sizes.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  munmap(const_cast<char*>(it->first), it->second);
  views.sizes.erase(it);
  return TRUE;
}

BOOL LockFileEx(HANDLE file, DWORD flags, DWORD, DWORD, DWORD, void*) {
  const auto object = FindDescriptor(file);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Asking for the other mode on a handle that already holds the lock converts it rather than
  // adding a second one, so a single unlock releases it.
  const int operation = (flags & LOCKFILE_EXCLUSIVE_LOCK) != 0 ? LOCK_EX : LOCK_SH;
  // A signal handler can interrupt the wait with EINTR, which is no failure, so the lock is asked
  // for again.
  while (flock(object->fd, operation) != 0) {
    if (errno != EINTR) {
      SetLastError(ErrorFromErrno(errno));
      return FALSE;
    }
  }
  return TRUE;
}

BOOL UnlockFileEx(HANDLE file, DWORD, DWORD, DWORD, void*) {
  const auto object = FindDescriptor(file);
  // flock also succeeds when no lock is held, so TRUE does not prove there was one.
  if (!object || flock(object->fd, LOCK_UN) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
