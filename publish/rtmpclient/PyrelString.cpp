/*
 * Keeps a heap copy of a text with its terminator. Either m_text is null and both counts are 0, or
 * m_capacity is m_length + 1. Every assignment of text ends in the two-argument set(), which
 * replaces the whole buffer.
 */
#include "publish/rtmpclient/PyrelString.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace rtmpclient {

PyrelString::PyrelString(const char* text) { set(text); }

// The base is default-constructed, not copied from other, and the members start out null, so the
// assignment has nothing old to free.
PyrelString::PyrelString(const PyrelString& other) : TCObject() { *this = other; }

PyrelString& PyrelString::operator=(const PyrelString& other) {
  if (this == &other) return *this;
  // Keeps a null text null; set() would turn it into an allocated empty string.
  if (!other.m_text) {
    free();
    return *this;
  }
  set(other.m_text, other.m_length);
  return *this;
}

PyrelString::~PyrelString() { delete[] m_text; }

void PyrelString::free() {
  delete[] m_text;
  m_text = nullptr;
  m_length = 0;
  m_capacity = 0;
}

void PyrelString::set(const char* text) {
  set(text, text ? int32_t(std::strlen(text)) : 0);
}

void PyrelString::set(const char* text, int32_t maxLength) {
  int32_t length = 0;
  if (text) {
    while (length < maxLength && text[length] != '\0') ++length;
  }
  // Copy before freeing: the text may lie inside the old one.
  char* copy = new char[size_t(length) + 1];
  if (length > 0) std::memcpy(copy, text, size_t(length));
  copy[length] = '\0';
  delete[] m_text;
  m_text = copy;
  m_length = length;
  m_capacity = length + 1;
}

double PyrelString::charAt(int32_t index) const {
  if (index < 0 || index >= m_length) return std::numeric_limits<double>::quiet_NaN();
  // Through unsigned char, byte 0xE9 gives 233 and not a negative number.
  return double(static_cast<unsigned char>(m_text[index]));
}

PyrelString PyrelString::substring(int32_t first, int32_t last) const {
  if (last == -1) last = m_length - 1;
  PyrelString result;
  // For "hello", 1 to 3 gives "ell" and 1 to -1 gives "ello"; a last of 5 is out of range and
  // gives the null text.
  if (first < 0 || first >= m_length || last < first || last >= m_length) return result;
  result.set(m_text + first, last - first + 1);
  return result;
}

void PyrelString::stripBrackets() {
  // "[]" becomes an allocated empty string, and a lone "[" is left alone by the length test.
  if (m_length >= 2 && m_text[0] == '[' && m_text[m_length - 1] == ']') set(m_text + 1, m_length - 2);
}

}  // namespace rtmpclient
