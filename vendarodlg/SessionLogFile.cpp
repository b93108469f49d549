#include "vendarodlg/SessionLogFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "media/framework/PathFunctions.h"
#include "platform/win32/LastError.h"
#include "platform/win32/ModuleFileName.h"
#include "platform/win32/MoveFile.h"
#include "platform/win32/WideString.h"
#include "vendarodlg/VersionBlock.h"

namespace {

// Follows links: a dangling link counts as free here, and the move that never replaces catches it
// as it catches a file made after this check.
bool Exists(const std::u16string& path) {
  std::error_code ec;
  return std::filesystem::exists(Utf16ToUtf8(path), ec);
}

// The path with ".n" before the extension's dot, or at the end when the last component has none.
std::u16string NumberedName(const std::u16string& path, int n) {
  const std::size_t separator = path.find_last_of(u"/\\");
  const std::size_t dot = path.rfind(u'.');
  const bool hasDot = dot != std::u16string::npos && (separator == std::u16string::npos || dot > separator);
  std::u16string number = u".";
  for (char c : std::to_string(n)) number += static_cast<char16_t>(c);
  std::u16string candidate = path;
  candidate.insert(hasDot ? dot : candidate.size(), number);
  return candidate;
}

// One byte per character; a character without one (above U+00FF, or a surrogate pair) is "?".
std::string ToLatin1(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c <= 0xFF) {
      bytes += static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) ++i;
    bytes += '?';
  }
  return bytes;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

SessionLogFile::SessionLogFile() = default;

SessionLogFile::~SessionLogFile() { Close(); }

bool SessionLogFile::OpenLogFileWithRename(const std::u16string& path, std::u16string& message) {
  message.clear();
  std::u16string target = path;
  if (!path.empty() && Exists(path)) {
    for (int n = 0;; ++n) {
      const std::u16string candidate = NumberedName(path, n);
      if (Exists(candidate)) continue;
      if (MoveFileW(path.c_str(), candidate.c_str())) {
        message = u"Renaming existing file from " + path + u" to " + candidate;
        break;
      }
      // Taken between the check and the move: try the next number.
      if (GetLastError() == ERROR_ALREADY_EXISTS) continue;
      target = candidate;
      message = u"File " + path + u" is used by another process. " + u"Writing logs in file " + candidate;
      break;
    }
  }
  if (target.empty()) return false;
  // O_EXCL: a new open always makes a new file and never truncates one that appeared meanwhile.
  const auto openNew = [](const std::u16string& name) {
    return open(Utf16ToUtf8(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  };
  int fd = openNew(target);
  // Another process (a second session started in the same second) made the file first: this one
  // takes the first free number.
  for (int n = 0; fd < 0 && errno == EEXIST; ++n) {
    target = NumberedName(path, n);
    fd = openNew(target);
    if (fd >= 0) message = u"File " + path + u" is used by another process. " + u"Writing logs in file " + target;
  }
  if (fd < 0) return false;
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_fd >= 0) close(m_fd);
  m_fd = fd;
  m_open = true;
  m_path = target;
  return true;
}

void SessionLogFile::WriteLine(std::u16string_view text) {
  const std::string bytes = ToLatin1(text);
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_open) WriteAll(m_fd, bytes);
}

void SessionLogFile::Close() {
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  m_open = false;
  m_path.clear();
}

bool SessionLogFile::IsOpen() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_open;
}

std::u16string SessionLogFile::Path() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_path;
}

void MakeDefaultLogFileName(const std::u16string& directory, std::u16string& path) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[MAX_PATH];
  std::snprintf(name, sizeof name, "lvqe_session_%04d%02d%02d_%02d%02d%02d.log", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  if (!ResolvePath(path, directory, Utf8ToUtf16(name))) path.clear();
}

void WriteModuleVersionHeader(WideTextStream& stream) {
  if (!stream.Good()) return;
  const std::u16string rule(65, u'=');
  WCHAR program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  std::u16string header = rule + u"\r\n" + u"File: " + program + u"\r\n";
  if (ReadVersionBlock() != nullptr) {
    header += u"Description: " + ReadVersionString(u"FileDescription") + u"\r\n";
    header += u"Copyright: " + ReadVersionString(u"LegalCopyright") + u"\r\n";
    header += u"Version: " + ReadVersionString(u"ProductVersion") + u"\r\n";
  }
  header += rule + u"\r\n\r\n\r\n";
  stream.Write(header);
}
