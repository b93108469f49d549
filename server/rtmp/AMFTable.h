#pragma once
// AMF values made of named entries: objects, typed objects, ECMA arrays and AMF3 arrays.
#include <string>
#include <vector>

#include "AMFVar.h"

namespace AMFUtils {

// One named entry; owns its value (null stands for an entry without value).
class AMFTableEntry : public AMFVar {
public:
    AMFTableEntry(std::string name, AMFVar* value) : m_name(std::move(name)), m_value(value) {}
    ~AMFTableEntry() override;
    uint32_t TypeId() const override { return kAMFTableEntry; }
    // The name and the value (null for none), in the stream's encoding.
    bool Write(NW::NWOutputStream& out) override;
    bool Read(NW::NWInputStream& in) override;
    AMFVar* Clone() const override;

    std::string m_name;
    AMFVar* m_value;
};

class AMFTable : public AMFVar {
public:
    ~AMFTable() override;

    // The first entry's value of that name (exact comparison); null when absent.
    AMFVar* Find(const char* name) const;
    AMFTableEntry* FindEntry(const char* name) const;
    // Takes the value; replaces the value of the first entry of that name, else appends.
    void Set(const char* name, AMFVar* value);
    void SetBool(const char* name, bool value);
    void SetNumber(const char* name, double value);
    void SetString(const char* name, const char* value);
    // Every entry of that name.
    void Remove(const char* name);
    void Clear();
    void CopyFrom(const AMFTable& other);
    uint32_t GetCount() const { return m_entries.GetCount(); }
    const NW::TNodeList<AMFTableEntry>& Entries() const { return m_entries; }

protected:
    // Entries up to the AMF0 end marker 00 00 09 or the end of the data.
    bool ReadEntries0(NW::NWInputStream& in);
    // Entries up to the empty name.
    bool ReadEntries3(NW::NWInputStream& in);
    // The entries, then the AMF0 end marker or the AMF3 empty name.
    bool WriteEntries(NW::NWOutputStream& out);
    template <class T> T* CloneAs() const;

    NW::TNodeList<AMFTableEntry> m_entries;
};

// AMF0 object (marker 3).
class AMF0Object : public AMFTable {
public:
    uint32_t TypeId() const override { return kAMFObject; }
    bool Write(NW::NWOutputStream& out) override;
    bool Read(NW::NWInputStream& in) override;
    AMFVar* Clone() const override;
};

// AMF3 object (marker 10); in AMF0 it is written as an AMF0 object.
class AMFObject : public AMF0Object {
public:
    bool Write(NW::NWOutputStream& out) override;
    bool Read(NW::NWInputStream& in) override;
    AMFVar* Clone() const override;
    // An entry without value per member name of traits.
    void CopyMemberNames(const AMFTable& traits);

    std::string m_className;
    uint32_t m_traits = 0;
};

// AMF0 typed object (marker 16): class name and entries.
class AMF0TObject : public AMFTable {
public:
    uint32_t TypeId() const override { return kAMFTypedObject; }
    bool Write(NW::NWOutputStream& out) override;
    bool Read(NW::NWInputStream& in) override;
    AMFVar* Clone() const override;

    std::string m_className;
};

// AMF0 ECMA array (marker 8): the count does not bound the entries and is written as 0.
class AMF0ECMAArray : public AMFTable {
public:
    uint32_t TypeId() const override { return kAMFEcmaArray; }
    bool Write(NW::NWOutputStream& out) override;
    bool Read(NW::NWInputStream& in) override;
    AMFVar* Clone() const override;
};

// AMF3 array (marker 9): named entries and dense values (owned).
class AMF3Array : public AMFTable {
public:
    ~AMF3Array() override;
    uint32_t TypeId() const override { return kAMFArray3; }
    bool Write(NW::NWOutputStream& out) override;
    bool Read(NW::NWInputStream& in) override;
    AMFVar* Clone() const override;

    std::vector<AMFVar*> m_dense;
};

} // namespace AMFUtils
