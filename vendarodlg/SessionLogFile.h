#pragma once
// The session log file of both encoder programs: 8-bit text (one byte per character, no byte-order
// mark; a character above U+00FF is written as "?"), each line written whole and at once under a
// lock of its own, as the UI and the engine's threads write to it at the same time.
#include <mutex>
#include <string>
#include <string_view>

#include "vendarodlg/WideTextStream.h"

class SessionLogFile final : public WideTextStream {
 public:
  SessionLogFile();
  ~SessionLogFile() override;
  SessionLogFile(const SessionLogFile&) = delete;
  SessionLogFile& operator=(const SessionLogFile&) = delete;

  // Opens a new file at path. A file already there is moved to the first free numbered name
  // (session.log to session.0.log, session.1.log, ...; ".n" at the end when the name has no
  // extension), never replacing another file; when it cannot be moved, the new file takes the
  // numbered name instead. message is empty or says which of the two happened.
  bool OpenLogFileWithRename(const std::u16string& path, std::u16string& message);

  // Writes text exactly as given (the caller supplies the line end); nothing while not open.
  void WriteLine(std::u16string_view text);
  void Close();
  bool IsOpen() const;
  // The path of the open file, for the crash report.
  std::u16string Path() const;

  void Write(std::u16string_view text) override { WriteLine(text); }
  bool Good() const override { return IsOpen(); }

 private:
  mutable std::mutex m_lock;
  int m_fd = -1;
  bool m_open = false;
  std::u16string m_path;
};

// "lvqe_session_YYYYMMDD_HHMMSS.log" for the local time, resolved against directory; empty when
// the directory cannot be resolved.
void MakeDefaultLogFileName(const std::u16string& directory, std::u16string& path);

// The rule of 65 "=", the program's path and, with a version block, its description, copyright and
// version; the rule again and two empty lines. Nothing when the stream is not good.
void WriteModuleVersionHeader(WideTextStream& stream);
