#pragma once
// Keeps the calling thread in a single-threaded COM apartment for the object's lifetime.
#include "platform/com/HResult.h"

namespace ryxcommon {

class Platform {
 public:
  Platform();
  virtual ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

 private:
  HRESULT entered_;  // only a successful entry is balanced by CoUninitialize
};

}  // namespace ryxcommon
