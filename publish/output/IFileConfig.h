#pragma once
// The archive files' state, as the window reads it.
#include <cstdint>

#include "platform/com/Unknown.h"

namespace publish {

struct IFileConfig : IUnknown {
  // 1 while an archive file is open, 2 otherwise.
  virtual int32_t GetFileState() = 0;

 protected:
  ~IFileConfig() = default;
};

}  // namespace publish

LV_DECLARE_UUID(publish::IFileConfig, "{2ED42C33-9A3B-4592-A9CD-270166A03BE1}");
