#pragma once
// The OS-launch registrations: "OsLaunch.dat", one line per registered console session, the key
// (the session's unique identifier), "#" and the command line that starts it, ended by a line
// feed. 8-bit text, one byte per character (ISO 8859-1). Every access by the console encoder and
// the OS-launch starter happens while the named mutex "OsLaunchFile" is held: an OsLaunchList
// holds it from its construction to its destruction.
#include <string>
#include <vector>

#include "platform/win32/NamedMutex.h"

struct OsLaunchEntry {
  std::u16string key;
  std::u16string commandLine;
};

class OsLaunchList {
 public:
  // Waits for the mutex without a time-out.
  explicit OsLaunchList(const std::u16string& path);
  ~OsLaunchList() = default;
  OsLaunchList(const OsLaunchList&) = delete;
  OsLaunchList& operator=(const OsLaunchList&) = delete;

  // Reads the file again. A file that cannot be opened is an empty list (true, list kept). Empty
  // lines are skipped; a line without "#" ends the reading with "File <path> contains invalid
  // entry.\n" appended to errorText and false, the entries before it kept.
  bool Load(std::u16string& errorText);

  // The entry at position (0 first), read afresh. "No entry found.\n" is appended to error for an
  // empty, readable list; past the end of a list that stopped at an invalid line, error is that
  // line's text.
  bool GetEntryAt(int position, std::u16string& key, std::u16string& commandLine, std::u16string& error);

 private:
  std::u16string m_path;
  std::vector<OsLaunchEntry> m_entries;
  std::u16string m_errorText;
  NamedMutex m_mutex;
};
