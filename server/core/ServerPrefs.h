#pragma once
// The preference mechanism every server program shares: a key table, one value record per key
// (bound to a field of the program's preference record, or kept in its own storage), the
// conversion of the file's value texts to typed values, and the reading of the file.
#include <cstdint>
#include <string>

#include "NWMP/NWPrefsDoc.h"
#include "NWMP/PrefInfo.h"

class ServerPrefs : public NW::NWPrefsDoc {
public:
    // Conversion buffer of one value; a longer value is refused and reported.
    static constexpr uint32_t kMaxValueSize = 1024;

    // Reads the configuration file at the path; the table outlives the object.
    ServerPrefs(const char* path, const NW::PrefInfo* table, uint32_t keyCount, const char* className);
    ~ServerPrefs() override;

    // Fills every key from the file; a key without a usable value gets the table's defaults,
    // also when the file is missing or has no "ConfigurationRoot"/"ServerRoot".
    void RereadServerPreferences();

    // Stores value number index (an existing one or the next); 0, -8 when index is beyond the
    // count, -10 when a non-text value of a list has another size than the values held.
    int SetValue(uint32_t key, uint32_t index, const void* bytes, uint32_t size);
    // Converts the text and stores it with the size (the converted size when 0); -13 when the
    // converted value exceeds kMaxValueSize.
    int SetValueFromString(uint32_t key, uint32_t index, const char* text, uint32_t type, uint32_t size);

    // 0 with the converted size in length; -10 without text or length; -13 with the needed size
    // when the destination is missing or shorter.
    static int ConvertFromText(const char* text, uint32_t type, void* destination, uint32_t* length);
    static int HexStringToBytes(const char* text, void* destination, uint32_t* length);
    static uint32_t TypeFromName(const char* name);
    // The folder of the running program, ending with "/".
    static std::string ProgramFolder();

    uint32_t GetValueCount(uint32_t key);
    // Text value number index of a "CharArray" key; null when there is none.
    const char* GetText(uint32_t key, uint32_t index);
    // Copy of value number index; false when there is none or it is larger than the size.
    bool GetValue(uint32_t key, uint32_t index, void* destination, uint32_t size);

protected:
    // Makes the field (width bytes) the key's storage.
    void BindKey(uint32_t key, void* field, uint32_t width);

private:
    NW::PrefValueSlot& Slot(uint32_t key);
    int SetText(NW::PrefValueSlot& slot, uint32_t index, const char* bytes, uint32_t size);
    int SetValuesFromElement(uint32_t key, NW::NWXmlElement* item);
    void SetDefaults(uint32_t key);
    void FreeStorage(NW::PrefValueSlot& slot);

    const NW::PrefInfo* m_table;
    uint32_t m_keyCount;
    std::string m_rereadFunction;
    std::string m_setFunction;
};
