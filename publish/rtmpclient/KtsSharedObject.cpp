/*
 * Checks the name and persistence once, in the constructor, and then forwards each operation to a
 * TCSharedState obtained from the session. A refused object keeps a null m_state, so every method
 * tests it first and answers false or 0.
 */
#include "publish/rtmpclient/KtsSharedObject.h"

#include <cstring>

#include "publish/rtmpclient/TCSession.h"

namespace rtmpclient {

bool IsValidSharedObjectName(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  // The closing 0 ends the list as a C string, which strpbrk needs.
  static const char kRefused[] = {7, 8, 9, 10, 12, 13, 27, 34, 35, 38, 39, 44, 58, 59, 60, 62, 63, 92, 126, 0};
  if (std::strpbrk(name, kRefused) != nullptr || std::strstr(name, "//") != nullptr) return false;
  if (std::strncmp(name, "../", 3) == 0) return false;
  // A leading "/.." is refused only when another slash follows: "/../a" fails, while "/.." alone
  // passes.
  if (std::strncmp(name, "/..", 3) == 0 && std::strchr(name + 3, '/') != nullptr) return false;
  return true;
}

KtsSharedObject::KtsSharedObject(TCSession& session, const char* name, int persistence, ISharedObjectSink* sink) {
  if (!IsValidSharedObjectName(name) || (persistence != 0 && persistence != 1)) return;
  // The session's URL is part of the lookup, and sendSharedObject with the session as its context
  // is the way the state sends.
  m_state = session.sharedObjects().get(name, session.url().c_str(), persistence == 1, sink, &TCSession::sendSharedObject,
                                        &session);
}

bool KtsSharedObject::connect() {
  if (m_state == nullptr) return false;
  m_state->connect();
  return true;
}

int32_t KtsSharedObject::getProperty(const char* name, uint8_t* buffer, int32_t size) {
  return m_state != nullptr && name != nullptr ? m_state->getProperty(name, buffer, size) : 0;
}

bool KtsSharedObject::setProperty(const char* name, const uint8_t* bytes, uint32_t length) {
  return m_state != nullptr && name != nullptr && bytes != nullptr && m_state->setProperty(name, bytes, length);
}

bool KtsSharedObject::sendMessage(const char* handler, const uint8_t* bytes, uint32_t length) {
  // Null bytes are accepted here with length 0, a message without arguments; setProperty() refuses
  // null bytes outright.
  if (m_state == nullptr || handler == nullptr || (bytes == nullptr && length > 0)) return false;
  return m_state->sendMessage(handler, bytes, length);
}

}  // namespace rtmpclient
