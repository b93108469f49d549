/*
 * Runs the client side of an RTMP connection on top of a TCSession. Outgoing calls, replies and
 * the connect command are built with AmfCommand and put on the session's queue; incoming messages
 * arrive through the on... methods and go to the connection's sink, a pending call's handler or a
 * stream's sink. m_lock guards the streams, shared objects, pending calls and connect settings,
 * and it is recursive because methods here call each other while holding it. A stream is filed by
 * its address until setStreamId files it under the server's id, and only then can onStreamMessage
 * find it.
 */
#include "publish/rtmpclient/KtsNetConnection.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "publish/rtmpclient/AmfCommand.h"
#include "publish/rtmpclient/AmfReadFunctions.h"
#include "publish/rtmpclient/KtsNetStream.h"
#include "publish/rtmpclient/RetValue.h"
#include "publish/rtmpclient/StatusProperties.h"
#include "publish/rtmpclient/TCUrl.h"
#include "publish/rtmpclient/TextFunctions.h"

namespace rtmpclient {

namespace {

// RTMP message types, compared with the type given to onStreamMessage.
constexpr uint8_t kAudio = 8;
constexpr uint8_t kVideo = 9;
constexpr uint8_t kData = 18;
constexpr uint8_t kCommand = 20;

}  // namespace

// The sink is held by reference, so it must outlive the connection.
KtsNetConnection::KtsNetConnection(INetConnectionSink& sink)
    : m_session(new TCSession(static_cast<MessageHandler&>(*this))), m_sink(sink) {}

KtsNetConnection::~KtsNetConnection() {
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    destroyStreams();
    m_sharedObjects.clear();
  }
  // The session goes last because the shared objects were constructed with it.
  m_session.reset();
}

int64_t KtsNetConnection::addressKey(const KtsNetStream* stream) {
  // Above every 32-bit stream id.
  return int64_t(reinterpret_cast<uintptr_t>(stream) | (uintptr_t(1) << 40));
}

void KtsNetConnection::destroyStreams() {
  std::map<int64_t, KtsNetStream*> streams;
  // The swap leaves m_streams empty before the first delete, so a stream destructor that calls
  // back into the connection cannot disturb the map being walked.
  streams.swap(m_streams);
  // A stream filed under its id and its address is destroyed once.
  std::vector<KtsNetStream*> unique;
  for (const auto& entry : streams)
    if (std::find(unique.begin(), unique.end(), entry.second) == unique.end()) unique.push_back(entry.second);
  for (KtsNetStream* stream : unique) delete stream;
}

bool KtsNetConnection::isConnected() { return m_session && m_session->isConnected(); }

// Returns the new transaction id, or 0 both when not connected and when there is no handler. Id 0
// on the wire tells the server that no answer is expected.
uint32_t KtsNetConnection::callAndGetId(const char* method, const uint8_t* arguments, uint32_t length,
                                        OnResultHandler* handler) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!isConnected()) return 0;
  uint32_t id = 0;
  if (handler) {
    {
      std::lock_guard<std::mutex> transaction(m_transactionLock);
      id = ++m_lastTransactionId;
    }
    // Filed before the command is queued, so that even a very quick answer finds its handler. From
    // here on cancelCall may delete the handler, so it must come from new.
    m_pendingCalls[id] = handler;
  }
  AmfCommand command;
  command.setName(method);
  command.setTransactionId(AmfValue::number(id));
  // setEncodedArguments ignores a null pointer, so missing arguments are passed as a valid pointer
  // with length 0.
  command.setEncodedArguments(arguments ? arguments : reinterpret_cast<const uint8_t*>(""), arguments ? length : 0);
  m_session->queue().enqueue(command.buildCommand());
  return id;
}

bool KtsNetConnection::call(const char* method, const uint8_t* arguments, uint32_t length, OnResultHandler* handler) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Tested here as well because callAndGetId's 0 cannot tell a missing connection from a missing
  // handler. On false the handler has not been taken over and stays the caller's.
  if (!isConnected()) return false;
  callAndGetId(method, arguments, length, handler);
  return true;
}

bool KtsNetConnection::close() {
  // Receiving stays suspended until the streams are gone and the session is closed. The suspension
  // comes before m_lock is taken, and the lock is released again before the session closes.
  m_session->protocol().SuspendReceive(true);
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // When not connected, the streams and shared objects survive, but the session below is still
    // closed.
    if (isConnected()) {
      destroyStreams();
      m_sharedObjects.clear();
      std::printf("\nThe connection has been closed.\n");
    }
  }
  m_session->close(true);
  m_session->protocol().SuspendReceive(false);
  return true;
}

bool KtsNetConnection::setConnectParameter(const char* name, const char* value) {
  if (!name || !value) return false;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  std::string stored = value;
  // The suffix is added to whatever the caller gives, so "X/2" is stored as "X/2 (compatible;
  // OBQc/1.0)"; an empty value gets the default text in front of it. This name is matched without
  // regard to case, whereas the search below is exact.
  if (equalsNoCase(name, "pyrelVer")) stored = std::string(*value ? value : "OBQc/1.0") + " (compatible; OBQc/1.0)";
  for (ConnectParameter& parameter : m_parameters) {
    if (parameter.name == name) {
      parameter.value = stored;
      return true;
    }
  }
  // New parameters go to the front, so setting a and then b sends b first; a replaced one keeps
  // its place.
  m_parameters.insert(m_parameters.begin(), {name, stored});
  return true;
}

// Opens the session and queues the connect command straight away. Parameters and codecs are read
// here, so later changes to them do not reach this command.
bool KtsNetConnection::connect(const char* url, const uint8_t* arguments, uint32_t length) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!m_session || m_session->isConnected() || !url) return true;
  const int transport = TCProtocol::KindOfUrl(url);
  const TCUrl parts(url);
  const char* path = parts.path().c_str();
  // The application name is sent without the leading slash: "/live" becomes "live".
  const std::string app = path[0] == '/' ? path + 1 : path;
  m_url = url;
  m_hasUrl = true;
  m_session->setUrl(url);
  m_session->connect(parts.host().c_str(), parts.port(), transport);

  AmfCommand command;
  command.setName("connect");
  // The connect command has the fixed id 1 and no entry in m_pendingCalls.
  command.setTransactionId(AmfValue::number(1));
  command.addCommandProperty("app", AmfValue::string(app.c_str()));
  command.addCommandProperty("tcUrl", AmfValue::string(url));
  command.addCommandProperty("type", AmfValue::string("nonprivate"));
  // The default is added only when no parameter at all has been set; a caller who sets just
  // "swfUrl" sends no "pyrelVer".
  if (m_parameters.empty()) setConnectParameter("pyrelVer", "");
  bool swfUrlGiven = false;
  for (const ConnectParameter& parameter : m_parameters) {
    command.addCommandProperty(parameter.name.c_str(), AmfValue::string(parameter.value.c_str()));
    swfUrlGiven = swfUrlGiven || parameter.name == "swfUrl";
  }
  if (!swfUrlGiven) command.addCommandProperty("swfUrl", AmfValue::string(url));
  if (m_audioCodecs > 0) command.addCommandProperty("audioCodecs", AmfValue::number(m_audioCodecs));
  if (m_videoCodecs > 0) command.addCommandProperty("videoCodecs", AmfValue::number(m_videoCodecs));
  if (arguments) command.setEncodedArguments(arguments, length);
  m_session->queue().enqueue(command.buildCommand());
  return true;
}

// Hands the change to the send queue as a 5-byte request: one byte for the choice, then the size.
// On a little-endian machine, size 65536 with which 1 gives 01 00 00 01 00. getBufferSize asks the
// protocol directly, so it may still return the old size just afterwards.
void KtsNetConnection::setBufferSize(int32_t size, int32_t which) {
  uint8_t request[5] = {uint8_t(which == 1 ? 1 : 0)};
  std::memcpy(request + 1, &size, sizeof size);  // the machine's byte order: it never leaves the process
  m_session->queue().enqueueNew(TCSendQueue::kBufferSizeRequest, request, sizeof request, 0);
}

int32_t KtsNetConnection::getBufferSize(int32_t which) {
  if (which == 1) return m_session->protocol().GetSocketSendBufferSize();
  return m_session->protocol().GetSendBufferSize();
}

bool KtsNetConnection::getUrl(char* buffer, int32_t* size) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (!size) return false;
  if (!isConnected()) {
    *size = 0;
    return false;
  }
  const int32_t needed = int32_t(m_url.size()) + 1;
  // The size counts the terminating null, so a URL of 10 characters needs 11. A null buffer is a
  // way to ask for the size: the call returns false and leaves the need in *size.
  if (*size < needed || !buffer) {
    *size = needed;
    return false;
  }
  std::memcpy(buffer, m_url.c_str(), size_t(needed));
  return true;
}

void KtsNetConnection::setAudioCodecs(int32_t codecs) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_audioCodecs = codecs;
}

void KtsNetConnection::setVideoCodecs(int32_t codecs) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_videoCodecs = codecs;
}

// The connection owns the stream and frees it in deleteStream, in close while connected, or in its
// destructor; the caller must not delete it.
INetStream* KtsNetConnection::createStream(INetStreamSink* sink) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto* stream = new KtsNetStream(*this, sink);
  m_streams[addressKey(stream)] = stream;
  return stream;
}

// Each call makes a separate object, even for a name already in use, and files it under the
// returned pointer, which releaseSharedObject needs to find it.
ISharedObject* KtsNetConnection::getSharedObject(const char* name, int32_t persistence, ISharedObjectSink* sink) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto object = std::make_unique<KtsSharedObject>(*m_session, name, persistence, sink);
  ISharedObject* handle = object.get();
  m_sharedObjects[handle] = std::move(object);
  return handle;
}

void KtsNetConnection::releaseSharedObject(ISharedObject* object) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_sharedObjects.erase(object);
}

bool KtsNetConnection::deleteStream(INetStream* stream) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  KtsNetStream* found = nullptr;
  for (auto it = m_streams.begin(); it != m_streams.end();) {
    // The cast matters because the INetStream part may lie at another address than the whole
    // KtsNetStream. The argument is only compared, never dereferenced, so an unknown pointer just
    // gives false.
    if (static_cast<INetStream*>(it->second) == stream) {
      found = it->second;
      it = m_streams.erase(it);
    } else {
      ++it;
    }
  }
  if (!found) return false;
  // Deleted only after its entries are gone, so that no lookup made during destruction can reach
  // it.
  delete found;
  return true;
}

void KtsNetConnection::setStreamId(KtsNetStream* stream, int32_t id) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Drops the address entry from createStream and any earlier id, leaving the stream with the one
  // entry made below.
  for (auto it = m_streams.begin(); it != m_streams.end();)
    it = it->second == stream ? m_streams.erase(it) : std::next(it);
  // A server may answer every createStream of a connection with the same id (nginx does). The
  // id's messages go to the newest stream, whose publish or play waits for them; the stream that
  // had the id stays listed by its address, so that deleteStream still finds and ends it.
  const auto taken = m_streams.find(id);
  // If A holds id 1 and B is now given 1, A moves to its address key and B takes 1. Inserting into
  // a map keeps iterators valid, so taken can still be read.
  if (taken != m_streams.end() && taken->second != stream) m_streams[addressKey(taken->second)] = taken->second;
  m_streams[id] = stream;
}

// Deletes the handler along with the entry, while forgetCall drops the entry alone and leaves the
// handler to whoever holds it.
void KtsNetConnection::cancelCall(uint32_t id) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto it = m_pendingCalls.find(id);
  if (it == m_pendingCalls.end()) return;
  delete it->second;
  m_pendingCalls.erase(it);
}

void KtsNetConnection::forgetCall(uint32_t id) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  m_pendingCalls.erase(id);
}

void KtsNetConnection::onStatus(const char* code, const char* level, const char* description, const char* detail,
                                const char* redirect) {
  m_sink.OnStatus(code, level, description, detail, redirect);
}

void KtsNetConnection::onResult(uint32_t transactionId, const uint8_t* bytes, uint32_t length) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto it = m_pendingCalls.find(transactionId);
  // The entry stays filed after the answer; cancelCall or forgetCall removes it. The iterator is
  // not used after OnResult, so the handler may erase its own entry.
  if (it != m_pendingCalls.end()) it->second->OnResult(bytes, length);
}

void KtsNetConnection::onError(uint32_t transactionId, const uint8_t* bytes, uint32_t length) {
  OnResultHandler* handler = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_pendingCalls.find(transactionId);
    if (it != m_pendingCalls.end()) handler = it->second;
  }
  // An answer to an unknown or already removed id is ignored. The handler runs after m_lock has
  // been released, unlike in onResult.
  if (!handler) return;
  AmfBuffer buffer(bytes, int32_t(length));
  const StatusProperties status = readStatusProperties(buffer, false);
  handler->OnError(status.code.text(), status.level.text(), status.description.text());
}

void KtsNetConnection::onCommand(const char* name, uint32_t transactionId, const uint8_t* bytes, uint32_t length) {
  // The answer lives on this stack frame, so the sink must fill it in before OnCall returns and
  // must not keep the pointer.
  RetValue answer;
  m_sink.OnCall(name, bytes, length, transactionId ? &answer : nullptr);
  if (transactionId == 0) return;
  AmfCommand reply;
  reply.setTransactionId(AmfValue::number(transactionId));
  if (answer.hasResult()) {
    reply.setResultName();
    // With an empty result the reply ends after its null command object.
    if (!answer.result().empty()) reply.setEncodedArguments(answer.result().data(), uint32_t(answer.result().size()));
  } else {
    // Reached whenever no result was set, so a server that waits for an answer gets one even if
    // the sink did nothing.
    reply.setErrorName();
    reply.setStatus(answer.errorText(0), answer.errorText(1), answer.errorText(2), answer.errorText(3));
  }
  m_session->queue().enqueue(reply.buildCommand());
}

void KtsNetConnection::onStreamMessage(uint32_t streamId, uint32_t timestamp, uint8_t type, const uint8_t* payload,
                                       uint32_t length) {
  // Held across the sink calls, so deleteStream on another thread waits until the message is
  // delivered, while the sink itself may call back on this thread.
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto it = m_streams.find(int64_t(streamId));
  // Messages for an id not yet given to a stream, or for a stream without a sink, are dropped.
  if (it == m_streams.end() || !it->second->sink()) return;
  KtsNetStream& stream = *it->second;
  INetStreamSink& sink = *stream.sink();
  if ((type == kAudio && !stream.receivesAudio()) || (type == kVideo && !stream.receivesVideo())) return;
  if (type == kData || type == kCommand) {
    if (!stream.receivesData()) return;
    AmfBuffer buffer(payload, int32_t(length));
    PyrelString name;
    if (!readStringValue(buffer, name)) return;
    if (equalsNoCase(name.c_str(), "onStatus") || equalsNoCase(name.c_str(), "_error")) {
      StatusProperties status;
      if (type == kCommand) {
        // These two skips pass the transaction id and the command object, which a command carries
        // between its name and the status object.
        skipValue(buffer);
        skipValue(buffer);
        status = readStatusProperties(buffer, false);
      } else if (!buffer.atEnd() && buffer.readByte() == 3 && !buffer.atEnd()) {
        // A data message's status: only a first property "code".
        char* property = buffer.readText(2);
        if (std::strcmp(property, "code") == 0) readStringValue(buffer, status.code);
        delete[] property;
      }
      sink.OnStatus(status.code.text(), status.level.text(), status.description.text(), nullptr);
      return;
    }
    // The position is capped at the capacity so that the remaining length cannot wrap below zero.
    // In a 20-byte payload, the name "onMetaData" takes 3 + 10 bytes, and the sink gets the 7
    // bytes from offset 13.
    const int64_t at = buffer.position() < buffer.capacity() ? buffer.position() : buffer.capacity();
    sink.OnData(name.c_str(), payload + at, uint32_t(length - at));
    return;
  }
  // The stream's time is updated before the sink runs, so a sink that asks for it sees this
  // message's timestamp. Any type other than data or command ends up here.
  stream.core().setStreamTime(double(timestamp));
  sink.OnMedia(timestamp, type, payload, length);
}

}  // namespace rtmpclient
