#pragma once
// The RTMP client library's reference-counted base class.
#include <atomic>
#include <cstdint>

namespace rtmpclient {

class TCObject {
 public:
  TCObject() = default;
  // A copy is a new object: it starts without references of its own.
  TCObject(const TCObject&) {}
  TCObject& operator=(const TCObject&) { return *this; }
  virtual ~TCObject() = default;

  virtual int32_t addRef();
  // Destroys the object when the last reference goes; returns the remaining count.
  virtual int32_t release();
  virtual TCObject* getObject();

 private:
  // Atomic: strings and names cross between the receive thread and the callers' threads.
  std::atomic<int32_t> m_refCount{0};
};

}  // namespace rtmpclient
