/*
 * Implements a tagged union for one AMF0 value. The setters go through clear, which frees an owned
 * string before the tag changes, so the tag and the active member stay in step. Assignment
 * duplicates strings but shares objects by pointer, so an object's lifetime is managed elsewhere.
 */
#include "publish/rtmpclient/AmfValue.h"

#include <cmath>
#include <cstdlib>

#include "publish/rtmpclient/TextFunctions.h"

namespace rtmpclient {

namespace {

// Every empty string value points here; it is never freed.
char g_emptyText[1] = {'\0'};

}  // namespace

uint32_t truncateToUInt32(double value) {
  // The negated test also catches NaN, and the bound lies just under 2^63, where the cast to
  // int64_t would become undefined. -1.0 gives 4294967295, and 4294967297.0 gives 1.
  if (!(std::fabs(value) < 9.2e18)) return 0;
  return uint32_t(int64_t(value));
}

// The default member initialisers have already made this value undefined, so the clear in
// operator= finds no string to free.
AmfValue::AmfValue(const AmfValue& other) { *this = other; }

AmfValue& AmfValue::operator=(const AmfValue& other) {
  // Without this check, clear would free the string that is about to be copied.
  if (this == &other) return *this;
  clear();
  switch (other.m_tag) {
    case kString:
      setString(other.m_string);
      break;
    default:
      m_tag = other.m_tag;
      m_number = other.m_number;  // the widest member: copies every kind's payload
      m_timeZone = other.m_timeZone;
      break;
  }
  return *this;
}

AmfValue::~AmfValue() { clear(); }

AmfValue AmfValue::number(double value) {
  AmfValue v;
  v.setNumber(value);
  return v;
}

AmfValue AmfValue::boolean(bool value) {
  AmfValue v;
  v.setBoolean(value);
  return v;
}

AmfValue AmfValue::string(const char* text) {
  AmfValue v;
  v.setString(text);
  return v;
}

AmfValue AmfValue::null() {
  AmfValue v;
  v.setNull();
  return v;
}

bool AmfValue::isObjectLike() const {
  return m_tag == kObject || m_tag == kEcmaArray || m_tag == kStrictArray || m_tag == kTypedObject;
}

void AmfValue::clear() {
  if (m_tag == kString && m_string != g_emptyText) delete[] m_string;
  m_tag = kUndefined;
  m_number = 0;
  m_timeZone = 0;
}

void AmfValue::setNumber(double value) {
  clear();
  m_tag = kNumber;
  m_number = value;
}

void AmfValue::setBoolean(bool value) {
  clear();
  m_tag = kBoolean;
  m_boolean = value ? 1 : 0;
}

void AmfValue::setString(const char* text) {
  // The duplicate is made before adoptString clears the value, so text may be this value's own
  // string.
  adoptString(text && *text ? dupString(text) : nullptr);
}

// text must not be this value's own string, because clear frees that first.
void AmfValue::adoptString(char* text) {
  clear();
  m_tag = kString;
  if (text && *text) {
    m_string = text;
  } else {
    delete[] text;
    m_string = g_emptyText;
  }
}

void AmfValue::setObject(Tag tag, AmfObject* object) {
  clear();
  m_tag = tag;
  m_object = object;
}

void AmfValue::setNull() {
  clear();
  m_tag = kNull;
}

void AmfValue::setDate(double milliseconds, int32_t timeZone) {
  clear();
  m_tag = kDate;
  m_number = milliseconds;
  m_timeZone = timeZone;
}

int32_t AmfValue::toInteger() const {
  switch (m_tag) {
    case kNumber:
      // The cast back to signed restores negative numbers: -1.0 passes through 4294967295 and
      // returns -1.
      return int32_t(truncateToUInt32(m_number));
    case kBoolean:
      return m_boolean;
    case kString:
      return int32_t(std::strtol(m_string, nullptr, 10));
    default:
      return 0;
  }
}

}  // namespace rtmpclient
