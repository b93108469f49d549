#pragma once
// The capture device's timecodes waiting for their video frames: filled on the timecode reader's
// thread, consumed by the video dequeue. Its own mutex is always taken after the filter mutex.
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "media/framework/SyncObject.h"

namespace RyxFlvMux {

class TimecodeList {
 public:
  // Frames that never come for their timecodes must not let the list grow for ever: past this
  // many entries the oldest goes.
  static constexpr std::size_t kMaxEntries = 1024;
  // The longest timecode text kept.
  static constexpr std::size_t kMaxText = 11;

  void Add(int64_t time, const char* text);
  // The text for a frame starting at `start`: earlier entries are dropped on the way, an equal
  // one is taken and removed; at start 0 the front entry serves without being removed.
  bool Lookup(int64_t start, std::string* text);
  void Clear();
  std::size_t Size();

 private:
  ryxcommon::OS::Mutex m_hTimecodeMutex;
  std::deque<std::pair<int64_t, std::string>> m_entries;
};

}  // namespace RyxFlvMux
