/*
 * Turns AMF0 bytes into AmfValue trees and back, one recursive call per nested value. The buffer
 * decides the direction: transferValue writes when it is a writer and reads otherwise. Both
 * directions enter each object into the reference table before its contents, so an index means the
 * same object on either side as long as both reset the table at the same points. When reading,
 * running out of bytes is reported as the object-end marker, which makes every enclosing loop
 * stop.
 */
#include "publish/rtmpclient/AmfArchive.h"

#include <algorithm>
#include <cstring>

namespace rtmpclient {

namespace {

// The marker byte that precedes each value. AmfValue tags are cast straight to and from these
// numbers, so the two sets must agree.
enum : uint8_t {
  kNumber = 0,
  kBoolean = 1,
  kString = 2,
  kObject = 3,
  kMovieClip = 4,
  kNull = 5,
  kUndefined = 6,
  kReference = 7,
  kEcmaArray = 8,
  kObjectEnd = 9,
  kStrictArray = 10,
  kDate = 11,
  kLongString = 12,
  kUnsupported = 13,
  kXmlDocument = 15,
  kTypedObject = 16,
};

}  // namespace

AmfArchive::AmfArchive(const uint8_t* bytes, int32_t length) : m_buffer(bytes, length) {}

int AmfArchive::transferValue(AmfValue& value, PyrelString* name, bool resetTable) {
  const int marker = m_buffer.isWriter() ? writeValue(value, name) : readValue(value, name, 0);
  // Clearing comes after the transfer, so this value may still refer to earlier objects while the
  // next one starts from index 0. Objects already read stay alive in m_created.
  if (resetTable) clearTable();
  return marker;
}

int AmfArchive::writeValue(const AmfValue& value, const PyrelString* name) {
  if (name && name->text()) m_buffer.writeText(name->text(), uint32_t(name->length()), 2);
  uint8_t marker;
  AmfObject* object = value.getObject();
  if (object) {
    // An object already in the table is written as its index. This also ends cycles: a child that
    // points back to the first object becomes marker 7 and index 0 instead of recursing forever.
    marker = std::find(m_table.begin(), m_table.end(), object) != m_table.end() ? uint8_t(kReference) : uint8_t(value.tag());
  } else if (value.tag() == AmfValue::kString) {
    // A two-byte length holds at most 65535, so a text of 65536 bytes is the first to need the
    // long form.
    marker = std::strlen(value.getString()) < 65536 ? kString : kLongString;
  } else if (value.isObjectLike()) {
    marker = kNull;  // an object-like value without its object
  } else {
    marker = uint8_t(value.tag());
  }
  m_buffer.writeByte(marker);
  switch (marker) {
    case kNumber:
      m_buffer.writeDouble(value.getNumber());
      break;
    case kBoolean:
      m_buffer.writeByte(value.getBoolean() ? 1 : 0);
      break;
    case kString:
    case kLongString: {
      const char* text = value.getString();
      m_buffer.writeText(text, uint32_t(std::strlen(text)), marker == kString ? 2 : 4);
      break;
    }
    case kReference:
      m_buffer.writeU16(uint16_t(std::find(m_table.begin(), m_table.end(), object) - m_table.begin()));
      break;
    case kDate:
      m_buffer.writeDouble(value.getNumber());
      m_buffer.writeU16(uint16_t(value.timeZone()));
      break;
    case kObject:
      m_table.push_back(object);
      writeEntries(*object, 0);
      break;
    // The class name travels as a first entry called "constructor", the same place readValue puts
    // it. It is written as the class name and then skipped with first = 1, so it does not appear
    // again as a property.
    case kTypedObject: {
      m_table.push_back(object);
      int32_t first = 0;
      const char* className = "Object";
      if (object->count() > 0 && std::strcmp(object->nameAt(0).c_str(), "constructor") == 0) {
        const char* text = object->valueAt(0).getString();
        className = text ? text : "";
        first = 1;
      }
      m_buffer.writeText(className, uint32_t(std::strlen(className)), 2);
      writeEntries(*object, first);
      break;
    }
    case kEcmaArray:
      m_table.push_back(object);
      // The count is advisory in AMF0; readers go by the end marker.
      m_buffer.writeU32(0);
      writeEntries(*object, 0);
      break;
    case kStrictArray:
      m_table.push_back(object);
      m_buffer.writeU32(uint32_t(object->count()));
      // Elements have no names and no end marker; the count written above delimits them.
      for (int32_t i = 0; i < object->count(); ++i) writeValue(object->valueAt(i), nullptr);
      break;
    default:
      break;
  }
  return marker;
}

// Writes each name here, even an empty one, and passes nullptr on so that writeValue does not
// write it twice.
void AmfArchive::writeEntries(AmfObject& object, int32_t first) {
  for (int32_t i = first; i < object.count(); ++i) {
    const PyrelString& name = object.nameAt(i);
    m_buffer.writeText(name.c_str(), uint32_t(name.length()), 2);
    writeValue(object.valueAt(i), nullptr);
  }
  // An empty name followed by marker 9, the bytes 00 00 09, closes the list.
  m_buffer.writeU16(0);
  m_buffer.writeByte(kObjectEnd);
}

// m_created owns the object while m_table only points to it. Registering it before its contents
// are read gives it the index the sender counted and lets nested values refer to it.
AmfObject* AmfArchive::newObject() {
  m_created.push_back(std::make_unique<AmfObject>());
  m_table.push_back(m_created.back().get());
  return m_table.back();
}

int AmfArchive::readValue(AmfValue& value, PyrelString* name, int depth) {
  if (name) {
    char* text = m_buffer.readText(2);
    name->set(text);
    delete[] text;
  }
  // The outermost value has depth 0, so depth 64 is still read and depth 65 sets the overrun,
  // which unwinds all levels.
  if (depth > kMaxDepth) m_buffer.setOverrun();
  if (m_buffer.overrun()) return kObjectEnd;
  const uint8_t marker = m_buffer.readByte();
  switch (marker) {
    case kNumber:
      value.setNumber(m_buffer.readDouble());
      break;
    case kBoolean:
      value.setBoolean(m_buffer.readByte() == 1);
      break;
    case kString:
    case kMovieClip:
      // The new[] text is handed to the value, so it is not deleted here, unlike the name and
      // class name.
      value.adoptString(m_buffer.readText(2));
      break;
    case kLongString:
    case kXmlDocument:
      value.adoptString(m_buffer.readText(4));
      break;
    case kNull:
      value.setNull();
      break;
    case kUndefined:
    case kUnsupported:
      value.clear();
      break;
    case kReference: {
      const uint16_t index = m_buffer.readU16();
      // An unknown index leaves the value as it was. A known one shares the object and gets the
      // array tag, whatever tag the object was first read with.
      if (!m_buffer.overrun() && index < m_table.size()) value.setObject(AmfValue::kEcmaArray, m_table[index]);
      break;
    }
    case kDate: {
      const double ms = m_buffer.readDouble();
      value.setDate(ms, int16_t(m_buffer.readU16()));
      break;
    }
    case kObject:
    case kTypedObject: {
      AmfObject* object = newObject();
      value.setObject(AmfValue::Tag(marker), object);
      if (marker == kTypedObject) {
        char* className = m_buffer.readText(2);
        object->append("constructor", AmfValue::string(className));
        delete[] className;
      }
      readPairs(*object, depth);
      break;
    }
    case kEcmaArray: {
      AmfObject* object = newObject();
      value.setObject(AmfValue::kEcmaArray, object);
      // The count is read only to move past it; the pairs run until the end marker.
      m_buffer.readU32();
      readPairs(*object, depth);
      break;
    }
    case kStrictArray: {
      AmfObject* object = newObject();
      value.setObject(AmfValue::kEcmaArray, object);
      const uint32_t count = m_buffer.readU32();
      // The count comes from the sender, so the overrun check is what stops a huge count at the
      // end of the bytes.
      for (uint32_t i = 0; i < count && !m_buffer.overrun(); ++i) {
        AmfValue element;
        if (readValue(element, nullptr, depth + 1) == kObjectEnd) break;
        object->append("", element);
      }
      break;
    }
    // The end marker lands here, carries no payload and is returned for the caller's loop to see.
    default:
      break;
  }
  return m_buffer.overrun() ? int(kObjectEnd) : int(marker);
}

// For 00 01 61 05 00 00 09 the first pass appends "a" as null, and the second reads an empty name
// and marker 9 and stops. A pair cut short by the end of the bytes also returns 9 and is not
// appended.
void AmfArchive::readPairs(AmfObject& object, int depth) {
  while (!m_buffer.overrun()) {
    PyrelString name;
    AmfValue value;
    if (readValue(value, &name, depth + 1) == kObjectEnd) break;
    object.append(name.c_str(), value);
  }
}

}  // namespace rtmpclient
