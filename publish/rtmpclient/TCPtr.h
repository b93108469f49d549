#pragma once
// Smart pointer over a TCObject-derived type: holds one reference to its target (or none).
namespace rtmpclient {

template <class T>
class TCPtr {
 public:
  TCPtr() = default;
  TCPtr(T* target) : m_target(target) {
    if (m_target) m_target->addRef();
  }
  TCPtr(const TCPtr& other) : TCPtr(other.m_target) {}
  virtual ~TCPtr() {
    if (m_target) m_target->release();
  }
  TCPtr& operator=(const TCPtr& other) { return *this = other.m_target; }
  TCPtr& operator=(T* target) {
    // Reference the new target first, so that assigning an object to itself keeps it alive.
    if (target) target->addRef();
    if (m_target) m_target->release();
    m_target = target;
    return *this;
  }

  T* get() const { return m_target; }
  T* operator->() const { return m_target; }
  T& operator*() const { return *m_target; }
  explicit operator bool() const { return m_target != nullptr; }

 private:
  T* m_target = nullptr;
};

}  // namespace rtmpclient
