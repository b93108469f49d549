/*
 * Writes diagnostic lines to text files whose switch and folder come from the XML configuration.
 * Open reads the configuration, builds the folder chain and opens the file. Printf formats, trims
 * and flushes one line at a time and calls Roll when the file is full, which goes back through
 * Open with a numbered name. These methods share the file, the counters and the settings under one
 * lock and call one another while holding it, so the lock must be re-entrant. Without an open file
 * Printf does nothing. ExecutionTimer reports a scope's duration through Printf.
 */
#include "media/framework/DebugLog.h"

#include <algorithm>
#include <cstdarg>
#include <ctime>
#include <filesystem>

#include "media/framework/ConfigFilePath.h"
#include "media/framework/SplitNextToken.h"
#include "media/framework/XmlDocument.h"
#include "platform/win32/Clock.h"
#include "platform/win32/ShellFolder.h"
#include "platform/win32/WideString.h"

namespace ryxcommon {

namespace fs = std::filesystem;

namespace {

fs::path ToPath(const std::u16string& text) { return fs::path(Utf16ToUtf8(text)); }

fs::path LogFolder(bool custom, const std::u16string& folder) {
  if (custom) {
    // The configured folder may be written with either separator.
    std::u16string text = folder;
    std::replace(text.begin(), text.end(), u'\\', u'/');
    std::error_code ec;
    const fs::path path = ToPath(text);
    if (fs::is_directory(path, ec)) return path;
  }
  // Reached when no folder is configured or the configured one is not an existing directory. An
  // empty result means that the videos folder could not be had either.
  char16_t videos[MAX_PATH];
  if (SHGetFolderPathW(nullptr, CSIDL_MYVIDEO | CSIDL_FLAG_CREATE, nullptr, 0, videos) != S_OK) return fs::path();
  return ToPath(videos);
}

}  // namespace

std::u16string RunFolderName() {
  static const std::u16string name = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::snprintf(text, sizeof text, "stats_%04d%02d%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return Utf8ToUtf16(text);
  }();
  return name;
}

DebugLog::~DebugLog() {
  if (m_file) std::fclose(m_file);
}

void DebugLog::LoadConfig() {
  OS::Lock lock(&m_lock);
  std::u16string text;
  GetConfigFilePath(text);
  const fs::path path = ToPath(text);
  std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  // Leaving early here or below keeps the earlier settings, so a configuration that is missing or
  // unreadable at a roll does not switch a running log off.
  if (!file) return;
  XmlDocument doc;
  doc.Load(file);
  std::fclose(file);
  if (doc.HasError() || doc.GetName() != u"lumivex_config") return;
  const XmlNode* logs = doc.FindChild(u"logs");
  if (!logs) return;
  m_enabled = logs->GetChildText(u"enable") == u"true";
  m_folder = logs->GetChildText(u"path");
  m_customFolder = !m_folder.empty();
}

bool DebugLog::Open(const char* name, const std::u16string& subPath, bool numbered) {
  OS::Lock lock(&m_lock);
  // Roll raises m_rolls before it calls here, so a rolled file's name never replaces the base name
  // from which later names are formed.
  if (m_rolls == 0) {
    m_name = name;
    m_subPath = subPath;
    m_numbered = numbered;
  }
  LoadConfig();
  if (!m_enabled) return false;
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }

  fs::path folder = LogFolder(m_customFolder, m_folder);
  if (folder.empty()) return true;  // enabled, but without a folder there is no file to write
  std::error_code ec;
  folder /= ToPath(RunFolderName());
  fs::create_directory(folder, ec);
  // Sub-paths are written with either separator; empty pieces (doubled separators) are skipped.
  std::u16string pieces = subPath;
  std::replace(pieces.begin(), pieces.end(), u'/', u'\\');
  // create_directory makes one level at a time, hence the step for each piece. Errors are ignored
  // here; they show up as a null file after fopen, while the result still says that logging is
  // enabled.
  for (int position = 0; position != -1;) {
    const std::u16string piece = SplitNextToken(pieces, u'\\', position);
    if (piece.empty()) continue;
    folder /= ToPath(piece);
    fs::create_directory(folder, ec);
  }
  m_file = std::fopen((folder / name).c_str(), "w");
  return true;
}

bool DebugLog::IsOpen() {
  OS::Lock lock(&m_lock);
  return m_file != nullptr;
}

void DebugLog::Printf(const char* format, ...) {
  OS::Lock lock(&m_lock);
  if (!m_enabled || !m_file || std::ferror(m_file)) return;
  if (m_lines >= kLinesPerFile) {
    Roll();
    m_lines = 0;
    if (!m_file) return;
  }

  char message[kMaxLine + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);

  char prefix[64];
  if (m_numbered) {
    std::snprintf(prefix, sizeof prefix, "%d: ", m_lines);
  } else {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char when[32];
    ctime_r(&now.tv_sec, when);
    // The ctime text, such as "Wed Jun 30 21:49:08 1993", is cut to 19 characters, which drops the
    // year and the line break. Milliseconds are padded with spaces: 7 ms prints as ".  7 :".
    std::snprintf(prefix, sizeof prefix, "%.19s.%3hu :", when, static_cast<unsigned short>(now.tv_nsec / 1000000));
  }
  std::string line = std::string(prefix) + message;
  // The message alone may already hold 511 characters, so the line is cut again once the prefix is
  // in front; the line break comes on top of the limit.
  if (line.size() > kMaxLine) line.resize(kMaxLine);
  line += '\n';
  std::fputs(line.c_str(), m_file);
  std::fflush(m_file);
  ++m_lines;
}

void DebugLog::Roll() {
  OS::Lock lock(&m_lock);
  if (!m_enabled) return;
  char number[16];
  std::snprintf(number, sizeof number, "%05d", m_rolls);
  // Replaces the four characters of the extension: "fps.txt" rolls to "fps00000.txt", then to
  // "fps00001.txt".
  const std::string next = m_name.substr(0, m_name.size() >= 4 ? m_name.size() - 4 : 0) + number + ".txt";
  ++m_rolls;
  if (m_file) {
    std::fputs("Closing file", m_file);
    std::fclose(m_file);
    m_file = nullptr;
  }
  Open(next.c_str(), m_subPath, m_numbered);
}

ExecutionTimer::ExecutionTimer(DebugLog& log, const char* label) : m_log(log), m_label(label) {
  QueryPerformanceCounter(&m_start);
}

ExecutionTimer::~ExecutionTimer() {
  LARGE_INTEGER end, frequency;
  QueryPerformanceCounter(&end);
  // Without a usable counter frequency there is nothing to divide by, so no line is written.
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0) return;
  const double seconds = double(end.QuadPart - m_start.QuadPart) / double(frequency.QuadPart);
  if (m_label)
    m_log.Printf("%s = %.6f Secs\n", m_label, seconds);
  else
    m_log.Printf("Execution Time = %.6f Secs", seconds);
}

}  // namespace ryxcommon
