#pragma once
// The entries of an AMF0 object or array: names and values in insertion order.
#include <cstdint>
#include <vector>

#include "publish/rtmpclient/AmfValue.h"
#include "publish/rtmpclient/PyrelString.h"

namespace rtmpclient {

class AmfObject {
 public:
  int32_t count() const { return int32_t(m_values.size()); }
  void append(const char* name, const AmfValue& value);
  // Beyond the count, entries with an empty name and an undefined value fill the gap first.
  void setEntry(int32_t index, const char* name, const AmfValue& value);
  // index >= 0.
  const PyrelString& nameAt(int32_t index);
  AmfValue& valueAt(int32_t index);

 private:
  void padTo(int32_t index);

  std::vector<PyrelStringPtr> m_names;
  std::vector<AmfValue> m_values;
};

}  // namespace rtmpclient
