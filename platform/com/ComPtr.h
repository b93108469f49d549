#pragma once
// Smart interface pointer: holds one reference and releases it on every path.
//
// p() and ppv() are the out-parameter forms: they release what is held and hand out the empty
// slot, as in FindPin(L"1", &pin.p()) or QueryInterface(IID_ICrop, crop.ppv()). Use get() (or
// the implicit conversion) to read the pointer.
#include <utility>

#include "platform/com/Unknown.h"

template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(T* pointer) : ptr_(pointer) {  // NOLINT: takes its own reference, like CComPtr
    if (ptr_) ptr_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.ptr_) {}
  ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ~ComPtr() { Reset(); }

  ComPtr& operator=(const ComPtr& other) { return *this = other.ptr_; }
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      ptr_ = std::exchange(other.ptr_, nullptr);
    }
    return *this;
  }
  ComPtr& operator=(T* pointer) {
    if (pointer) pointer->AddRef();
    Reset();
    ptr_ = pointer;
    return *this;
  }

  T* get() const { return ptr_; }
  operator T*() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

  T*& p() {
    Reset();
    return ptr_;
  }
  void** ppv() {
    Reset();
    return reinterpret_cast<void**>(&ptr_);
  }

  // Takes over a reference the caller already owns.
  void Attach(T* pointer) {
    Reset();
    ptr_ = pointer;
  }
  // Gives up the reference without releasing it.
  T* Detach() { return std::exchange(ptr_, nullptr); }
  void Reset() {
    if (T* old = std::exchange(ptr_, nullptr)) old->Release();
  }

 private:
  T* ptr_ = nullptr;
};
