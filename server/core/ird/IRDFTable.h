#pragma once
// IRD keyed tables: (name, value) entries in insertion order, written as name (U29 length and
// bytes), marker and body, closed by 00 00 09. Arrays put their entry count in front.
#include <string>
#include <vector>

#include "NWMP/NWFixedAlloc.h"

#include "IRDFString.h"
#include "IRDFVar.h"

namespace IRD {

class IRDFTableEntry : public NW::NWPooled<IRDFTableEntry, 64> {
public:
    IRDFTableEntry() = default;
    ~IRDFTableEntry() { delete m_value; }
    IRDFTableEntry(const IRDFTableEntry&) = delete;
    IRDFTableEntry& operator=(const IRDFTableEntry&) = delete;

    IRDFString m_name;
    IRDFVar* m_value = nullptr;
};

class IRDFTable : public IRDFVar {
public:
    IRDFTable() = default;
    ~IRDFTable() override { Clear(); }
    IRDFTable(const IRDFTable&) = delete;
    IRDFTable& operator=(const IRDFTable&) = delete;

    // The body: the entries and the end mark.
    void Write(NW::NWOutputStream& out) const override;
    // Up to the end mark, or to the end of the input when the mark is missing. An entry of an
    // unknown marker holds no value and the reading goes on at its unread body.
    bool Read(NW::NWInputStream& in) override;

    // The value of the first entry of that name (case-sensitive); null also for an entry without one.
    IRDFVar* FindMember(const std::string& name) const;
    // Replaces the value of an entry of that name in place, or appends one; takes the value.
    void SetMember(const std::string& name, IRDFVar* value);
    void SetString(const std::string& name, const std::string& text);
    void SetBytes(const std::string& name, const void* bytes, uint32_t length);
    // A double; nothing is stored when no value can be had.
    void SetNumber(const std::string& name, double number);
    void Clear();
    void CopyFrom(const IRDFTable& other);

    const std::vector<IRDFTableEntry*>& Entries() const { return m_entries; }
    // Appends an entry as it came (names may repeat); takes the value, which may be null.
    void AppendEntry(const std::string& name, IRDFVar* value);

private:
    std::vector<IRDFTableEntry*> m_entries;
};

class IRDFArray : public IRDFTable, public NW::NWPooled<IRDFArray, 64> {
public:
    uint8_t Marker() const override { return kIRDArray; }
    // The entry count, then the body; the count read is not used.
    void Write(NW::NWOutputStream& out) const override;
    bool Read(NW::NWInputStream& in) override;
    IRDFVar* Clone() const override;
};

class IRDFObject : public IRDFTable, public NW::NWPooled<IRDFObject, 64> {
public:
    uint8_t Marker() const override { return kIRDObject; }
    IRDFVar* Clone() const override;
};

} // namespace IRD
