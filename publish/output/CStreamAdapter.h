#pragma once
// Forwards a channel's packets to one published RTMP stream. A first publish sends the stored
// data message before its first packet; a republish waits for a video key frame (when the
// output has video) and puts the data message and the stored codec configurations, stamped
// with that frame's time, in front of it.
#include <cstdint>
#include <string>

#include "flvmuxlib/tPacket.h"
#include "publish/output/ICStreamAdapterSink.h"
#include "publish/rtmpclient/INetStream.h"

namespace publish {

class CStreamAdapter {
 public:
  enum Mode { kFirstPublish = 1, kRepublish = 2, kStreaming = 3 };

  CStreamAdapter(rtmpclient::INetStream* stream, std::string url, std::string name, int32_t channel,
                 ICStreamAdapterSink* sink, bool waitForKeyFrame, int32_t mode)
      : m_stream(stream),
        m_url(std::move(url)),
        m_name(std::move(name)),
        m_channel(channel),
        m_sink(sink),
        m_waitForKeyFrame(waitForKeyFrame),
        m_mode(mode) {}

  long OnPacket(RyxFlvSDK::tPacket& packet);

  const std::string& url() const { return m_url; }
  const std::string& name() const { return m_name; }
  int32_t channel() const { return m_channel; }
  int32_t adapterId() const { return m_adapterId; }
  void setAdapterId(int32_t id) { m_adapterId = id; }
  int32_t mode() const { return m_mode; }

 private:
  // While a republish waits for its key frame: whether the packet passes (sequence headers do).
  bool PassesBeforeStart(const RyxFlvSDK::tPacket& packet);
  void SendStored(uint32_t timestamp);

  rtmpclient::INetStream* const m_stream;
  const std::string m_url;
  const std::string m_name;
  const int32_t m_channel;
  int32_t m_adapterId = 0;
  ICStreamAdapterSink* const m_sink;
  const bool m_waitForKeyFrame;
  bool m_started = false;
  int32_t m_mode;
};

}  // namespace publish
