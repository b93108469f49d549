/*
 * Copies each event's strings under a lock and hands out copies of the list, so a test can look
 * through the events while other threads add more.
 */
#pragma once
// An event sink that keeps every event, for the engine's tests; called from any thread.
#include <mutex>
#include <string>
#include <vector>

#include "engine/IVendaroCoreSink.h"

namespace lvtest {

struct RecordedEvent {
  std::u16string category, name, text1, text2;
};

class RecordingCoreSink final : public VDCore::IVendaroCoreSink {
 public:
  void OnEvent(const char16_t* category, const char16_t* name, const char16_t* text1,
               const char16_t* text2) override {
    std::lock_guard guard(lock_);
    // Builds strings from the pointers, so none of the four may be null.
    events_.push_back({category, name, text1, text2});
  }
  std::vector<RecordedEvent> Events() {
    std::lock_guard guard(lock_);
    return events_;
  }
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    // Loops over a copy; taking the lock here as well would deadlock, as std::mutex is not
    // recursive.
    for (const RecordedEvent& event : Events()) names.push_back(event.name);
    return names;
  }
  void Clear() {
    std::lock_guard guard(lock_);
    events_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<RecordedEvent> events_;
};

}  // namespace lvtest
