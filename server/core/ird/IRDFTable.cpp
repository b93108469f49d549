/*
 * Keeps entries as owned pointers in order and moves them to and from the wire. Read and Write go
 * through the values' own Read and Write, so a table within a table passes through here again.
 * Lookups walk the entries from the front, and arrays add a count before the same body.
 */
#include "IRDFTable.h"

#include <new>

#include "NWMP/NWInputStream.h"
#include "NWMP/NWOutputStream.h"
#include "NWMP/NWValueWriter.h"

#include "IRDFByteArray.h"
#include "IRDFScalars.h"

using namespace NW;

namespace IRD {

namespace {

constexpr uint8_t kEndMark[3] = {0, 0, 9};

// Tables being read on this thread, for the nesting limit.
thread_local uint32_t t_depth = 0;

// Counts the current table for as long as its Read runs, early returns included. The outermost
// sees a depth of 1, so 64 nested tables pass and the 65th is refused, which makes the tables
// around it return false too.
struct DepthGuard {
    DepthGuard() { ++t_depth; }
    ~DepthGuard() { --t_depth; }
    bool Allowed() const { return t_depth <= IRDFVar::kMaxDepth; }
};

} // namespace

void IRDFTable::Write(NWOutputStream& out) const
{
    for (const IRDFTableEntry* entry : m_entries) {
        entry->m_name.Write(out);
        // WriteValue sends nothing for null, so a null marker stands in; without it the reader
        // would take the next name's length for a marker.
        if (entry->m_value != nullptr)
            WriteValue(out, entry->m_value);
        else
            out.WriteByte(kIRDNull);
    }
    out.Write(kEndMark, sizeof kEndMark);
}

bool IRDFTable::Read(NWInputStream& in)
{
    DepthGuard depth;
    if (!depth.Allowed())
        return false;
    while (in.GetAvailable() > 0) {
        uint8_t mark[3] = {};
        // An entry with an empty name cannot be mistaken for this: after its 00 comes a marker
        // from 1 to 12.
        if (in.Peek(mark, 3) == 3 && mark[0] == 0 && mark[1] == 0 && mark[2] == 9) {
            in.Skip(3);
            return true;
        }
        IRDFTableEntry* entry = new IRDFTableEntry;
        // Stored before it is filled, so that the table owns it when a read below fails.
        m_entries.push_back(entry);
        uint8_t marker = 0;
        if (!entry->m_name.Read(in) || in.ReadByte(marker) != 1)
            return false;
        entry->m_value = Create(marker);
        if (entry->m_value != nullptr && !entry->m_value->Read(in))
            return false;
    }
    return true;
}

IRDFVar* IRDFTable::FindMember(const std::string& name) const
{
    for (const IRDFTableEntry* entry : m_entries)
        if (entry->m_name.m_text == name)
            return entry->m_value;
    return nullptr;
}

void IRDFTable::SetMember(const std::string& name, IRDFVar* value)
{
    for (IRDFTableEntry* entry : m_entries) {
        if (entry->m_name.m_text == name) {
            // The old value is deleted first, so the new one must be a different object.
            delete entry->m_value;
            entry->m_value = value;
            return;
        }
    }
    AppendEntry(name, value);
}

void IRDFTable::AppendEntry(const std::string& name, IRDFVar* value)
{
    IRDFTableEntry* entry = new IRDFTableEntry;
    entry->m_name.m_text = name;
    entry->m_value = value;
    m_entries.push_back(entry);
}

void IRDFTable::SetString(const std::string& name, const std::string& text)
{
    SetMember(name, new IRDFString(text));
}

void IRDFTable::SetBytes(const std::string& name, const void* bytes, uint32_t length)
{
    SetMember(name, new IRDFByteArray(bytes, length));
}

void IRDFTable::SetNumber(const std::string& name, double number)
{
    try {
        SetMember(name, new IRDFDouble(number));
    } catch (const std::bad_alloc&) {
    }
}

void IRDFTable::Clear()
{
    for (IRDFTableEntry* entry : m_entries)
        delete entry;
    m_entries.clear();
}

void IRDFTable::CopyFrom(const IRDFTable& other)
{
    if (&other == this)
        return;
    Clear();
    // Appended rather than set, so repeated names and null values survive the copy.
    for (const IRDFTableEntry* entry : other.m_entries)
        AppendEntry(entry->m_name.m_text, entry->m_value != nullptr ? entry->m_value->Clone() : nullptr);
}

void IRDFArray::Write(NWOutputStream& out) const
{
    NWValueWriter::WriteU29(out, static_cast<uint32_t>(Entries().size()));
    IRDFTable::Write(out);
}

bool IRDFArray::Read(NWInputStream& in)
{
    // Read only to get past it: with a count of 3 before two entries and the end mark, the array
    // holds two.
    int32_t count = 0;
    return ReadU29(in, count) && IRDFTable::Read(in);
}

IRDFVar* IRDFArray::Clone() const
{
    IRDFArray* copy = new IRDFArray;
    copy->CopyFrom(*this);
    return copy;
}

IRDFVar* IRDFObject::Clone() const
{
    IRDFObject* copy = new IRDFObject;
    copy->CopyFrom(*this);
    return copy;
}

} // namespace IRD
