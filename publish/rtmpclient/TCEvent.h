#pragma once
// An unnamed auto-reset event: set releases one wait.
#include <cstdint>

#include "platform/win32/Handle.h"

namespace rtmpclient {

class TCEvent {
 public:
  static constexpr uint32_t kInfinite = 0xFFFFFFFF;

  TCEvent();
  ~TCEvent();
  TCEvent(const TCEvent&) = delete;
  TCEvent& operator=(const TCEvent&) = delete;

  void set();
  // True when the event was set within the time.
  bool wait(uint32_t milliseconds = kInfinite);

 private:
  HANDLE m_event;
};

}  // namespace rtmpclient
