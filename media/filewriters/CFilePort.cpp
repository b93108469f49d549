/*
 * Gives the write stream positioned access to one file through a POSIX descriptor. ReadAt and
 * WriteAt name their own offsets, so calls share no file position, and an m_fd of -1 marks the
 * port as closed. The path kept by Open also serves the destructor, which closes before it
 * unlinks.
 */
#include "media/filewriters/CFilePort.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win32/WideString.h"

namespace Tolquin {

CFilePort::~CFilePort() {
  Close();
  if (m_deleteOnClose && !m_path.empty()) unlink(m_path.c_str());
}

int32_t CFilePort::Open(const char16_t* path) {
  if (!path) return kPortNullArgument;
  m_path = Utf16ToUtf8(path);
  // Windows share modes have no counterpart here: the file is opened plainly.
  const int flags = m_mode == 1 ? O_RDWR | O_CREAT | O_TRUNC : m_mode == 2 ? O_RDWR | O_CREAT : O_RDONLY;
  // Drops the descriptor of an earlier Open, which would otherwise leak.
  Close();
  m_fd = ::open(m_path.c_str(), flags | O_CLOEXEC, 0644);
  return m_fd < 0 ? kPortOpenFailed : 0;
}

int32_t CFilePort::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  return 0;
}

int32_t CFilePort::SetSize(uint64_t size) {
  return m_fd >= 0 && ftruncate(m_fd, off_t(size)) == 0 ? 0 : kPortSetSizeFailed;
}

uint64_t CFilePort::GetSize() {
  struct stat status {};
  return m_fd >= 0 && fstat(m_fd, &status) == 0 ? uint64_t(status.st_size) : 0;
}

int32_t CFilePort::ReadAt(uint64_t offset, uint32_t count, void* buffer) {
  if (!buffer && count > 0) return kPortNullArgument;
  const ssize_t got = m_fd >= 0 ? pread(m_fd, buffer, count, off_t(offset)) : -1;
  return got < 0 || (got == 0 && count > 0) ? kPortReadFailed : 0;
}

int32_t CFilePort::WriteAt(uint64_t offset, uint32_t count, const void* buffer) {
  if (!buffer && count > 0) return kPortNullArgument;
  if (m_fd < 0) return kPortWriteFailed;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  // pwrite may take fewer bytes than asked, so the loop goes on at offset + done. An interrupted
  // call is repeated; a result of 0 counts as failure, which keeps the loop from spinning.
  for (uint32_t done = 0; done < count;) {
    const ssize_t put = pwrite(m_fd, bytes + done, count - done, off_t(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return kPortWriteFailed;
    done += uint32_t(put);
  }
  return 0;
}

}  // namespace Tolquin
