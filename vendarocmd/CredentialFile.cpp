/*
 * Opens the path once and checks type, owner and mode on the open descriptor, so the file that was
 * judged is the one that is read, then hands back its first line converted from UTF-8 to UTF-16.
 */
#include "vendarocmd/CredentialFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/WideString.h"

bool ReadCredentialFile(const std::u16string& path, std::u16string& value, std::u16string& error) {
  // Not blocking on a pipe: only a regular file is read.
  const int fd = open(Utf16ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    error = u"The file " + path + u" cannot be opened.";
    return false;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    error = u"The file " + path + u" is not a regular file.";
  } else if (status.st_uid != geteuid()) {
    error = u"The file " + path + u" is not owned by this user.";
  } else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    error = u"The file " + path + u" can be accessed by group or others; allow its owner only (chmod 600).";
  } else {
    std::string line;
    char buffer[512];
    bool ended = false;
    for (ssize_t n; !ended && (n = read(fd, buffer, sizeof buffer)) > 0;) {
      for (ssize_t i = 0; i < n && !ended; ++i) {
        if (buffer[i] == '\n')
          ended = true;
        else
          line += buffer[i];
      }
    }
    close(fd);
    // A line ended by CR LF still holds its '\r' after the cut at '\n': "abc\r\n" gives "abc". An
    // empty file gives an empty value and true.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    value = Utf8ToUtf16(line);
    return true;
  }
  close(fd);
  return false;
}
