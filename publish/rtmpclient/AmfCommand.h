#pragma once
// Builds command (type 20) and data (type 18) messages.
//
// Ownership: the command frees the AmfObject of its command object and of every object-like
// top-level argument, including one handed in through addArgument; objects nested inside
// those stay the caller's.
#include <cstdint>
#include <vector>

#include "publish/rtmpclient/AmfValue.h"
#include "publish/rtmpclient/TCMessage.h"

namespace rtmpclient {

class AmfCommand {
 public:
  AmfCommand();
  ~AmfCommand();
  AmfCommand(const AmfCommand&) = delete;
  AmfCommand& operator=(const AmfCommand&) = delete;

  void setName(const char* name);
  void setResultName() { setName("_result"); }
  void setErrorName() { setName("_error"); }
  void setTransactionId(const AmfValue& id);
  void addCommandProperty(const char* name, const AmfValue& value);
  void addArgument(const AmfValue& value);
  // Appends to the first argument when it is object-like (making it an object when there are
  // no arguments); does nothing when the first argument is of another kind.
  void addArgumentProperty(const char* name, const AmfValue& value);
  // "level", "code", then "description" when not empty and "details" when not null.
  void setStatus(const char* level, const char* code, const char* description, const char* details);
  // Bytes that replace the argument values in the output.
  void setEncodedArguments(const uint8_t* bytes, uint32_t length);

  // New messages the caller owns; null when memory runs out.
  TCMessage* buildCommand();
  TCMessage* buildData();

 private:
  TCMessage* build(uint8_t type, bool withHeaderValues);

  AmfValue m_name;
  AmfValue m_transactionId;
  AmfValue m_commandObject;
  std::vector<AmfValue> m_arguments;
  std::vector<uint8_t> m_encoded;
  bool m_hasEncoded = false;
};

}  // namespace rtmpclient
