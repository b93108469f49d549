/*
 * Feeds the chunk writer with outgoing messages and thins out video when the link falls behind.
 * Producers hand messages to enqueue, which runs the drop policy and links the survivors into a
 * list; the writer later asks for them through the chunk stream's callback, which ends in pull.
 * Both sides share the list, its byte total and the pointer to the last queued video under m_lock,
 * while the pending count has a lock of its own. The queue must be off the writer before it is
 * destroyed, because the chunk stream points back at it.
 */
#include "publish/rtmpclient/TCSendQueue.h"

#include <cstring>

#include "publish/rtmpclient/RtmpLog.h"

namespace rtmpclient {

namespace {

constexpr uint8_t kAudio = 8;
constexpr uint8_t kVideo = 9;

bool isMedia(const TCMessage& m) { return m.type() == kAudio || m.type() == kVideo; }
bool isKeyFrame(const TCMessage& m) { return m.type() == kVideo && m.length() > 0 && (m.data()[0] & 0x10); }
// In an FLV video body the low four bits of the first byte are the codec, 7 being H.264, and a
// second byte of 0 marks the decoder configuration. Such a body can pass isKeyFrame too, so test
// for it first.
bool isSequenceHeader(const TCMessage& m) {
  return m.type() == kVideo && m.length() > 1 && (m.data()[0] & 0x0F) == 7 && m.data()[1] == 0;
}

// Averages the filled slots alone: intervals of 1000 and 2000 in two of four slots give 1500. With
// no slot filled the result is none.
template <size_t N, class T>
int32_t mean(const T (&values)[N], const bool (&valid)[N], int32_t none) {
  int64_t sum = 0;
  int count = 0;
  for (size_t i = 0; i < N; ++i) {
    if (!valid[i]) continue;
    sum += values[i];
    ++count;
  }
  return count ? int32_t(sum / count) : none;
}

}  // namespace

TCSendQueue::TCSendQueue(TCSendQueueHost& host, bool streamQueue)
    : m_host(host), m_streamQueue(streamQueue) {
  newChunkStream();
}

void TCSendQueue::newChunkStream() {
  m_chunkStream = new TCChunkStream;
  m_chunkStream->dequeue = &TCSendQueue::dequeue;
  m_chunkStream->dequeueContext = this;
}

void TCSendQueue::attachTo(TCChunkWriter& writer, uint32_t weight, int tag) {
  if (m_attached) return;
  if (!m_chunkStream) newChunkStream();
  writer.AddChannel(m_chunkStream, weight, tag);
  m_attached = true;
}

TCSendQueue::~TCSendQueue() {
  // Once attached, the chunk stream belongs to the writer, so deleting it here as well would free
  // it twice.
  if (!m_attached) delete m_chunkStream;
  for (TCMessage* m = m_first; m;) {
    TCMessage* next = m->next;
    delete m;
    m = next;
  }
}

void TCSendQueue::removeFrom(TCChunkWriter& writer) {
  if (!m_attached) return;
  writer.RemoveChannel(m_chunkStream);
  m_chunkStream = nullptr;
  m_attached = false;
}

TCMessage* TCSendQueue::dequeue(void* context, int, uint32_t* streamId, uint32_t* timestamp) {
  return static_cast<TCSendQueue*>(context)->pull(streamId, timestamp);
}

// Ownership passes to the queue even when the message is dropped, so the caller must not touch it
// afterwards.
int TCSendQueue::enqueue(TCMessage* message) {
  if (!message) return 0;
  if (isMedia(*message) && message->streamId() == 0) {
    delete message;
  } else {
    std::lock_guard<std::mutex> lock(m_lock);
    if (!dropPolicy(message)) {
      message->next = nullptr;
      if (m_last)
        m_last->next = message;
      else
        m_first = message;
      m_last = message;
      if (message->type() == kVideo) m_lastVideo = message;
      if (isMedia(*message)) m_queuedBytes += int32_t(message->length());
    }
    // Lock order is m_lock, then m_pendingLock, here and in pull; taking them the other way round
    // could deadlock.
    std::lock_guard<std::mutex> pending(m_pendingLock);
    ++m_pending;
  }
  // Done after m_lock is released, so that the woken send thread does not run straight into it.
  m_host.wakeSendThread();
  return 1;
}

void TCSendQueue::enqueueNew(uint8_t type, const uint8_t* bytes, uint32_t length, uint32_t timestamp) {
  TCMessage* message = TCMessage::create();
  if (!message) return;
  message->setType(type);
  message->setTimestamp(timestamp);
  message->setStreamId(m_streamQueue ? m_host.messageStreamId() : 0);
  if (!message->append(bytes, length)) {
    delete message;
    return;
  }
  enqueue(message);
}

TCMessage* TCSendQueue::pull(uint32_t* streamId, uint32_t* timestamp) {
  std::lock_guard<std::mutex> lock(m_lock);
  for (;;) {
    TCMessage* previous = nullptr;
    TCMessage* message = m_first;
    // A stream's queue keeps the connection's messages (stream 0) for later.
    while (m_streamQueue && message && message->streamId() == 0) {
      previous = message;
      message = message->next;
    }
    // A stream's queue may still hold stream 0 messages at this point; null means that none is
    // ready to send.
    if (!message) return nullptr;
    if (isMedia(*message)) m_queuedBytes -= int32_t(message->length());
    unlink(message, previous);
    *streamId = message->streamId();
    *timestamp = message->timestamp();
    GetRtmpLog()->Printf("TCMessage deque  type=%u time=%u length=%u\n", message->type(), message->timestamp(),
                         message->length());
    {
      std::lock_guard<std::mutex> pending(m_pendingLock);
      if (m_pending > 0) --m_pending;
    }
    if (message->type() != kBufferSizeRequest) return message;
    int32_t size = 0;
    if (message->length() >= 5) std::memcpy(&size, message->data() + 1, sizeof size);
    // The body is a selector byte followed by a four-byte size in host byte order. The host is
    // called with m_lock held, so it must not call back into this queue. The request is consumed
    // here and the loop goes on to the next message.
    m_host.requestBufferSize(message->data()[0] == 1, size);
    delete message;
  }
}

// previous must be the message just before this one, or null for the first; the caller holds
// m_lock and adjusts m_queuedBytes itself.
void TCSendQueue::unlink(TCMessage* message, TCMessage* previous) {
  if (previous)
    previous->next = message->next;
  else
    m_first = message->next;
  if (m_last == message) m_last = previous;
  if (m_lastVideo == message) m_lastVideo = nullptr;
  message->next = nullptr;
}

uint32_t TCSendQueue::bufferedDurationLocked() const {
  // The queue may start with audio or data, so the span is measured from the first video message.
  // A single video message gives 0.
  const TCMessage* first = m_first;
  while (first && first->type() != kVideo) first = first->next;
  if (!first || !m_lastVideo) return 0;
  return m_lastVideo->timestamp() - first->timestamp();
}

uint32_t TCSendQueue::bufferedDuration(int32_t* bytes) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_first) return 0;
  if (bytes) *bytes = m_queuedBytes;
  return bufferedDurationLocked();
}

int32_t TCSendQueue::droppedCount() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_dropped;
}

int32_t TCSendQueue::averageRateOfIncrease() {
  std::lock_guard<std::mutex> lock(m_lock);
  return mean(m_rates, m_rateValid, 0);
}

int32_t TCSendQueue::pendingCount() {
  std::lock_guard<std::mutex> lock(m_pendingLock);
  return m_pending;
}

void TCSendQueue::setDropMode(int32_t mode, int32_t argument) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_dropMode = mode;
  m_dropArgument = argument;
}

// Runs once per key frame, before that frame is queued, and fills two rings: the last four key
// frame intervals and the last five growth rates.
void TCSendQueue::updateStatistics(const TCMessage& message, uint32_t buffered) {
  const uint32_t interval = message.timestamp() - m_previousKeyTime;
  m_lastInterval = interval;
  m_intervals[m_intervalIndex] = interval;
  m_intervalValid[m_intervalIndex] = true;
  m_intervalIndex = (m_intervalIndex + 1) % 4;
  // Growth of the backlog as a percentage of stream time: from 400 ms to 900 ms over an interval
  // of 2000 ms is 25. A shrinking backlog counts as 0, and so does an interval of 0, which would
  // otherwise divide by zero.
  int64_t rate = interval ? int64_t((double(buffered) - m_previousBuffered) * 100 / interval) : 0;
  if (rate > 100) rate = 99;
  if (rate < 0) rate = 0;
  m_rates[m_rateIndex] = int32_t(rate);
  m_rateValid[m_rateIndex] = true;
  m_rateIndex = (m_rateIndex + 1) % 5;
  m_previousBuffered = buffered;
  m_previousKeyTime = message.timestamp();
}

// Called with m_lock held. On true the message has already been deleted.
bool TCSendQueue::dropPolicy(TCMessage* message) {
  const uint32_t buffered = bufferedDurationLocked();
  GetRtmpLog()->Printf("Info: Buffer=%.2f\n", double(buffered));
  if (message->type() != kVideo) return false;
  if (isSequenceHeader(*message)) {
    GetRtmpLog()->Printf("Special video msg found. st=%f\n", message->timestamp() / 1000.0);
    return false;
  }
  const bool key = isKeyFrame(*message);
  if (key) updateStatistics(*message, buffered);
  if (m_dropMode == kFinishDrop) {
    if (key) {
      m_dropping = false;
      return false;
    }
    // Once a drop has begun, the frames up to the next key frame go too, since they build on the
    // missing ones.
    if (!m_dropping) return false;
    GetRtmpLog()->Printf("Dropping video st=%f\n", message->timestamp() / 1000.0);
    drop(message);
    return true;
  }
  if (m_dropMode != kAdaptive) return false;
  const int64_t meanInterval = mean(m_intervals, m_intervalValid, 5000u);
  const int32_t meanRate = mean(m_rates, m_rateValid, 0);
  if (key) {
    // A backlog of at least half the mean key frame interval is discarded, as the arriving key
    // frame lets decoding restart: with a mean of 2000 ms this begins at 1000 ms.
    if (2 * int64_t(buffered) >= meanInterval) {
      removeVideo(true, 0);
    } else if (!m_trimLatch && buffered > 0) {
      // Trims the tail of the previous group by the share the link fell behind: a key frame at
      // 10000 with rate 25 and last interval 2000 removes video later than 9500. The latch skips
      // this when that tail was already dropped on arrival.
      const uint32_t after = message->timestamp() - uint32_t(int64_t(meanRate) * m_lastInterval / 100);
      removeVideo(false, after);
    }
    m_trimLatch = false;
    return false;
  }
  if (meanRate <= 0) return false;
  const uint32_t age = message->timestamp() - m_previousKeyTime;
  // With rate 25 and mean interval 2000, frames up to 1500 ms after the key frame pass and later
  // ones are dropped. The statistics change at key frames alone, so the cut-off holds for the
  // whole group.
  const int64_t allowance = int64_t(100 - meanRate) * meanInterval / 100;
  if (int64_t(age) <= allowance) return false;
  m_dropping = true;
  m_trimLatch = true;
  drop(message);
  return true;
}

void TCSendQueue::removeVideo(bool all, uint32_t after) {
  TCMessage* previous = nullptr;
  for (TCMessage* m = m_first; m;) {
    // Read before unlink, which clears the message's next pointer.
    TCMessage* next = m->next;
    // Sequence headers stay: without them nothing after them decodes.
    if (m->type() == kVideo && !isSequenceHeader(*m) && (all || m->timestamp() > after)) {
      m_queuedBytes -= int32_t(m->length());
      unlink(m, previous);
      delete m;
      ++m_dropped;
    } else {
      previous = m;
    }
    m = next;
  }
  // unlink clears m_lastVideo when that message goes, but a sequence header or an earlier frame
  // may have survived, so the last remaining one is looked up again.
  if (!m_lastVideo) {
    for (TCMessage* m = m_first; m; m = m->next)
      if (m->type() == kVideo) m_lastVideo = m;
  }
}

void TCSendQueue::drop(TCMessage* message) {
  ++m_dropped;
  GetRtmpLog()->Printf("AutoAdjust: Frame dropped[%d].\n", int(message->timestamp()));
  delete message;
}

}  // namespace rtmpclient
