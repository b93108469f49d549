/*
 * Holds named entries in the order they were added and moves them between memory and both
 * encodings. Read takes the container's header and then runs ReadEntries0 or ReadEntries3, which
 * call ReadValue for the entry values and so recurse into nested containers; Write does the
 * reverse through WriteEntries. The AMF0 types write AMF3 by copying their entries into a
 * temporary AMF3 object or array. A table owns its entries and an entry owns its value, so
 * clearing or copying a table is deep.
 */
#include "AMFTable.h"

#include <cstring>

#include "AMFContext.h"
#include "AMFScalars.h"
#include "AMFString.h"
#include "NWMP/NWInputStream.h"
#include "NWMP/NWOutputStream.h"
#include "NWMP/NWValueWriter.h"

using namespace NW;

namespace AMFUtils {

namespace {

bool Amf3(NWOutputStream& out)
{
    return EncodingOf(out) == AMFContext::kAMF3;
}

} // namespace

AMFTableEntry::~AMFTableEntry()
{
    delete m_value;
}

bool AMFTableEntry::Write(NWOutputStream& out)
{
    // Names inside a table carry no type marker.
    if (!WriteName(out, m_name.data(), static_cast<uint32_t>(m_name.size()), false))
        return false;
    if (m_value != nullptr)
        return m_value->Write(out);
    // An entry without value is written as null, because a reader expects a value after the name.
    AMFNull none;
    return none.Write(out);
}

bool AMFTableEntry::Read(NWInputStream& in)
{
    if (!ReadName(in, m_name))
        return false;
    // The old value goes first, so after a failed read the entry holds null.
    delete m_value;
    m_value = ReadValue(in);
    return m_value != nullptr;
}

AMFVar* AMFTableEntry::Clone() const
{
    return CopyBase(new AMFTableEntry(m_name, m_value ? m_value->Clone() : nullptr));
}

AMFTable::~AMFTable()
{
    Clear();
}

// Walks the list from the head, so with duplicate names the oldest entry is found. IsEmpty is
// asked before Begin, and a null from NextOf ends the walk.
AMFTableEntry* AMFTable::FindEntry(const char* name) const
{
    for (AMFTableEntry* entry = m_entries.IsEmpty() ? nullptr : m_entries.Begin(); entry != nullptr;
         entry = m_entries.NextOf(entry)) {
        if (entry->m_name == name)
            return entry;
    }
    return nullptr;
}

AMFVar* AMFTable::Find(const char* name) const
{
    AMFTableEntry* entry = FindEntry(name);
    return entry ? entry->m_value : nullptr;
}

void AMFTable::Set(const char* name, AMFVar* value)
{
    if (AMFTableEntry* entry = FindEntry(name)) {
        // The stored value is deleted before the new one is put in, so the caller must not pass
        // the pointer that the entry already holds.
        delete entry->m_value;
        entry->m_value = value;
        return;
    }
    m_entries.AddTail(new AMFTableEntry(name, value));
}

void AMFTable::SetBool(const char* name, bool value)
{
    Set(name, new AMFBool(value));
}

void AMFTable::SetNumber(const char* name, double value)
{
    Set(name, new AMFNumber(value));
}

void AMFTable::SetString(const char* name, const char* value)
{
    Set(name, new AMFString(value));
}

void AMFTable::Remove(const char* name)
{
    for (AMFTableEntry* entry = m_entries.IsEmpty() ? nullptr : m_entries.Begin(); entry != nullptr;) {
        // Fetched before the entry can be deleted, since its links go with it. The walk continues
        // after a match because reading can append duplicate names.
        AMFTableEntry* next = m_entries.NextOf(entry);
        if (entry->m_name == name) {
            m_entries.Remove(entry);
            delete entry;
        }
        entry = next;
    }
}

void AMFTable::Clear()
{
    // RemoveHead gives null once the list is empty, which ends the loop.
    while (AMFTableEntry* entry = m_entries.RemoveHead())
        delete entry;
}

// Replaces the present entries by clones and keeps their order. Reference state, class name and
// dense values are not copied.
void AMFTable::CopyFrom(const AMFTable& other)
{
    // Copying onto itself would clear the source first.
    if (&other == this)
        return;
    Clear();
    for (AMFTableEntry* entry = other.m_entries.IsEmpty() ? nullptr : other.m_entries.Begin(); entry != nullptr;
         entry = other.m_entries.NextOf(entry))
        m_entries.AddTail(static_cast<AMFTableEntry*>(entry->Clone()));
}

// Builds the clone from the entries and the reference state. Fields that a derived type adds, such
// as the class name or the dense values, must be copied by its own Clone.
template <class T>
T* AMFTable::CloneAs() const
{
    T* copy = new T;
    copy->CopyFrom(*this);
    CopyBase(copy);
    return copy;
}

bool AMFTable::ReadEntries0(NWInputStream& in)
{
    // Running out of data between two entries counts as a normal end, so an object without end
    // marker is accepted.
    while (!in.IsEof()) {
        uint8_t end[3] = {};
        // The bytes are only peeked at because they may belong to an entry: 00 00 followed by
        // something other than 09 is an empty name and the marker of its value.
        if (in.Peek(end, 3) == 3 && end[0] == 0 && end[1] == 0 && end[2] == 9) {
            in.Skip(3);
            return true;
        }
        // Added to the list before it is read, so the table owns it even when the read fails.
        AMFTableEntry* entry = new AMFTableEntry(std::string(), nullptr);
        m_entries.AddTail(entry);
        if (!entry->Read(in))
            return false;
    }
    return true;
}

// Unlike the AMF0 form, this one needs its terminator: if the data ends before the empty name, the
// read fails.
bool AMFTable::ReadEntries3(NWInputStream& in)
{
    for (;;) {
        std::string name;
        if (!ReadName(in, name))
            return false;
        if (name.empty())
            return true;
        AMFVar* value = ReadValue(in);
        // Added even when the value is null, so the name stays in the table that reports the
        // failure.
        m_entries.AddTail(new AMFTableEntry(std::move(name), value));
        if (value == nullptr)
            return false;
    }
}

bool AMFTable::WriteEntries(NWOutputStream& out)
{
    for (AMFTableEntry* entry = m_entries.IsEmpty() ? nullptr : m_entries.Begin(); entry != nullptr;
         entry = m_entries.NextOf(entry)) {
        if (!entry->Write(out))
            return false;
    }
    // The byte 1 is the header of an inline string of length 0, the empty name on which
    // ReadEntries3 stops.
    if (Amf3(out))
        return out.WriteByte(1) == 1;
    const uint8_t end[3] = {0, 0, 9};
    return out.Write(end, 3) == 3;
}

bool AMF0Object::Write(NWOutputStream& out)
{
    if (Amf3(out)) {
        // The copy takes the entries but no reference state, so it is written in full, with an
        // empty class name.
        AMFObject copy;
        copy.CopyFrom(*this);
        return copy.Write(out);
    }
    return out.WriteByte(3) == 1 && WriteEntries(out);
}

bool AMF0Object::Read(NWInputStream& in)
{
    return ReadEntries0(in);
}

AMFVar* AMF0Object::Clone() const
{
    return CloneAs<AMF0Object>();
}

bool AMFObject::Write(NWOutputStream& out)
{
    // The AMF0 form has no place for the class name, which is dropped here.
    if (!Amf3(out))
        return out.WriteByte(3) == 1 && WriteEntries(out);
    if (out.WriteByte(10) != 1)
        return false;
    if (IsReference())
        return NWValueWriter::WriteU29(out, m_refIndex << 1) > 0;
    // Registered before the members are written, so that nested objects get higher indexes than
    // the one that contains them.
    if (AMFContext* context = ContextOf(out))
        context->PushWrittenObject(this);
    // 11 is binary 1011: inline object, inline traits and dynamic members, with a count of 0 fixed
    // members. All entries therefore follow as name and value pairs.
    return NWValueWriter::WriteU29(out, 11) > 0 && WriteText3(out, m_className) && WriteEntries(out);
}

bool AMFObject::Read(NWInputStream& in)
{
    if (EncodingOf(in) != AMFContext::kAMF3)
        return ReadEntries0(in);
    uint32_t c = 0;
    Amf3Header header = ReadAmf3Header(in, c, &AMFContext::ReadObjectAt);
    if (header != kHeaderInline)
        return header == kHeaderReference;
    // Registered before the members are read, so a member can refer back to the object that
    // contains it.
    if (AMFContext* context = ContextOf(in))
        m_refIndex = context->PushReadObject(this);
    // The header is kept whole, including the inline bit. With 11, the low three bits are 3 and
    // reading goes on to the class name; with 1 they are 1 and the object ends here.
    m_traits = c;
    // Only inline traits carry a class name; a traits reference yields an object without members.
    if ((c & 7) != 3)
        return true;
    return ReadName(in, m_className) && ReadEntries3(in);
}

AMFVar* AMFObject::Clone() const
{
    AMFObject* copy = CloneAs<AMFObject>();
    // CloneAs knows only the entries and the reference state.
    copy->m_className = m_className;
    copy->m_traits = m_traits;
    return copy;
}

// Appends to the entries already present; the new ones hold null and are written as null until a
// value is set.
void AMFObject::CopyMemberNames(const AMFTable& traits)
{
    for (AMFTableEntry* entry = traits.Entries().IsEmpty() ? nullptr : traits.Entries().Begin(); entry != nullptr;
         entry = traits.Entries().NextOf(entry))
        m_entries.AddTail(new AMFTableEntry(entry->m_name, nullptr));
}

bool AMF0TObject::Write(NWOutputStream& out)
{
    if (Amf3(out)) {
        // The AMF3 object has a field for the class name, which CopyFrom does not fill.
        AMFObject copy;
        copy.CopyFrom(*this);
        copy.m_className = m_className;
        return copy.Write(out);
    }
    return out.WriteByte(16) == 1 &&
           WriteName(out, m_className.data(), static_cast<uint32_t>(m_className.size()), false) &&
           WriteEntries(out);
}

bool AMF0TObject::Read(NWInputStream& in)
{
    return ReadName(in, m_className) && ReadEntries0(in);
}

AMFVar* AMF0TObject::Clone() const
{
    AMF0TObject* copy = CloneAs<AMF0TObject>();
    copy->m_className = m_className;
    return copy;
}

bool AMF0ECMAArray::Write(NWOutputStream& out)
{
    if (Amf3(out)) {
        // The entries become the named part of an AMF3 array whose dense part is empty.
        AMF3Array copy;
        copy.CopyFrom(*this);
        return copy.Write(out);
    }
    return out.WriteByte(8) == 1 && out.WriteUInt32(0) == 4 && WriteEntries(out);
}

bool AMF0ECMAArray::Read(NWInputStream& in)
{
    uint32_t count = 0;
    return in.ReadUInt32(count) == 4 && ReadEntries0(in);
}

AMFVar* AMF0ECMAArray::Clone() const
{
    return CloneAs<AMF0ECMAArray>();
}

AMF3Array::~AMF3Array()
{
    // The named entries are freed by the base class.
    for (AMFVar* value : m_dense)
        delete value;
}

bool AMF3Array::Write(NWOutputStream& out)
{
    uint32_t dense = static_cast<uint32_t>(m_dense.size());
    if (!Amf3(out))
        return out.WriteByte(8) == 1 && out.WriteUInt32(dense) == 4 && WriteEntries(out);
    if (out.WriteByte(9) != 1)
        return false;
    if (IsReference())
        return NWValueWriter::WriteU29(out, m_refIndex << 1) > 0;
    if (AMFContext* context = ContextOf(out))
        context->PushWrittenArray(this);
    // The header gives the number of dense values, so two give 5. The named entries and their
    // closing empty name must come before the dense values, as Read expects them in that order.
    if (NWValueWriter::WriteU29(out, dense << 1 | 1) == 0 || !WriteEntries(out))
        return false;
    for (AMFVar* value : m_dense) {
        if (!value->Write(out))
            return false;
    }
    return true;
}

bool AMF3Array::Read(NWInputStream& in)
{
    if (EncodingOf(in) != AMFContext::kAMF3) {
        uint32_t count = 0;
        return in.ReadUInt32(count) == 4 && ReadEntries0(in);
    }
    uint32_t c = 0;
    Amf3Header header = ReadAmf3Header(in, c, &AMFContext::ReadArrayAt);
    if (header != kHeaderInline)
        return header == kHeaderReference;
    if (AMFContext* context = ContextOf(in))
        m_refIndex = context->PushReadArray(this);
    // The shift removes the inline bit and leaves the dense count: 5 means two values. A failure
    // keeps what was read so far, to be freed with the array.
    return ReadEntries3(in) && ReadValues(in, c >> 1, m_dense);
}

AMFVar* AMF3Array::Clone() const
{
    AMF3Array* copy = CloneAs<AMF3Array>();
    // The dense values are cloned one by one, so that both arrays can delete their own.
    for (AMFVar* value : m_dense)
        copy->m_dense.push_back(value->Clone());
    return copy;
}

} // namespace AMFUtils
