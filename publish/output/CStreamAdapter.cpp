/*
 * Holds back a republished stream until it may start, then writes packets under their FLV tag
 * types. The mode moves to streaming once, and that move sends the stored messages just ahead of
 * the packet that caused it.
 */
#include "publish/output/CStreamAdapter.h"

#include "publish/output/CChannel.h"

namespace publish {

using RyxFlvSDK::tPacket;

bool CStreamAdapter::PassesBeforeStart(const tPacket& packet) {
  if (packet.kind == tPacket::kVideo) {
    // By this bit 0x17 passes and 0x27 is dropped.
    if (packet.size < 1 || !(packet.data[0] & 0x10)) return false;
    // A sequence header passes without ending the wait, so inter frames after it stay blocked.
    if (!CChannel::IsAvcSequenceHeader(packet)) m_started = true;
    return true;
  }
  return CChannel::IsAacSequenceHeader(packet);
}

void CStreamAdapter::SendStored(uint32_t timestamp) {
  const DataMessage* message = nullptr;
  if (m_sink->GetDataMessage(m_channel, message))
    m_stream->send(message->name.c_str(), message->bytes.data(), uint32_t(message->bytes.size()), timestamp);
  if (m_mode != kRepublish) return;
  const StoredPacket* config = nullptr;
  if (m_sink->GetVideoConfig(m_channel, config))
    m_stream->writeMedia(timestamp, 9, config->bytes.data(), uint32_t(config->bytes.size()));
  if (m_sink->GetAudioConfig(m_channel, config))
    m_stream->writeMedia(timestamp, 8, config->bytes.data(), uint32_t(config->bytes.size()));
}

long CStreamAdapter::OnPacket(tPacket& packet) {
  if (m_mode == kRepublish && m_waitForKeyFrame && !m_started) {
    if (!PassesBeforeStart(packet)) return 0;
  } else {
    m_started = true;
  }
  uint8_t type = 0;
  switch (packet.kind) {
    case tPacket::kAudio:
      type = 8;
      break;
    case tPacket::kVideo:
      type = 9;
      break;
    case tPacket::kScript:
      type = 18;
      break;
    default:
      // Final metadata, tags and placeholders are for files only.
      return 0;
  }
  // A header let through early leaves m_started false, so the stored set waits for the key frame:
  // one at 120 sends everything stamped 120.
  if (m_started && m_mode != kStreaming) {
    SendStored(packet.timestamp);
    m_mode = kStreaming;
  }
  // A negative size would become a huge unsigned length.
  m_stream->writeMedia(packet.timestamp, type, packet.data, uint32_t(packet.size > 0 ? packet.size : 0));
  return 0;
}

}  // namespace publish
