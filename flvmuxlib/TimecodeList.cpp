/*
 * Queues timecode texts in the order they are added and matches them from the front against frame
 * start times, with the list's own mutex held.
 */
#include "flvmuxlib/TimecodeList.h"

namespace RyxFlvMux {

using ryxcommon::OS::Lock;

void TimecodeList::Add(int64_t time, const char* text) {
  std::string kept(text ? text : "");
  if (kept.size() > kMaxText) kept.resize(kMaxText);
  Lock lock(&m_hTimecodeMutex);
  if (m_entries.size() >= kMaxEntries) m_entries.pop_front();
  m_entries.emplace_back(time, std::move(kept));
}

bool TimecodeList::Lookup(int64_t start, std::string* text) {
  Lock lock(&m_hTimecodeMutex);
  // The walk relies on rising times: with 10, 20 and 30 queued, a start of 20 drops 10, returns
  // 20's text and leaves 30.
  while (!m_entries.empty()) {
    const int64_t time = m_entries.front().first;
    if (time > start) break;
    if (time == start) {
      *text = std::move(m_entries.front().second);
      m_entries.pop_front();
      return true;
    }
    m_entries.pop_front();
  }
  if (start == 0 && !m_entries.empty()) {
    *text = m_entries.front().second;
    return true;
  }
  return false;
}

void TimecodeList::Clear() {
  Lock lock(&m_hTimecodeMutex);
  m_entries.clear();
}

std::size_t TimecodeList::Size() {
  Lock lock(&m_hTimecodeMutex);
  return m_entries.size();
}

}  // namespace RyxFlvMux
