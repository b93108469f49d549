#pragma once
// One row of a server program's preference key table, and the record in which the
// preference classes keep a key's current values.
#include <cstdint>

namespace NW {

// Value types of the "type" attribute, by code.
enum PrefValueType : uint32_t {
    kPrefTypeUnknown = 0,
    kPrefTypeCharArray = 1,
    kPrefTypeBool16 = 2,
    kPrefTypeSInt16 = 3,
    kPrefTypeUInt16 = 4,
    kPrefTypeSInt32 = 5,
    kPrefTypeUInt32 = 6,
    kPrefTypeSInt64 = 7,
    kPrefTypeUInt64 = 8,
    kPrefTypeObject = 9,
    kPrefTypeStreamRef = 10,
    kPrefTypeFloat32 = 11,
    kPrefTypeFloat64 = 12,
    kPrefTypeVoidPointer = 13,
    kPrefTypeTimeVal = 14,
};

struct PrefInfo {
    char name[72];
    uint32_t valueType;
    uint32_t access;             // 3 in every row; nothing reads it
    uint32_t multiValue;         // 0: only the first value is read
    const char* defaultText;     // used when the file has no usable value
    const char* const* defaultList; // null or null-terminated default values of a list key
};

// A key's values as the preference classes hold them; a new record is all zero.
struct PrefValueSlot {
    uint32_t typeWord;
    void* storage;      // for lists of texts: an array of text pointers
    uint32_t valueSize;
    uint32_t capacity;  // bytes
    uint32_t count;
    uint8_t ownsStorage;
    uint8_t spare;
};

} // namespace NW
