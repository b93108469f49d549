/*
 * Collects the sink's answer: result bytes of repeated calls are appended, and null bytes still
 * count as a result.
 */
#include "publish/rtmpclient/RetValue.h"

namespace rtmpclient {

void RetValue::SetResult(const uint8_t* bytes, uint32_t length) {
  if (bytes) m_result.insert(m_result.end(), bytes, bytes + length);
  m_hasResult = true;
}

void RetValue::SetError(const char* level, const char* code, const char* description, const char* details) {
  // Nulls become empty texts, so each keeps its index.
  for (const char* text : {level, code, description, details}) m_errors.emplace_back(text ? text : "");
}

}  // namespace rtmpclient
