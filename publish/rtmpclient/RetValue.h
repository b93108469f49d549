#pragma once
// The answer a sink gives to a server's call: result bytes, or error texts.
#include <string>
#include <vector>

#include "publish/rtmpclient/INetConnection.h"

namespace rtmpclient {

class RetValue : public IRetValue {
 public:
  void SetResult(const uint8_t* bytes, uint32_t length) override;
  void SetError(const char* level, const char* code, const char* description, const char* details) override;

  bool hasResult() const { return m_hasResult; }
  const std::vector<uint8_t>& result() const { return m_result; }
  // The error text at index 0 (level) to 3 (details); empty when none was given.
  const char* errorText(size_t index) const { return index < m_errors.size() ? m_errors[index].c_str() : ""; }

 private:
  bool m_hasResult = false;
  std::vector<uint8_t> m_result;
  std::vector<std::string> m_errors;
};

}  // namespace rtmpclient
