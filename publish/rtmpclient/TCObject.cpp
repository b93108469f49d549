/*
 * Counts references from 0 and deletes the object, which must be on the heap, when release leaves
 * none.
 */
#include "publish/rtmpclient/TCObject.h"

namespace rtmpclient {

int32_t TCObject::addRef() { return m_refCount.fetch_add(1) + 1; }

int32_t TCObject::release() {
  const int32_t count = m_refCount.fetch_sub(1) - 1;
  if (count > 0) return count;
  delete this;
  return 0;
}

TCObject* TCObject::getObject() { return this; }

}  // namespace rtmpclient
