/*
 * Hands the library's reports about one stream to the log under that stream's name. Only statuses
 * also enter the inherited list, each kept and each waking the waiter; data and media go straight
 * through without its lock.
 */
#include "publish/connection/NSSink.h"

namespace publish {

void NSSink::OnStatus(const char* code, const char* level, const char* description, const char* details) {
  Add({TextOf(code), TextOf(level), TextOf(description), TextOf(details), ""}, true, true,
      [&] { m_log->OnStreamStatus(m_name.c_str(), code, level, description, details); });
}

void NSSink::OnData(const char* handler, const uint8_t* bytes, uint32_t length) {
  m_log->OnStreamData(m_name.c_str(), handler, bytes, length);
}

void NSSink::OnMedia(uint32_t timestamp, uint8_t type, const uint8_t* data, uint32_t length) {
  m_log->OnStreamMedia(m_name.c_str(), timestamp, type, data, length);
}

}  // namespace publish
