#pragma once
// What a channel hands its owner: the codec configuration packets it sees.
#include <cstdint>

#include "flvmuxlib/tPacket.h"

namespace publish {

class IChannelSink {
 public:
  virtual ~IChannelSink() = default;
  virtual void OnVideoConfig(int32_t channel, RyxFlvSDK::tPacket packet) = 0;
  virtual void OnAudioConfig(int32_t channel, RyxFlvSDK::tPacket packet) = 0;
};

}  // namespace publish
