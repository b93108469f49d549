/*
 * Keeps names and values in two parallel vectors that grow together, so one index serves both, and
 * pads them when an index lies past the end.
 */
#include "publish/rtmpclient/AmfObject.h"

namespace rtmpclient {

void AmfObject::append(const char* name, const AmfValue& value) {
  m_names.emplace_back(new PyrelString(name));
  m_values.push_back(value);
}

void AmfObject::padTo(int32_t index) {
  while (count() < index) append("", AmfValue());
}

void AmfObject::setEntry(int32_t index, const char* name, const AmfValue& value) {
  if (index < 0) return;
  if (index < count()) {
    m_names[size_t(index)] = new PyrelString(name);
    m_values[size_t(index)] = value;
    return;
  }
  // With 2 entries, index 5 adds blanks at 2, 3 and 4, and append then lands on 5.
  padTo(index);
  append(name, value);
}

const PyrelString& AmfObject::nameAt(int32_t index) {
  padTo(index + 1);
  return *m_names[size_t(index)];
}

AmfValue& AmfObject::valueAt(int32_t index) {
  padTo(index + 1);
  return m_values[size_t(index)];
}

}  // namespace rtmpclient
