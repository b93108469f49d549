/*
 * Turns the calls of one stream into AMF command messages and hands them to a TCStreamCore for
 * sending. The constructor issues "createStream", and until the answer comes m_streamId stays -1
 * and start() parks publish and play messages in m_pending. StreamCreate brings the answer to
 * onCreated(), which spreads the new id and releases the parked messages, or to onCreateFailed(),
 * which tells the sink. m_lock covers the id, the parked messages and most commands, while queue
 * statistics are read under the core's own statistics lock.
 */
#include "publish/rtmpclient/KtsNetStream.h"

#include <cstring>

#include "publish/rtmpclient/AmfCommand.h"
#include "publish/rtmpclient/AmfReadFunctions.h"
#include "publish/rtmpclient/KtsNetConnection.h"
#include "publish/rtmpclient/StreamCreate.h"

namespace rtmpclient {

namespace {

constexpr uint8_t kAudio = 8;
constexpr uint8_t kVideo = 9;
constexpr uint8_t kData = 18;

}  // namespace

KtsNetStream::KtsNetStream(KtsNetConnection& connection, INetStreamSink* sink)
    : m_connection(connection), m_sink(sink), m_core(std::make_unique<TCStreamCore>(connection.session())) {
  auto* handler = new StreamCreate(*this);
  // The transaction id is kept so that the destructor can cancel the call; 0 means that no call is
  // outstanding.
  m_createTransaction = m_connection.callAndGetId("createStream", nullptr, 0, handler);
  // Not connected: nobody will answer.
  if (m_createTransaction == 0) delete handler;
}

KtsNetStream::~KtsNetStream() {
  // An answer still to come must not reach this stream.
  if (m_createTransaction) m_connection.cancelCall(m_createTransaction);
  // Parked messages were not yet handed to the core, so this object still owns them. onCreated()
  // empties the list once it has passed them on.
  for (TCMessage* message : m_pending) delete message;
  m_core->Close();
  m_core->Destroy();
}

TCMessage* KtsNetStream::build(const char* name, const std::vector<AmfValue>& arguments) {
  AmfCommand command;
  command.setName(name);
  for (const AmfValue& argument : arguments) command.addArgument(argument);
  return command.buildCommand();
}

// Fills in the stream id and sends when the id is known. Otherwise the message waits in m_pending
// and the result is 1, which means accepted, not yet sent.
int KtsNetStream::start(TCMessage* message, PendingKind kind) {
  if (m_streamId >= 0) {
    message->setStreamId(uint32_t(m_streamId));
    return kind == kPublish ? m_core->StartPublish(message) : m_core->StartPlay(message);
  }
  m_pending.push_back(message);
  m_pendingKind = kind;
  return 1;
}

// Runs inside StreamCreate::OnResult, so the call is forgotten and not cancelled: cancelCall()
// would destroy the handler that is still executing. Zeroing m_createTransaction then keeps the
// destructor from cancelling a finished call.
void KtsNetStream::onCreated(const uint8_t* bytes, uint32_t length) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_connection.forgetCall(m_createTransaction);
  m_createTransaction = 0;
  AmfBuffer buffer(bytes, int32_t(length));
  uint32_t id = 0;
  readNumberValue(buffer, id);
  m_streamId = int32_t(id);
  // The connection filed this stream under its address until now; from here it can be found by the
  // id the server uses.
  m_connection.setStreamId(this, int32_t(id));
  m_core->setStreamId(id);
  // These messages were built before the id existed, so each gets it just before it is sent, in
  // the order of the calls.
  for (TCMessage* message : m_pending) {
    message->setStreamId(id);
    if (m_pendingKind == kPublish)
      m_core->StartPublish(message);
    else
      m_core->StartPlay(message);
  }
  m_pending.clear();
  // m_lock is still held here. It is recursive, so the sink can call publish() or play() on this
  // thread from within the callback.
  if (m_sink) m_sink->OnStatus("Success", "status", "StreamCreated", "");
}

void KtsNetStream::onCreateFailed(const char* code, const char* level, const char* description) {
  {
    // The inner block releases m_lock before the sink is told of the failure. m_streamId stays -1.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_connection.forgetCall(m_createTransaction);
    m_createTransaction = 0;
  }
  if (m_sink) m_sink->OnStatus(code, level, description, "");
}

double KtsNetStream::GetBufferLength(int32_t* bytes) {
  std::lock_guard<std::mutex> lock(m_core->statisticsLock());
  // Scales the queue's figure down by 1000, so a buffered duration of 2500 is returned as 2.5.
  return m_core->queue().bufferedDuration(bytes) / 1000.0;
}

int32_t KtsNetStream::GetDroppedFrames() {
  std::lock_guard<std::mutex> lock(m_core->statisticsLock());
  return m_core->queue().droppedCount();
}

int32_t KtsNetStream::GetBufferGrowth() {
  std::lock_guard<std::mutex> lock(m_core->statisticsLock());
  return m_core->queue().averageRateOfIncrease();
}

void KtsNetStream::SetFrameDrop(int32_t mode, int32_t parameter) { m_core->queue().setDropMode(mode, parameter); }

void KtsNetStream::GetUpstreamRate(int32_t* bytesPerSecond) {
  if (bytesPerSecond) *bytesPerSecond = m_connection.session().protocol().GetAverageUpstreamRate();
}

void KtsNetStream::close() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_core->Close();
}

int KtsNetStream::publish(const char* name, const char* type) {
  if (!name || !*name) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // A null type is sent as an empty string, so the command has two arguments in either case.
  TCMessage* message = build("publish", {AmfValue::string(name), AmfValue::string(type ? type : "")});
  return message ? start(message, kPublish) : 0;
}

// Stops publishing by sending "publish" with the boolean false in place of a name. Without a
// stream id nothing is sent and the result is 0.
int KtsNetStream::unpublish() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (m_streamId < 0) {
    m_pendingKind = kPlay;
    return 0;
  }
  TCMessage* message = build("publish", {AmfValue::boolean(false)});
  if (!message) return 0;
  message->setStreamId(uint32_t(m_streamId));
  return m_core->StartPublish(message);
}

int KtsNetStream::play(const char* name, double start, double duration, bool first, bool second) {
  if (!name || !*name) return 0;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Packs the two switches into one number: first adds 1 and second adds 2, so both together send
  // 3.
  const double flags = (first ? 1 : 0) + (second ? 2 : 0);
  TCMessage* message = build(
      "play", {AmfValue::string(name), AmfValue::number(start), AmfValue::number(duration), AmfValue::number(flags)});
  // The parameter start hides the method of the same name, hence the explicit this.
  return message ? this->start(message, kPlay) : 0;
}

bool KtsNetStream::seek(double position) { return m_core->SendWhilePlaying(build("seek", {AmfValue::number(position)})); }

bool KtsNetStream::pause(bool pause) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // The current stream time goes along with the flag, so the server learns the position at which
  // the pause or resume took place.
  return m_core->SendUnlessPublishing(
      build("pause", {AmfValue::boolean(pause), AmfValue::number(m_core->streamTime())}));
}

// Records the choice locally for each of the three types, but only audio and video are also
// announced to the server. Other types are ignored.
void KtsNetStream::receive(uint8_t type, bool on) {
  if (type == kAudio) {
    m_receiveAudio = on;
    m_core->SendUnlessPublishing(build("receiveAudio", {AmfValue::boolean(on)}));
  } else if (type == kVideo) {
    m_receiveVideo = on;
    m_core->SendUnlessPublishing(build("receiveVideo", {AmfValue::boolean(on)}));
  } else if (type == kData) {
    m_receiveData = on;
  }
}

bool KtsNetStream::send(const char* handler, const uint8_t* bytes, uint32_t length, uint32_t timestamp) {
  if (!handler) return false;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  AmfCommand data;
  data.setName(handler);
  // Null bytes are replaced by a valid pointer with length 0, so the encoder is not given a null
  // pointer.
  data.setEncodedArguments(bytes ? bytes : reinterpret_cast<const uint8_t*>(""), bytes ? length : 0);
  TCMessage* message = data.buildData();
  if (!message) return false;
  m_core->Enqueue(message, timestamp);
  return true;
}

bool KtsNetStream::writeMedia(uint32_t timestamp, uint8_t type, const uint8_t* data, uint32_t length) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_core->SendMedia(timestamp, type, data, length);
  return true;
}

int32_t KtsNetStream::getQueuedCount() { return m_core->queue().pendingCount(); }

}  // namespace rtmpclient
