/*
 * Recognises the H.264 and AAC configuration packets and passes each packet first to the sink and
 * then to the bound handlers, whose list m_lock guards.
 */
#include "publish/output/CChannel.h"

namespace publish {

using ryxcommon::OS::Lock;
using RyxFlvSDK::tPacket;

// The size test comes first, so data[1], the packet type byte, is read only when it exists.
bool CChannel::IsAvcSequenceHeader(const tPacket& packet) {
  return packet.kind == tPacket::kVideo && packet.codec == 1 && packet.size > 1 && packet.data[1] == 0;
}

bool CChannel::IsAacSequenceHeader(const tPacket& packet) {
  return packet.kind == tPacket::kAudio && packet.codec == 5 && packet.size > 1 && packet.data[1] == 0;
}

long CChannel::OnPacket(tPacket& packet) {
  // Before the channel lock: the owner takes its own lock, which it holds while it binds.
  if (IsAvcSequenceHeader(packet)) m_sink->OnVideoConfig(m_number, packet);
  if (IsAacSequenceHeader(packet)) m_sink->OnAudioConfig(m_number, packet);
  Lock lock(&m_lock);
  for (const auto& [id, handler] : m_adapters) (*handler)(packet);
  return 0;
}

bool CChannel::AddAdapter(const RyxFlvMux::PacketHandler& handler, int32_t& id) {
  Lock lock(&m_lock);
  // Ids start at 1 and are not reused, so an old id cannot remove a later adapter.
  id = ++m_lastAdapterId;
  m_adapters.emplace_back(id, handler.Clone());
  return true;
}

bool CChannel::RemoveAdapter(int32_t id) {
  Lock lock(&m_lock);
  for (auto it = m_adapters.begin(); it != m_adapters.end(); ++it) {
    if (it->first != id) continue;
    m_adapters.erase(it);
    return true;
  }
  return false;
}

}  // namespace publish
