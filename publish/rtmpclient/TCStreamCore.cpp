/*
 * Turns publish, play and media requests into messages on this stream's queue, as far as the
 * current state allows. The two Start methods switch the state and go through Enqueue, which
 * stamps the stream id and timestamp before the queue gets the message; SendMedia takes the same
 * path while publishing. Close returns to idle, and Destroy gives the stream up for good. The
 * stream id must be set before messages are enqueued, because it is copied into them at that
 * point.
 */
#include "publish/rtmpclient/TCStreamCore.h"

#include "publish/rtmpclient/AmfCommand.h"
#include "publish/rtmpclient/MillisecondClock.h"
#include "publish/rtmpclient/TCSession.h"

namespace rtmpclient {

namespace {

constexpr int kQueueWeight = 10;
constexpr int kStreamTag = 0;

uint32_t clockSeconds() { return MillisecondClock() / 1000; }

}  // namespace

TCStreamCore::TCStreamCore(TCSession& session) : m_session(session), m_queue(*this, true) {
  m_queue.attachTo(m_session.protocol().writer(), kQueueWeight, kStreamTag);
}

TCStreamCore::~TCStreamCore() { Destroy(); }

void TCStreamCore::wakeSendThread() { m_session.protocol().Wake(); }

void TCStreamCore::requestBufferSize(bool socketBuffer, int32_t size) {
  m_session.protocol().RequestBufferSize(socketBuffer, size);
}

double TCStreamCore::streamTime() {
  std::lock_guard<std::mutex> lock(m_timeLock);
  return m_streamTime;
}

void TCStreamCore::setStreamTime(double time) {
  std::lock_guard<std::mutex> lock(m_timeLock);
  m_streamTime = time;
}

void TCStreamCore::Enqueue(TCMessage* message, uint32_t timestamp) {
  // Whole seconds since StartPublish: a start at 12900 ms counts as 12, so at 15100 ms the time is
  // 15 - 12 = 3.
  if (m_state == kPublishing) setStreamTime(double(clockSeconds() - m_publishStart));
  message->setStreamId(m_streamId);
  message->setTimestamp(timestamp);
  m_queue.enqueue(message);
}

bool TCStreamCore::StartPublish(TCMessage* message) {
  // A publish during play drops the message and closes the stream. A second publish while
  // publishing is accepted and restarts the time.
  if (!message || m_state == kPlaying) {
    delete message;
    Close();
    return false;
  }
  m_state = kPublishing;
  m_publishStart = clockSeconds();
  setStreamTime(0);
  Enqueue(message, 0);
  return true;
}

bool TCStreamCore::StartPlay(TCMessage* message) {
  if (!message || m_state == kPublishing) {
    delete message;
    Close();
    return false;
  }
  m_state = kPlaying;
  setStreamTime(0);
  Enqueue(message, 0);
  return true;
}

bool TCStreamCore::SendWhilePlaying(TCMessage* message) {
  if (!message || m_state != kPlaying) {
    delete message;
    return false;
  }
  Enqueue(message, 0);
  return true;
}

bool TCStreamCore::SendUnlessPublishing(TCMessage* message) {
  if (!message || m_state == kPublishing) {
    delete message;
    return false;
  }
  Enqueue(message, 0);
  return true;
}

void TCStreamCore::SendMedia(uint32_t timestamp, uint8_t type, const uint8_t* data, uint32_t length) {
  if (m_state != kPublishing) return;
  if (TCMessage* message = TCMessage::createWithPayload(type, data, length)) Enqueue(message, timestamp);
}

void TCStreamCore::Close() {
  if (m_state == kPlaying || m_state == kPublishing) {
    AmfCommand command;
    command.setName("closeStream");
    if (TCMessage* message = command.buildCommand()) {
      message->setStreamId(m_streamId);
      message->setTimestamp(MillisecondClock());
      m_queue.enqueue(message);
    }
  }
  m_state = kIdle;
  setStreamTime(0);
}

void TCStreamCore::Destroy() {
  if (m_destroyed) return;
  // The destructor calls Destroy too; the flag keeps a second deleteStream from going out.
  m_destroyed = true;
  m_queue.removeFrom(m_session.protocol().writer());
  Close();
  AmfCommand command;
  command.setName("deleteStream");
  command.addArgument(AmfValue::number(m_streamId));
  if (TCMessage* message = command.buildCommand()) {
    message->setTimestamp(MillisecondClock());
    // This stream's queue has left the writer by now, so the session's queue carries the command,
    // with the stream id as its argument.
    m_session.queue().enqueue(message);
  }
}

}  // namespace rtmpclient
