#pragma once
// One AMF0 value of the RTMP client: the tag is the AMF0 marker of its kind.
#include <cstdint>

namespace rtmpclient {

class AmfObject;

class AmfValue {
 public:
  enum Tag : int16_t {
    kNumber = 0,
    kBoolean = 1,
    kString = 2,
    kObject = 3,
    kNull = 5,
    kUndefined = 6,
    kEcmaArray = 8,
    kStrictArray = 10,
    kDate = 11,
    kTypedObject = 16,
  };

  AmfValue() = default;
  AmfValue(const AmfValue& other);
  AmfValue& operator=(const AmfValue& other);
  ~AmfValue();

  static AmfValue number(double value);
  static AmfValue boolean(bool value);
  static AmfValue string(const char* text);
  static AmfValue null();

  // Frees an owned string; an object is only forgotten. The value becomes undefined.
  void clear();
  void setNumber(double value);
  void setBoolean(bool value);
  // Copies the text; null or empty gives the shared empty text.
  void setString(const char* text);
  // Takes a text allocated with new[].
  void adoptString(char* text);
  // tag is one of the object-like tags; the object is not owned.
  void setObject(Tag tag, AmfObject* object);
  void setNull();
  void setDate(double milliseconds, int32_t timeZone);

  Tag tag() const { return m_tag; }
  bool isObjectLike() const;
  double getNumber() const { return m_tag == kNumber || m_tag == kDate ? m_number : 0; }
  bool getBoolean() const { return m_tag == kBoolean && m_boolean != 0; }
  // Null unless the value is a string.
  const char* getString() const { return m_tag == kString ? m_string : nullptr; }
  AmfObject* getObject() const { return isObjectLike() ? m_object : nullptr; }
  int32_t timeZone() const { return m_timeZone; }
  // Numbers truncated toward zero, booleans 0 or 1, strings by their decimal value, else 0.
  int32_t toInteger() const;

 private:
  Tag m_tag = kUndefined;
  union {
    double m_number = 0;
    uint8_t m_boolean;
    char* m_string;
    AmfObject* m_object;
  };
  int32_t m_timeZone = 0;
};

// A double truncated toward zero into 32 bits; NaN and values beyond 64 bits give 0.
uint32_t truncateToUInt32(double value);

}  // namespace rtmpclient
