#pragma once
// The archive files' state, as the window reads it.
#include <cstdint>
#include <string>

#include "platform/com/Unknown.h"

namespace publish {

struct IFileConfig : IUnknown {
  // For the recording of that base name: 1 while one of its files is open, 2 otherwise (and for
  // a name no recording has).
  virtual int32_t GetFileState(std::u16string name) = 0;

 protected:
  ~IFileConfig() = default;
};

}  // namespace publish

LV_DECLARE_UUID(publish::IFileConfig, "{2ED42C33-9A3B-4592-A9CD-270166A03BE1}");
