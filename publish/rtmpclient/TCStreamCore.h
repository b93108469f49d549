#pragma once
// The state of one message stream behind KtsNetStream: idle, playing or publishing, its stream
// id, and its media queue on the chunk writer.
#include <cstdint>
#include <mutex>

#include "publish/rtmpclient/TCMessage.h"
#include "publish/rtmpclient/TCSendQueue.h"
#include "publish/rtmpclient/TCSendQueueHost.h"

namespace rtmpclient {

class TCSession;

class TCStreamCore : private TCSendQueueHost {
 public:
  enum State { kIdle = 0, kPlaying = 1, kPublishing = 2 };

  explicit TCStreamCore(TCSession& session);
  ~TCStreamCore() override;
  TCStreamCore(const TCStreamCore&) = delete;
  TCStreamCore& operator=(const TCStreamCore&) = delete;

  // Each takes the message.
  bool StartPublish(TCMessage* message);
  bool StartPlay(TCMessage* message);
  bool SendWhilePlaying(TCMessage* message);
  bool SendUnlessPublishing(TCMessage* message);
  void Enqueue(TCMessage* message, uint32_t timestamp);
  void SendMedia(uint32_t timestamp, uint8_t type, const uint8_t* data, uint32_t length);
  // "closeStream" while playing or publishing; then idle.
  void Close();
  // Off the writer, Close, and "deleteStream" on the session's queue.
  void Destroy();

  void setStreamId(uint32_t id) { m_streamId = id; }
  uint32_t streamId() const { return m_streamId; }
  int state() const { return m_state; }
  double streamTime();
  void setStreamTime(double time);
  TCSendQueue& queue() { return m_queue; }
  std::mutex& statisticsLock() { return m_statisticsLock; }

 private:
  uint32_t messageStreamId() override { return m_streamId; }
  void wakeSendThread() override;
  void requestBufferSize(bool socketBuffer, int32_t size) override;

  TCSession& m_session;
  TCSendQueue m_queue;
  std::mutex m_timeLock;
  std::mutex m_statisticsLock;
  int m_state = kIdle;
  uint32_t m_streamId = 0;
  double m_streamTime = 0;
  uint32_t m_publishStart = 0;
  bool m_destroyed = false;
};

}  // namespace rtmpclient
