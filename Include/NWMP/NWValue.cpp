/*
 * Creates, serialises, copies and frees the nodes of a value tree. A node's own Write puts out
 * only its payload, so whoever reads it back must already know the kind; inside containers
 * WriteValue and ReadValue carry that kind and call the node's virtual Write or Read, which
 * recurses through nested containers. Each Read consumes the fields in the order its Write
 * produced them, and the two must be changed together. A failed Read returns false and may leave
 * the node partly filled, still valid to delete.
 */
#include "NWMP/NWValue.h"

#include "NWMP/NWInputStream.h"
#include "NWMP/NWOutputStream.h"

#include <cstring>
#include <vector>

namespace NW {


// The caller owns the new node. kNWValueTableEntry (32) has no case and gives null, so ReadValue
// rejects a stream that names an entry where a value belongs.
NWValueNode* nw_value_create(uint8_t type)
{
    switch (type) {
    case kNWValueUndefined: return new NWValueUndefined;
    case kNWValueNull: return new NWValueNull;
    case kNWValueFalse: return new NWValueFalse;
    case kNWValueTrue: return new NWValueTrue;
    case kNWValueInteger: return new NWValueInteger;
    case kNWValueDouble: return new NWValueDouble;
    case kNWValueString: return new NWValueString;
    case kNWValueXmlDoc: return new NWValueXmlDoc;
    case kNWValueDate: return new NWValueDate;
    case kNWValueArray: return new NWValueArray;
    case kNWValueObject: return new NWValueObject;
    case kNWValueXml: return new NWValueXml;
    case kNWValueByteArray: return new NWValueByteArray;
    default: return nullptr;
    }
}

// Serialised form: lengths and counts base-128, doubles big-endian, a value inside a
// container as its type byte (kNoValue for a member without one) and its payload.
namespace {

// Lies outside the codes 0 to 12 that nw_value_create knows, so it cannot be mistaken for a kind.
constexpr uint8_t kNoValue = 0xFF;

// Walks a list through its base, without casting its end marker to an element.
const NWNodeList::Node* First(const NWNodeList& list) { return list.IsEmpty() ? nullptr : list.Begin(); }
// The end marker becomes null here, before a caller casts the node to its element type. The node
// must still be linked in this list.
const NWNodeList::Node* After(const NWNodeList& list, const NWNodeList::Node* node)
{
    return node->Next() != list.End() ? node->Next() : nullptr;
}

bool WriteLength(NWOutputStream& out, uint32_t n)
{
    return out.WriteVarUInt32(n) > 0;
}

// Refuses a non-zero length or count when nothing follows it. It does not compare the two: a count
// of 5 with 2 bytes left passes, and the caller's loop then fails when the bytes run out. Readers
// of raw bytes check n against GetAvailable themselves.
bool ReadLength(NWInputStream& in, uint32_t& n)
{
    n = 0;
    return in.ReadVarUInt32(n) > 0 && !(n > 0 && in.GetAvailable() == 0);
}

bool WriteValue(NWOutputStream& out, const NWValueNode* value)
{
    if (value == nullptr)
        return out.WriteByte(kNoValue) == 1;
    return out.WriteByte(value->GetType()) == 1 && value->Write(out);
}

// On true the caller owns value, which is null when the stream said kNoValue; callers that need a
// node must test for that. On false value is null too, since a node whose payload failed is
// deleted here.
bool ReadValue(NWInputStream& in, NWValueNode*& value)
{
    value = nullptr;
    uint8_t type = 0;
    if (in.ReadByte(type) != 1)
        return false;
    if (type == kNoValue)
        return true;
    value = nw_value_create(type);
    if (value == nullptr)
        return false;
    if (!value->Read(in)) {
        delete value;
        value = nullptr;
        return false;
    }
    return true;
}

// The count goes first and no terminator follows, so the reader depends on the count alone.
bool WriteBytes(NWOutputStream& out, const char* bytes, uint32_t n)
{
    return WriteLength(out, n) && out.Write(bytes, n) == n;
}

} // namespace

// The value is passed on whole; the cut to 29 bits made by nw_write_u29 does not apply to this
// form.
bool NWValueInteger::Write(NWOutputStream& out) const { return out.WriteVarUInt32(m_value) > 0; }
bool NWValueInteger::Read(NWInputStream& in) { return in.ReadVarUInt32(m_value) > 0; }

bool NWValueDouble::Write(NWOutputStream& out) const { return out.WriteDouble(m_value) == 8; }
bool NWValueDouble::Read(NWInputStream& in) { return in.ReadDouble(m_value) == 8; }

bool NWValueTextBase::Write(NWOutputStream& out) const
{
    return WriteBytes(out, m_text.c_str(), static_cast<uint32_t>(m_text.GetLength()));
}

// The length is checked before the string is touched, so a length larger than the remaining input
// fails with the old text intact.
bool NWValueTextBase::Read(NWInputStream& in)
{
    uint32_t n = 0;
    if (!ReadLength(in, n) || n > in.GetAvailable())
        return false;
    return in.ReadPString(m_text, n) == n;
}

// The text goes through SetText instead of a copy of the NWPString, the way by which table entries
// share their names with clones.
template <typename T>
static NWValueNode* CloneText(const NWValueTextBase& source)
{
    T* copy = new T;
    copy->SetText(source.GetText().c_str());
    return copy;
}

NWValueNode* NWValueString::Clone() const { return CloneText<NWValueString>(*this); }
NWValueNode* NWValueXmlDoc::Clone() const { return CloneText<NWValueXmlDoc>(*this); }
NWValueNode* NWValueXml::Clone() const { return CloneText<NWValueXml>(*this); }

// A fixed 12 bytes: the word in 4, then the time in 8. Read relies on the same order.
bool NWValueDate::Write(NWOutputStream& out) const
{
    return out.WriteUInt32(m_word) == 4 && out.WriteDouble(m_time) == 8;
}

bool NWValueDate::Read(NWInputStream& in) { return in.ReadUInt32(m_word) == 4 && in.ReadDouble(m_time) == 8; }

NWValueNode* NWValueDate::Clone() const
{
    NWValueDate* copy = new NWValueDate;
    copy->Set(m_word, m_time);
    return copy;
}

bool NWValueByteArray::Write(NWOutputStream& out) const
{
    return WriteLength(out, m_buffer.GetReadable()) && m_buffer.WriteTo(out) == m_buffer.GetReadable();
}

bool NWValueByteArray::Read(NWInputStream& in)
{
    uint32_t n = 0;
    if (!ReadLength(in, n) || n > in.GetAvailable())
        return false;
    // Without this the bytes read would join whatever the buffer still held. It comes after the
    // length check, so a bad length leaves the old content.
    m_buffer.Clear();
    return m_buffer.ReadFrom(in, n) == n;
}

NWValueNode* NWValueByteArray::Clone() const
{
    NWValueByteArray* copy = new NWValueByteArray;
    m_buffer.CopyTo(copy->m_buffer);
    return copy;
}

// Takes ownership of value and frees the old one. Setting the pointer already held must not delete
// it, hence the comparison; null leaves a member without a value.
void NWValueTableEntry::SetValue(NWValueNode* value)
{
    if (value != m_value)
        delete m_value;
    m_value = value;
}

bool NWValueTableEntry::Write(NWOutputStream& out) const
{
    return WriteBytes(out, m_name.c_str(), static_cast<uint32_t>(m_name.GetLength())) && WriteValue(out, m_value);
}

// The value is read into a local first, so a failure there keeps the old value, although the name
// has been replaced by then.
bool NWValueTableEntry::Read(NWInputStream& in)
{
    uint32_t n = 0;
    if (!ReadLength(in, n) || n > in.GetAvailable() || in.ReadPString(m_name, n) != n)
        return false;
    NWValueNode* value = nullptr;
    if (!ReadValue(in, value))
        return false;
    SetValue(value);
    return true;
}

// The value is copied deeply, a missing value stays missing, and the name is shared.
NWValueNode* NWValueTableEntry::Clone() const
{
    return new NWValueTableEntry(m_name, m_value != nullptr ? m_value->Clone() : nullptr);
}

// Each entry is unlinked before it is deleted, so the list never holds a freed node.
NWValueTable::~NWValueTable()
{
    while (NWNodeList::Node* entry = m_members.RemoveHead())
        delete static_cast<NWValueTableEntry*>(entry);
}

// A linear search. Lengths are compared first, so "ab" does not match "abc" and memcmp stays
// within both names.
NWValueTableEntry* NWValueTable::FindEntry(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    size_t length = std::strlen(name);
    for (const NWNodeList::Node* node = First(m_members); node != nullptr; node = After(m_members, node)) {
        auto* entry = static_cast<const NWValueTableEntry*>(node);
        const NWPString& key = entry->GetName();
        if (static_cast<size_t>(key.GetLength()) == length && std::memcmp(key.c_str(), name, length) == 0)
            return const_cast<NWValueTableEntry*>(entry);
    }
    return nullptr;
}

NWValueNode* NWValueTable::FindMember(const char* name) const
{
    NWValueTableEntry* entry = FindEntry(name);
    return entry != nullptr ? entry->GetValue() : nullptr;
}

// Takes ownership of value. An existing member keeps its place in the order and its former value
// is deleted; a new name goes to the tail.
void NWValueTable::SetMember(const char* name, NWValueNode* value)
{
    if (NWValueTableEntry* entry = FindEntry(name)) {
        entry->SetValue(value);
        return;
    }
    m_members.AddTail(new NWValueTableEntry(NWPString(name, 0), value));
}

void NWValueTable::SetString(const char* name, const char* text)
{
    NWValueString* value = new NWValueString;
    value->SetText(text);
    SetMember(name, value);
}

NWValueTableEntry* NWValueTable::Begin()
{
    return m_members.IsEmpty() ? nullptr : static_cast<NWValueTableEntry*>(m_members.Begin());
}

// Needs entry to be still linked, so fetch the next one before removing or deleting it.
NWValueTableEntry* NWValueTable::NextEntry(NWValueTableEntry* entry)
{
    NWNodeList::Node* next = entry->Next();
    return next != m_members.End() ? static_cast<NWValueTableEntry*>(next) : nullptr;
}

// Appends without looking at names or clearing first; the result equals the source only when this
// table starts empty, as in the Clone methods.
void NWValueTable::CopyMembers(const NWValueTable& source)
{
    for (const NWNodeList::Node* node = First(source.m_members); node != nullptr; node = After(source.m_members, node))
        m_members.AddTail(static_cast<const NWValueTableEntry*>(node)->Clone());
}

bool NWValueTable::WriteMembers(NWOutputStream& out) const
{
    if (!WriteLength(out, m_members.GetCount()))
        return false;
    for (const NWNodeList::Node* node = First(m_members); node != nullptr; node = After(m_members, node)) {
        if (!static_cast<const NWValueTableEntry*>(node)->Write(out))
            return false;
    }
    return true;
}

// Appends to the members already present and does not merge equal names; a lookup then finds the
// first of them.
bool NWValueTable::ReadMembers(NWInputStream& in)
{
    uint32_t count = 0;
    if (!ReadLength(in, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        NWValueTableEntry* entry = new NWValueTableEntry(NWPString(), nullptr);
        // Linked before it is read, so that the table owns the entry and frees it even when its
        // Read fails.
        m_members.AddTail(entry);
        if (!entry->Read(in))
            return false;
    }
    return true;
}

NWValueNode* NWValueObject::Clone() const
{
    NWValueObject* copy = new NWValueObject;
    copy->CopyMembers(*this);
    return copy;
}

// Only the elements are freed here; the base destructor then frees the named members.
NWValueArray::~NWValueArray()
{
    while (NWNodeList::Node* element = m_elements.RemoveHead())
        delete static_cast<NWValueNode*>(element);
}

// Appends to both lists, so the target should be empty if an exact copy is wanted.
void NWValueArray::CopyFrom(const NWValueArray& source)
{
    CopyMembers(source);
    const NWNodeList& elements = source.m_elements;
    for (const NWNodeList::Node* node = First(elements); node != nullptr; node = After(elements, node))
        m_elements.AddTail(static_cast<const NWValueNode*>(node)->Clone());
}

NWValueNode* NWValueArray::Clone() const
{
    NWValueArray* copy = new NWValueArray;
    copy->CopyFrom(*this);
    return copy;
}

// Named members come first, then the elements. An array without members holding two true values
// gives 00 02 03 03: no members, two elements, and a type byte each with no payload.
bool NWValueArray::Write(NWOutputStream& out) const
{
    if (!WriteMembers(out) || !WriteLength(out, m_elements.GetCount()))
        return false;
    for (const NWNodeList::Node* node = First(m_elements); node != nullptr; node = After(m_elements, node)) {
        if (!WriteValue(out, static_cast<const NWValueNode*>(node)))
            return false;
    }
    return true;
}

bool NWValueArray::Read(NWInputStream& in)
{
    uint32_t count = 0;
    if (!ReadMembers(in) || !ReadLength(in, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        NWValueNode* element = nullptr;
        // kNoValue is valid for a member but an error here, because an element is itself the list
        // node and there would be nothing to link.
        if (!ReadValue(in, element) || element == nullptr) {
            delete element;
            return false;
        }
        m_elements.AddTail(element);
    }
    return true;
}

} // namespace NW
