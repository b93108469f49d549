#include "vendarocmd/OsLaunchList.h"

#include <cstdio>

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
      line += static_cast<char16_t>(static_cast<unsigned char>(c));
      continue;
    }
    if (!line.empty()) {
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
