#pragma once
// The library's reference-counted 8-bit string (the ANSI code page, UTF-8 here) and its pointer.
#include <cstdint>

#include "publish/rtmpclient/TCObject.h"
#include "publish/rtmpclient/TCPtr.h"

namespace rtmpclient {

class PyrelString : public TCObject {
 public:
  PyrelString() = default;
  explicit PyrelString(const char* text);
  PyrelString(const PyrelString& other);
  PyrelString& operator=(const PyrelString& other);
  ~PyrelString() override;

  // A null text gives the empty string (an allocated terminator).
  void set(const char* text);
  // Copies at most maxLength bytes of text.
  void set(const char* text, int32_t maxLength);

  // The character code at the index, or a quiet NaN outside the string.
  double charAt(int32_t index) const;
  // Characters first to last inclusive (last -1: to the end); out of range gives a null text.
  PyrelString substring(int32_t first, int32_t last) const;
  // "[text]" becomes "text".
  void stripBrackets();

  // Null until the first assignment.
  const char* text() const { return m_text; }
  // Never null: "" for a null text.
  const char* c_str() const { return m_text ? m_text : ""; }
  int32_t length() const { return m_length; }
  int32_t capacity() const { return m_capacity; }

 private:
  void free();

  char* m_text = nullptr;
  int32_t m_length = 0;
  int32_t m_capacity = 0;
};

class PyrelStringPtr : public TCPtr<PyrelString> {
 public:
  using TCPtr<PyrelString>::TCPtr;
  using TCPtr<PyrelString>::operator=;
};

}  // namespace rtmpclient
