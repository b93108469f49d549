/*
 * Keeps a table of typed preference values, filled from an XML configuration file or from the
 * table's defaults. A reread looks up each key's element, converts its text to bytes by the row's
 * type and stores them in the key's slot. A slot writes into a field bound by a derived class
 * while the value fits, and otherwise into heap storage it owns. Reads, writes and binding take
 * the document's lock, which is entered again by nested calls. Fields must be bound before the
 * reread that is to fill them.
 */
#include "ServerPrefs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>

#include "NWMP/NWFileSystem.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWXmlElement.h"

using namespace NW;

namespace {

// TypeFromName returns the index of the match as the type code, so the order here must agree with
// the kPrefType constants.
const char* const kTypeNames[] = {
    "Unknown", "CharArray", "Bool16", "SInt16", "UInt16", "SInt32", "UInt32", "SInt64",
    "UInt64", "QRZ_Object", "QRZ_StreamRef", "Float32", "Float64", "VoidPointer", "QRZ_TimeVal",
};

// Storage of a "CharArray" key that holds more than one value: an array of owned texts.
constexpr uint8_t kTextArray = 1;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Any other character counts as digit 0 and is not reported.
    return 0;
}

// T must be exactly the type that the format writes. Text that does not start with a number gives
// 0 and still succeeds; "12abc" gives 12.
template <class T>
int Scan(const char* text, const char* format, void* destination, uint32_t* length)
{
    // With a null destination the call only reports the size needed, which is how
    // SetValuesFromElement measures values.
    if (destination == nullptr || *length < sizeof(T)) {
        *length = sizeof(T);
        return -13;
    }
    T value{};
    if (std::sscanf(text, format, &value) != 1) value = T{};
    // Copied bytewise, so the destination needs no particular alignment.
    std::memcpy(destination, &value, sizeof(T));
    *length = sizeof(T);
    return 0;
}

// The source needs no terminator. The caller owns the copy and releases it with free.
char* CopyText(const char* bytes, uint32_t size)
{
    char* text = static_cast<char*>(std::malloc(size + 1));
    if (text == nullptr) throw std::bad_alloc();
    std::memcpy(text, bytes, size);
    text[size] = '\0';
    return text;
}

} // namespace

// The class name goes into the function names used in log lines, so messages name the derived
// class.
ServerPrefs::ServerPrefs(const char* path, const PrefInfo* table, uint32_t keyCount, const char* className)
    : NWPrefsDoc(path, Source::File), m_table(table), m_keyCount(keyCount),
      m_rereadFunction(std::string(className) + "::RereadServerPreferences"),
      m_setFunction(std::string(className) + "::SetValueFromString")
{
}

ServerPrefs::~ServerPrefs()
{
    // A derived class's record is already destroyed here. That does no harm: for a bound field
    // FreeStorage only drops the pointer and does not read it.
    for (uint32_t key = 0; key < m_keyCount; ++key)
        FreeStorage(Slot(key));
}

PrefValueSlot& ServerPrefs::Slot(uint32_t key) { return GetKeyMap().Lookup(key); }

// Leaves count and valueSize alone, because SetText and SetValue go on using them after swapping
// the storage.
void ServerPrefs::FreeStorage(PrefValueSlot& slot)
{
    if (slot.spare == kTextArray) {
        char** texts = static_cast<char**>(slot.storage);
        for (uint32_t i = 0; i < slot.count; ++i) std::free(texts[i]);
        slot.spare = 0;
    }
    if (slot.ownsStorage) std::free(slot.storage);
    slot.storage = nullptr;
    slot.ownsStorage = 0;
    slot.capacity = 0;
}

// Directs a key to a field of the given capacity in bytes. A value stored earlier is dropped, not
// copied, and the count restarts at 0. The field must outlive its use by the slot, which does not
// own it.
void ServerPrefs::BindKey(uint32_t key, void* field, uint32_t width)
{
    NWMutexLock lock(GetLock());
    PrefValueSlot& slot = Slot(key);
    FreeStorage(slot);
    slot.storage = field;
    slot.capacity = width;
    slot.count = 0;
}

int ServerPrefs::SetText(PrefValueSlot& slot, uint32_t index, const char* bytes, uint32_t size)
{
    if (slot.spare != kTextArray && index == 0) {
        // The terminator needs a byte as well: a 260-byte field takes 259 characters, and a text
        // of 260 moves to its own block.
        if (size + 1 > slot.capacity) {
            // Too long for the bound field: the value moves to a block of its own and the
            // field keeps what it held.
            char* text = CopyText(bytes, size);
            // Freed only after the copy succeeded, so a failed allocation leaves the slot as it
            // was.
            FreeStorage(slot);
            slot.storage = text;
            slot.capacity = size + 1;
            slot.ownsStorage = 1;
        } else {
            char* field = static_cast<char*>(slot.storage);
            std::memcpy(field, bytes, size);
            field[size] = '\0';
        }
        slot.count = slot.count == 0 ? 1 : slot.count;
        return 0;
    }
    if (slot.spare != kTextArray) {
        // A second text: the storage becomes an array of texts; the first stays in the field.
        uint32_t capacity = 4 * sizeof(char*);
        char** texts = static_cast<char**>(std::calloc(4, sizeof(char*)));
        if (texts == nullptr) throw std::bad_alloc();
        const char* first = static_cast<const char*>(slot.storage);
        // The first text is copied, so the array owns all its entries and FreeStorage can free
        // them alike.
        texts[0] = CopyText(first, first != nullptr ? static_cast<uint32_t>(std::strlen(first)) : 0);
        if (slot.ownsStorage) std::free(slot.storage);
        slot.storage = texts;
        slot.capacity = capacity;
        slot.ownsStorage = 1;
        slot.spare = kTextArray;
    }
    char** texts = static_cast<char**>(slot.storage);
    // One doubling is enough because SetValue admits no index above the count. With 8-byte
    // pointers the array starts at 32 bytes; index 4 needs 40, so it grows to 64.
    if ((index + 1) * sizeof(char*) > slot.capacity) {
        uint32_t capacity = slot.capacity * 2;
        texts = static_cast<char**>(std::realloc(texts, capacity));
        if (texts == nullptr) throw std::bad_alloc();
        slot.storage = texts;
        slot.capacity = capacity;
    }
    char* text = CopyText(bytes, size);
    // Entries from count upwards may be uninitialised after realloc, so only an existing text is
    // freed.
    if (index < slot.count) std::free(texts[index]);
    texts[index] = text;
    if (index == slot.count) ++slot.count;
    return 0;
}

// Replaces the value at index, or appends when index equals the count. Returns -8 if that would
// leave a gap, and -10 for an unknown key or a size that differs from the values already stored.
int ServerPrefs::SetValue(uint32_t key, uint32_t index, const void* bytes, uint32_t size)
{
    if (key >= m_keyCount) return -10;
    NWMutexLock lock(GetLock());
    PrefValueSlot& slot = Slot(key);
    if (index > slot.count) return -8;
    slot.typeWord = m_table[key].valueType;
    if (slot.typeWord == kPrefTypeCharArray) return SetText(slot, index, static_cast<const char*>(bytes), size);

    // A sole value may change its size. Beside other values it may not, as they lie back to back
    // at index * size.
    bool replacesOnly = slot.count <= 1 && index == 0;
    if (!replacesOnly && size != slot.valueSize) return -10;
    uint32_t needed = (index + 1) * size;
    if (needed > slot.capacity) {
        // The first value gets an exact block, later growth doubles: appending a second 4-byte
        // value needs 8 bytes and allocates 16.
        uint32_t capacity = slot.count == 0 ? size : needed * 2;
        void* block = std::calloc(1, capacity);
        if (block == nullptr) throw std::bad_alloc();
        // The old values must be copied before FreeStorage releases or unbinds them.
        if (!replacesOnly) std::memcpy(block, slot.storage, slot.count * slot.valueSize);
        FreeStorage(slot);
        slot.storage = block;
        slot.capacity = capacity;
        slot.ownsStorage = 1;
    }
    std::memcpy(static_cast<uint8_t*>(slot.storage) + index * size, bytes, size);
    slot.valueSize = size;
    if (index == slot.count) ++slot.count;
    return 0;
}

int ServerPrefs::SetValueFromString(uint32_t key, uint32_t index, const char* text, uint32_t type, uint32_t size)
{
    // Zeroed, so a value shorter than the requested size is stored with trailing zero bytes.
    uint8_t buffer[kMaxValueSize] = {};
    uint32_t length = sizeof buffer;
    int result = ConvertFromText(text, type, buffer, &length);
    if (result == -13) {
        nw_log_error(__FILE__, __LINE__, m_setFunction.c_str(),
                     "Value %u of \"%s\" needs %u bytes, more than %u: not stored", index,
                     key < m_keyCount ? m_table[key].name : "?", length, kMaxValueSize);
        return result;
    }
    if (result != 0) return result;
    // A size of 0 means the converted length. The key is range-checked in SetValue, which returns
    // -10 for a bad one.
    return SetValue(key, index, buffer, size != 0 ? size : length);
}

int ServerPrefs::HexStringToBytes(const char* text, void* destination, uint32_t* length)
{
    if (text == nullptr || length == nullptr) return -10;
    size_t digits = std::strlen(text);
    // Rounded up, so an odd last digit gets a byte of its own as the high half: "ABC" needs 2
    // bytes and gives AB C0.
    uint32_t needed = static_cast<uint32_t>((digits + 1) / 2);
    if (destination == nullptr || *length < needed) {
        *length = needed;
        return -13;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < digits; i += 2) {
        int high = HexDigit(text[i]);
        int low = i + 1 < digits ? HexDigit(text[i + 1]) : 0;
        out[i / 2] = static_cast<uint8_t>(high << 4 | low);
    }
    *length = needed;
    return 0;
}

// On entry length holds the destination's capacity, on return the size of the value. -13 means the
// destination is null or too small and length now tells what is needed; -10 means a null argument.
int ServerPrefs::ConvertFromText(const char* text, uint32_t type, void* destination, uint32_t* length)
{
    if (text == nullptr || length == nullptr) return -10;
    switch (type) {
    case kPrefTypeCharArray: {
        // The terminator is not counted; SetText adds it when storing.
        uint32_t needed = static_cast<uint32_t>(std::strlen(text));
        if (destination == nullptr || *length < needed) {
            *length = needed;
            return -13;
        }
        std::memcpy(destination, text, needed);
        *length = needed;
        return 0;
    }
    case kPrefTypeBool16: {
        if (destination == nullptr || *length < 2) {
            *length = 2;
            return -13;
        }
        // Only "true", in any letter case, is 1; "1" and "yes" give 0.
        uint16_t value = strcasecmp(text, "true") == 0 ? 1 : 0;
        std::memcpy(destination, &value, 2);
        *length = 2;
        return 0;
    }
    case kPrefTypeSInt16: return Scan<int16_t>(text, "%hd", destination, length);
    case kPrefTypeUInt16: return Scan<uint16_t>(text, "%hu", destination, length);
    case kPrefTypeSInt32: return Scan<int32_t>(text, "%d", destination, length);
    case kPrefTypeUInt32: return Scan<uint32_t>(text, "%u", destination, length);
    case kPrefTypeSInt64:
    // A time value is read as a plain 64-bit integer.
    case kPrefTypeTimeVal: return Scan<long long>(text, "%lld", destination, length);
    case kPrefTypeUInt64: return Scan<unsigned long long>(text, "%llu", destination, length);
    case kPrefTypeFloat32: return Scan<float>(text, "%f", destination, length);
    case kPrefTypeFloat64: return Scan<double>(text, "%lf", destination, length);
    case kPrefTypeObject: *length = 0; return 0;
    // Types without a case of their own are given as hexadecimal text.
    default: return HexStringToBytes(text, destination, length);
    }
}

uint32_t ServerPrefs::TypeFromName(const char* name)
{
    if (name == nullptr) return kPrefTypeUnknown;
    for (uint32_t code = 0; code < sizeof kTypeNames / sizeof kTypeNames[0]; ++code)
        if (strcasecmp(name, kTypeNames[code]) == 0) return code;
    return kPrefTypeUnknown;
}

// Works in two passes: the first measures the values to find the largest size, the second stores
// them all at that size, since the slot keeps them at equal distances. The hexadecimal values "AB"
// and "ABCDEF" are stored as AB 00 00 and AB CD EF.
int ServerPrefs::SetValuesFromElement(uint32_t key, NWXmlElement* item)
{
    const PrefInfo& info = m_table[key];
    // A key not marked as multi-valued takes just the first value, however many the file lists.
    uint32_t count = info.multiValue != 0 ? static_cast<uint32_t>(NWPrefsDoc::GetValueCount(item)) : 1;
    uint32_t commonSize = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = GetItemValue(item, static_cast<int>(i), nullptr, nullptr);
        uint32_t size = 0;
        ConvertFromText(text != nullptr ? text : "", info.valueType, nullptr, &size);
        if (size > commonSize) commonSize = size;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = GetItemValue(item, static_cast<int>(i), nullptr, nullptr);
        // Texts pass 0 to keep their own lengths, since each is stored separately.
        uint32_t size = info.valueType == kPrefTypeCharArray ? 0 : commonSize;
        int result = SetValueFromString(key, i, text != nullptr ? text : "", info.valueType, size);
        if (result != 0) return result;
    }
    return 0;
}

void ServerPrefs::SetDefaults(uint32_t key)
{
    const PrefInfo& info = m_table[key];
    // A missing default is converted as empty text, which gives 0 for a number and an empty string
    // for a text.
    SetValueFromString(key, 0, info.defaultText != nullptr ? info.defaultText : "", info.valueType, 0);
    if (info.defaultList == nullptr) return;
    // The list starts at index 0 again, so its first entry replaces the default text stored above
    // and the others are appended.
    for (uint32_t i = 0; info.defaultList[i] != nullptr; ++i)
        SetValueFromString(key, i, info.defaultList[i], info.valueType, 0);
}

void ServerPrefs::RereadServerPreferences()
{
    NWMutexLock lock(GetLock());
    NWXmlElement* root = GetDocument().FirstChildElement("ConfigurationRoot");
    NWXmlElement* server = root != nullptr ? root->FirstChildElement("ServerRoot") : nullptr;
    if (server == nullptr)
        nw_log_error(__FILE__, __LINE__, m_rereadFunction.c_str(), "Config file has no 'SERVER' node!");

    // Runs even without a server node; every key then gets its default.
    for (uint32_t key = 0; key < m_keyCount; ++key) {
        const PrefInfo& info = m_table[key];
        NWXmlElement* item = server != nullptr ? FindItem(server, info.name) : nullptr;
        if (item != nullptr) {
            const char* type = nullptr;
            const char* first = GetItemValue(item, 0, nullptr, &type);
            // A missing or unrecognised type name reads as Unknown and so fails to match a row of
            // a known type. The file's value is then ignored, and this is logged only if the row
            // has a non-empty default.
            if (TypeFromName(type) != info.valueType) {
                if (info.defaultText != nullptr && info.defaultText[0] != '\0')
                    nw_log_error(__FILE__, __LINE__, m_rereadFunction.c_str(),
                                 "Error = qrzServerPrefWrongType, fAttrName = %s, fDefaultValue = %s", info.name,
                                 info.defaultText);
            } else if (first != nullptr && SetValuesFromElement(key, item) == 0) {
                // Reached only when all values were stored; in the other cases control falls
                // through to the defaults.
                continue;
            }
        }
        SetDefaults(key);
    }
}

uint32_t ServerPrefs::GetValueCount(uint32_t key)
{
    if (key >= m_keyCount) return 0;
    NWMutexLock lock(GetLock());
    return Slot(key).count;
}

// Returns a pointer into the slot's storage, not a copy. The lock covers only the lookup, so the
// pointer is good until the key is next written or bound.
const char* ServerPrefs::GetText(uint32_t key, uint32_t index)
{
    if (key >= m_keyCount) return nullptr;
    NWMutexLock lock(GetLock());
    PrefValueSlot& slot = Slot(key);
    if (index >= slot.count) return nullptr;
    // With one text the storage is the characters themselves; with more it is an array of
    // pointers.
    if (slot.spare == kTextArray) return static_cast<char**>(slot.storage)[index];
    return static_cast<const char*>(slot.storage);
}

// Copies the value out under the lock. It fails when the value is larger than the destination or
// the key holds a text array; a larger destination has only its first valueSize bytes written.
bool ServerPrefs::GetValue(uint32_t key, uint32_t index, void* destination, uint32_t size)
{
    if (key >= m_keyCount) return false;
    NWMutexLock lock(GetLock());
    PrefValueSlot& slot = Slot(key);
    if (index >= slot.count || slot.valueSize > size || slot.spare == kTextArray) return false;
    std::memcpy(destination, static_cast<const uint8_t*>(slot.storage) + index * slot.valueSize, slot.valueSize);
    return true;
}

std::string ServerPrefs::ProgramFolder()
{
    char folder[4096];
    // Returned as a string, so the result does not depend on the local buffer. QRZPrefs appends
    // "Config/" directly, which requires the path to end with a slash.
    return NW::nw_get_module_path(nullptr, false, folder, sizeof folder);
}
