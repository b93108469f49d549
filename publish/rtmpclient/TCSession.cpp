/*
 * Sits between the protocol object, which runs the network threads, and the handler that receives
 * results and statuses. Outgoing connection messages go through the session's own queue on the
 * protocol's writer; incoming ones are parsed here and passed on as results, errors, statuses or
 * commands, or applied to a shared state. The connected flag follows the answer to connect and is
 * cleared on close or when receiving ends. The queue leaves the writer on close and returns on the
 * next connect.
 */
#include "publish/rtmpclient/TCSession.h"

#include <cstring>

#include "platform/win32/Thread.h"
#include "publish/rtmpclient/AmfReadFunctions.h"
#include "publish/rtmpclient/StatusProperties.h"
#include "publish/rtmpclient/TextFunctions.h"

namespace rtmpclient {

namespace {

constexpr int kQueueWeight = 10;
constexpr int kSessionTag = 2;
constexpr uint8_t kSharedObjectMessage = 19;

}  // namespace

TCSession::TCSession(MessageHandler& handler)
    : m_handler(handler), m_protocol(new TCProtocol(static_cast<TCProtocolOwner&>(*this))), m_queue(*this, false) {
  m_queue.attachTo(m_protocol->writer(), kQueueWeight, kSessionTag);
}

// The protocol object goes first by hand: as a member declared before the queue and the shared
// states it would outlive them, though it calls back into this session.
TCSession::~TCSession() {
  m_queue.removeFrom(m_protocol->writer());
  m_protocol.reset();
}

// True says nothing about the outcome, which reaches the handler later as a status.
bool TCSession::connect(const char* host, int port, int transport) {
  if (!m_protocol->IsStopped(false) && m_connected) return true;
  // After a close the queue is back on the writer for the new connection.
  m_queue.attachTo(m_protocol->writer(), kQueueWeight, kSessionTag);
  m_protocol->Connect(host, port, transport);
  return true;
}

// The "close" command calls this on the receive thread with wait false; waiting there for the
// receive thread to end would be waiting for itself.
void TCSession::close(bool wait) {
  m_connected = false;
  m_queue.removeFrom(m_protocol->writer());
  m_protocol->Close(wait);
  m_sharedObjects.clear();
  while (!m_protocol->IsStopped(wait)) Sleep(20);
}

void TCSession::sendSharedObject(void* session, const std::vector<uint8_t>& body) {
  static_cast<TCSession*>(session)->m_queue.enqueueNew(kSharedObjectMessage, body.data(), uint32_t(body.size()), 0);
}

void TCSession::onSharedObject(const TCMessage& message) {
  if (message.length() > 0) onSharedObjectMessage(message.timestamp(), message.type(), message.data(), message.length());
}

void TCSession::onSharedObjectMessage(uint32_t, uint8_t, const uint8_t* payload, uint32_t length) {
  if (length < 2) return;
  const uint32_t nameLength = uint32_t(payload[0]) << 8 | payload[1];
  // nameLength fits 16 bits, so the sum cannot wrap. For the name "chat" the message needs 14
  // bytes, and the persistence word starts at offset 10.
  if (length < 2 + nameLength + 8) return;
  const std::string name(reinterpret_cast<const char*>(payload + 2), nameLength);
  const uint8_t* word = payload + 2 + nameLength + 4;  // after the version
  const bool persistent = (word[3] & 2) != 0;
  // The shared pointer keeps the state alive during apply, even if the registry is cleared
  // meanwhile. A message for an unregistered name is ignored.
  if (auto state = m_sharedObjects.find(name, m_url.c_str(), persistent)) state->apply(payload, length);
}

void TCSession::onStatus(const char* code, const char* level, const char* description, const char* details) {
  m_handler.onStatus(code, level, description, details, nullptr);
}

void TCSession::onStreamMessage(uint32_t streamId, uint32_t timestamp, uint8_t type, const uint8_t* payload,
                                uint32_t length) {
  m_handler.onStreamMessage(streamId, timestamp, type, payload, length);
}

// The handler takes the stream id first; both arguments are integers, so a swap would still
// compile.
void TCSession::onUserControl(uint16_t event, uint32_t streamId) { m_handler.onUserControl(streamId, event); }

void TCSession::onReceiveEnded() {
  // Cleared before the handler is told, so that isConnected is already false inside its callback.
  m_connected = false;
  m_handler.onStatus("NetConnection.Connect.Closed", "status", nullptr, nullptr, nullptr);
}

void TCSession::onCommand(const TCMessage& message) {
  AmfBuffer buffer(message.data(), int32_t(message.length()));
  PyrelString name;
  if (!readStringValue(buffer, name)) return;
  uint32_t id = 0;
  readNumberValue(buffer, id);
  // Transaction id 1 is taken as connect's answer before the other names are looked at; anything
  // but "_error" counts as success.
  if (id == 1) {
    // The answer to connect.
    if (equalsNoCase(name.c_str(), "_error")) {
      m_connected = false;
      skipValue(buffer);
      parseStatus(buffer, false);
    } else {
      m_connected = true;
      m_protocol->Wake();
      // The server's object is not skipped here, unlike in the error branch, because parseStatus
      // reads the version from it.
      parseStatus(buffer, true);
    }
    return;
  }
  skipValue(buffer);  // the command object
  // Keeps the rest within the message when reading ran past the end: capacity 40 and position 43
  // give at 40 and an empty rest.
  const int64_t at = buffer.position() < buffer.capacity() ? buffer.position() : buffer.capacity();
  const uint8_t* rest = message.data() + at;
  const uint32_t restLength = uint32_t(buffer.capacity() - at);
  if (equalsNoCase(name.c_str(), "_error")) {
    m_handler.onError(id, rest, restLength);
  } else if (equalsNoCase(name.c_str(), "_result")) {
    m_handler.onResult(id, rest, restLength);
  } else if (equalsNoCase(name.c_str(), "onStatus")) {
    parseStatus(buffer, false);
  } else if (equalsNoCase(name.c_str(), "close")) {
    close(false);
  } else {
    m_handler.onCommand(name.c_str(), id, rest, restLength);
  }
}

// Reports the status object at the buffer's position; the handler's fourth argument is the server
// version, empty when none was read.
void TCSession::parseStatus(AmfBuffer& buffer, bool withServerVersion) {
  PyrelString version;
  if (withServerVersion && !buffer.atEnd() && buffer.readByte() == 3) {
    // The server's object: only a first property "obqVer" is taken; the rest is passed over.
    for (bool first = true; !buffer.overrun() && !buffer.atEnd(); first = false) {
      char* property = buffer.readText(2);
      const bool isVersion = first && std::strcmp(property, "obqVer") == 0;
      // An AMF0 object ends with an empty name followed by the marker 9; both must match, as an
      // empty name alone may be a property.
      const bool end = property[0] == '\0' && !buffer.atEnd() && buffer.peekByte() == 9;
      // readText hands over an allocated array, so it is freed before either way out of the loop.
      delete[] property;
      if (end) {
        buffer.readByte();
        break;
      }
      if (!(isVersion && readStringValue(buffer, version)) && skipValue(buffer) == 9) break;
    }
  }
  const StatusProperties status = readStatusProperties(buffer, true);
  // An empty redirect is passed as null, so the handler can test the pointer alone.
  const char* redirect = status.redirect.length() > 0 ? status.redirect.text() : nullptr;
  m_handler.onStatus(status.code.text(), status.level.text(), status.description.text(), version.text(), redirect);
}

}  // namespace rtmpclient
