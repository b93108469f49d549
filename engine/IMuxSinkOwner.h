#pragma once
// What a multiplexer notification sink asks of the engine; any thread.
#include <cstdint>
#include <string>

#include "platform/win32/Types.h"

namespace VDCore {

class IMuxSinkOwner {
 public:
  virtual void DisplayLog(const std::u16string& text) = 0;
  // Every output's multiplexer record goes to that multiplexer's output channel.
  virtual void PassMuxMetadataToChannels() = 0;
  // The metadata packet of the archive file bound to the channel.
  virtual void WriteFileMetadata(int32_t channel) = 0;

 protected:
  ~IMuxSinkOwner() = default;
};

}  // namespace VDCore
