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
  // Rewrites the file from the list, owner-only (0600) when it is made. False, the file as it
  // was, when a character is above U+00FF; false too when the file cannot be written.
  bool Save();

  // Each reads the file again first. A list that stopped at an invalid line is never written
  // back (the lines after it would be lost): AddEntry and RemoveEntry are then false.
  // AddEntry is false for a key already listed, RemoveEntry for one that is not; both are
  // false when the file cannot be written.
  bool AddEntry(const std::u16string& key, const std::u16string& commandLine);
  bool FindCommandLine(const std::u16string& key, std::u16string& commandLine);
  bool RemoveEntry(const std::u16string& key);
  // Every key followed by a line feed.
  std::u16string ListKeys();

  // The entry at position (0 first), read afresh. "No entry found.\n" is appended to error for an
  // empty, readable list; past the end of a list that stopped at an invalid line, error is that
  // line's text.
  bool GetEntryAt(int position, std::u16string& key, std::u16string& commandLine, std::u16string& error);
  bool GetCommandLineAt(int position, std::u16string& commandLine, std::u16string& error);

 private:
  // Load with the errors dropped; false when the reading stopped at an invalid line.
  bool Reload();
  std::vector<OsLaunchEntry>::iterator Find(const std::u16string& key);

  std::u16string m_path;
  std::vector<OsLaunchEntry> m_entries;
  std::u16string m_errorText;
  NamedMutex m_mutex;
};
