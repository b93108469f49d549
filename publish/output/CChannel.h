#pragma once
// One multiplexer output: it hands every packet, in order and under its lock, to the adapters
// bound to it (stream and file adapters alike, in bind order), after showing its owner the
// H.264 and AAC sequence headers.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "flvmuxlib/tPacket.h"
#include "media/framework/SyncObject.h"
#include "publish/output/IChannelSink.h"

namespace publish {

class CChannel {
 public:
  CChannel(int32_t number, IChannelSink* sink) : m_number(number), m_sink(sink) {}

  long OnPacket(RyxFlvSDK::tPacket& packet);
  // The channel keeps a clone of the handler.
  bool AddAdapter(const RyxFlvMux::PacketHandler& handler, int32_t& id);
  // False when the id is not bound. Once it returns, the handler is not called any more.
  bool RemoveAdapter(int32_t id);
  int32_t number() const { return m_number; }
  // Runs work with no packet being delivered meanwhile.
  template <class Work>
  void Locked(Work work) {
    ryxcommon::OS::Lock lock(&m_lock);
    work();
  }

  static bool IsAvcSequenceHeader(const RyxFlvSDK::tPacket& packet);
  static bool IsAacSequenceHeader(const RyxFlvSDK::tPacket& packet);

 private:
  ryxcommon::OS::CriticalSection m_lock;
  const int32_t m_number;
  int32_t m_lastAdapterId = 0;
  std::vector<std::pair<int32_t, std::unique_ptr<RyxFlvMux::PacketHandler>>> m_adapters;
  IChannelSink* const m_sink;
};

}  // namespace publish
