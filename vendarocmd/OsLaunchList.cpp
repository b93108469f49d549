/*
 * Keeps pairs of key and command line in a text file that is read whole into m_entries and
 * rewritten whole. Lookups and changes read the file again first, and AddEntry and RemoveEntry
 * then alter m_entries and call Save. The mutex taken in the constructor covers the object's whole
 * life, so nobody else who takes it can change the file between the reading and the rewriting.
 */
#include "vendarocmd/OsLaunchList.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/win32/WideString.h"

OsLaunchList::OsLaunchList(const std::u16string& path) : m_path(path), m_mutex(u"OsLaunchFile") { m_mutex.Wait(); }

bool OsLaunchList::Load(std::u16string& errorText) {
  std::FILE* file = std::fopen(Utf16ToUtf8(m_path).c_str(), "rb");
  if (file == nullptr) return true;
  m_entries.clear();
  bool valid = true;
  std::u16string line;
  for (int c = 0; valid;) {
    c = std::fgetc(file);
    if (c != EOF && c != '\n') {
      // Each byte becomes the code unit of the same value, 0xE9 giving U+00E9, and Save reverses
      // this.
      line += static_cast<char16_t>(static_cast<unsigned char>(c));
      continue;
    }
    // Reached at a line feed and at the end of the file alike, so a last line without its line
    // feed still counts.
    if (!line.empty()) {
      // Only the first '#' separates, so the command line may hold more: "a#prog #1" gives the key
      // "a" and "prog #1".
      const std::size_t hash = line.find(u'#');
      if (hash == std::u16string::npos) {
        errorText += u"File " + m_path + u" contains invalid entry.\n";
        valid = false;
      } else {
        m_entries.push_back({line.substr(0, hash), line.substr(hash + 1)});
      }
    }
    line.clear();
    if (c == EOF) break;
  }
  std::fclose(file);
  return valid;
}

bool OsLaunchList::Save() {
  // The whole text is composed before the file is opened, because O_TRUNC empties it at once.
  std::string bytes;
  for (const OsLaunchEntry& entry : m_entries) {
    for (const std::u16string* text : {&entry.key, &entry.commandLine}) {
      for (char16_t c : *text) {
        if (c > 0xFF) return false;
        bytes += static_cast<char>(c);
      }
      // The loop runs over pointers to the entry's two texts, so the address tells which one has
      // just been written.
      bytes += text == &entry.key ? '#' : '\n';
    }
  }
  const int fd = open(Utf16ToUtf8(m_path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool written = true;
  for (std::size_t done = 0; written && done < bytes.size();) {
    // A write may take fewer bytes than asked for; the next round goes on from done.
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  // close comes first in the condition so that it also runs after a failed write.
  return close(fd) == 0 && written;
}

bool OsLaunchList::Reload() {
  std::u16string ignored;
  return Load(ignored);
}

std::vector<OsLaunchEntry>::iterator OsLaunchList::Find(const std::u16string& key) {
  // The iterator holds only until m_entries changes, so callers search after Reload, not before.
  return std::find_if(m_entries.begin(), m_entries.end(), [&key](const OsLaunchEntry& e) { return e.key == key; });
}

bool OsLaunchList::AddEntry(const std::u16string& key, const std::u16string& commandLine) {
  if (!Reload() || Find(key) != m_entries.end()) return false;
  m_entries.push_back({key, commandLine});
  return Save();
}

bool OsLaunchList::FindCommandLine(const std::u16string& key, std::u16string& commandLine) {
  // The result is not needed here: entries before an invalid line can still be found.
  Reload();
  const auto it = Find(key);
  if (it == m_entries.end()) return false;
  commandLine = it->commandLine;
  return true;
}

bool OsLaunchList::RemoveEntry(const std::u16string& key) {
  if (!Reload()) return false;
  const auto it = Find(key);
  if (it == m_entries.end()) return false;
  m_entries.erase(it);
  return Save();
}

std::u16string OsLaunchList::ListKeys() {
  Reload();
  std::u16string keys;
  for (const OsLaunchEntry& entry : m_entries) keys += entry.key + u"\n";
  return keys;
}

bool OsLaunchList::GetCommandLineAt(int position, std::u16string& commandLine, std::u16string& error) {
  std::u16string key;
  return GetEntryAt(position, key, commandLine, error);
}

bool OsLaunchList::GetEntryAt(int position, std::u16string& key, std::u16string& commandLine, std::u16string& error) {
  if (position < 0) return false;
  // Each access reads afresh, so the error text holds this reading's errors only (not one copy
  // per earlier access).
  m_errorText.clear();
  Load(m_errorText);
  if (m_errorText.empty() && m_entries.empty()) error += u"No entry found.\n";
  if (static_cast<std::size_t>(position) < m_entries.size()) {
    key = m_entries[position].key;
    commandLine = m_entries[position].commandLine;
    return true;
  }
  if (!m_errorText.empty()) error = m_errorText;
  return false;
}
