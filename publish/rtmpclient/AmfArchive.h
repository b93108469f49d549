#pragma once
// Reads or writes AMF0 values with the object-reference table (marker 7).
#include <cstdint>
#include <memory>
#include <vector>

#include "publish/rtmpclient/AmfBuffer.h"
#include "publish/rtmpclient/AmfObject.h"
#include "publish/rtmpclient/AmfValue.h"
#include "publish/rtmpclient/PyrelString.h"

namespace rtmpclient {

class AmfArchive {
 public:
  static constexpr uint8_t kEndMarker = 9;
  // Objects nested deeper than this count as an overrun: a server cannot run the stack out.
  static constexpr int kMaxDepth = 64;

  // A writer.
  AmfArchive() = default;
  // A reader over the caller's bytes. The objects it reads belong to the archive and live as
  // long as it does.
  AmfArchive(const uint8_t* bytes, int32_t length);
  AmfArchive(const AmfArchive&) = delete;
  AmfArchive& operator=(const AmfArchive&) = delete;

  // Writes value (after name, when it has text) or reads into value (and into name, when given).
  // Returns the marker, or 9 when reading overran the buffer.
  int transferValue(AmfValue& value, PyrelString* name = nullptr, bool resetTable = false);
  void clearTable() { m_table.clear(); }

  AmfBuffer& buffer() { return m_buffer; }

 private:
  int writeValue(const AmfValue& value, const PyrelString* name);
  void writeEntries(AmfObject& object, int32_t first);
  int readValue(AmfValue& value, PyrelString* name, int depth);
  AmfObject* newObject();
  void readPairs(AmfObject& object, int depth);

  AmfBuffer m_buffer;
  std::vector<AmfObject*> m_table;
  std::vector<std::unique_ptr<AmfObject>> m_created;
};

}  // namespace rtmpclient
