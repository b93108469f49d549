#pragma once
// The queue every outgoing message passes through: one for the session, one per stream. On a
// publishing stream it drops video by group of pictures when the link cannot keep up, under the
// drop mode auto-adjust sets, and keeps the statistics auto-adjust reads. Audio, data and video
// sequence headers are never dropped.
#include <cstdint>
#include <mutex>

#include "publish/rtmpclient/TCChunkStream.h"
#include "publish/rtmpclient/TCChunkWriter.h"
#include "publish/rtmpclient/TCMessage.h"
#include "publish/rtmpclient/TCSendQueueHost.h"

namespace rtmpclient {

class TCSendQueue {
 public:
  static constexpr uint8_t kBufferSizeRequest = 24;
  enum DropMode { kAdaptive = 0, kFinishDrop = 1, kOff = 2 };

  // streamQueue: a stream's queue (passes over stream-0 messages); else the session's.
  TCSendQueue(TCSendQueueHost& host, bool streamQueue);
  ~TCSendQueue();
  TCSendQueue(const TCSendQueue&) = delete;
  TCSendQueue& operator=(const TCSendQueue&) = delete;

  // The queue's outgoing chunk stream, with pull as its message source, for the chunk writer.
  TCChunkStream* chunkStream() const { return m_chunkStream; }
  // Adds the chunk stream to the writer (a new one after a removal); nothing when it is there.
  void attachTo(TCChunkWriter& writer, uint32_t weight, int tag);
  // Takes the chunk stream off the writer, which destroys it; before the queue goes.
  void removeFrom(TCChunkWriter& writer);

  // Takes the message (audio or video on stream 0 is freed); returns 0 for a null message.
  int enqueue(TCMessage* message);
  void enqueueNew(uint8_t type, const uint8_t* bytes, uint32_t length, uint32_t timestamp);
  // The next message to send (the caller owns it) or null.
  TCMessage* pull(uint32_t* streamId, uint32_t* timestamp);

  // Milliseconds between the first and the last queued video message; *bytes, when given and the
  // queue is not empty, the payload bytes of the queued audio and video.
  uint32_t bufferedDuration(int32_t* bytes = nullptr);
  int32_t droppedCount();
  int32_t averageRateOfIncrease();
  int32_t pendingCount();
  void setDropMode(int32_t mode, int32_t argument);

 private:
  static TCMessage* dequeue(void* context, int tag, uint32_t* streamId, uint32_t* timestamp);
  void newChunkStream();
  uint32_t bufferedDurationLocked() const;
  // True when the message is to be dropped.
  bool dropPolicy(TCMessage* message);
  void updateStatistics(const TCMessage& message, uint32_t buffered);
  // Removes the queued video messages (sequence headers stay) whose timestamp is above after.
  void removeVideo(bool all, uint32_t after);
  void drop(TCMessage* message);
  void unlink(TCMessage* message, TCMessage* previous);

  TCSendQueueHost& m_host;
  const bool m_streamQueue;
  TCChunkStream* m_chunkStream = nullptr;
  bool m_attached = false;
  TCMessage* m_first = nullptr;
  TCMessage* m_last = nullptr;
  std::mutex m_lock;
  std::mutex m_pendingLock;
  int32_t m_pending = 0;
  int32_t m_dropMode = kOff;
  int32_t m_dropArgument = 0;
  uint32_t m_previousKeyTime = 0;
  uint32_t m_intervals[4] = {};
  bool m_intervalValid[4] = {};
  int m_intervalIndex = 0;
  int32_t m_rates[5] = {};
  bool m_rateValid[5] = {};
  int m_rateIndex = 0;
  uint32_t m_lastInterval = 0;
  double m_previousBuffered = 0;
  bool m_dropping = false;
  bool m_trimLatch = false;
  int32_t m_dropped = 0;
  int32_t m_queuedBytes = 0;
  TCMessage* m_lastVideo = nullptr;
};

}  // namespace rtmpclient
