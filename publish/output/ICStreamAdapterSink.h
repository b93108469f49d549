#pragma once
// What a stream adapter asks its owner for: the channel's stored data message and codec
// configurations. The views point into the owner's entries; they stay valid while the channel
// delivers.
#include <cstdint>

#include "publish/output/StoredPacket.h"

namespace publish {

class ICStreamAdapterSink {
 public:
  virtual ~ICStreamAdapterSink() = default;
  virtual void OnStateChanged() = 0;
  virtual void OnLog(const char* text) = 0;
  virtual bool GetDataMessage(int32_t channel, const DataMessage*& message) = 0;
  virtual bool GetVideoConfig(int32_t channel, const StoredPacket*& packet) = 0;
  virtual bool GetAudioConfig(int32_t channel, const StoredPacket*& packet) = 0;
};

}  // namespace publish
