/*
 * Declares a polymorphic node for each kind of value and the two containers built from them. Nodes
 * derive from the list node, so a container links the value objects themselves and frees them
 * through the virtual destructor. The table class keeps named members and shares its copying and
 * serialising with the object and array classes, the latter adding a second list for unnamed
 * elements. Pointers handed to setters and append methods pass to the tree, while getters return
 * pointers that the tree still owns.
 */
#pragma once
// Tree of typed values whose kinds follow the AMF3 type markers. Containers own their
// members, members own their values, arrays own their elements.
#include "NWMP/NWBuffer.h"
#include "NWMP/NWFixedAlloc.h"
#include "NWMP/NWNodeList.h"
#include "NWMP/NWPString.h"

#include <cstdint>

namespace NW {

class NWInputStream;
class NWOutputStream;

// The numbers 0 to 12 are written as type bytes, so changing one breaks data already serialised.
// 32 marks a table entry, which nw_value_create does not make.
enum NWValueType : uint8_t {
    kNWValueUndefined = 0,
    kNWValueNull = 1,
    kNWValueFalse = 2,
    kNWValueTrue = 3,
    kNWValueInteger = 4,
    kNWValueDouble = 5,
    kNWValueString = 6,
    kNWValueXmlDoc = 7,
    kNWValueDate = 8,
    kNWValueArray = 9,
    kNWValueObject = 10,
    kNWValueXml = 11,
    kNWValueByteArray = 12,
    kNWValueTableEntry = 32,
};

// The links are part of the node, so a node can sit in only one list at a time; to put a value in
// a second container, Clone it.
class NWValueNode : public NWNodeList::Node {
public:
    ~NWValueNode() override = default;
    virtual uint8_t GetType() const = 0;
    // Serialised payload form; Read mirrors Write and returns false on a short or bad input.
    virtual bool Write(NWOutputStream& out) const = 0;
    virtual bool Read(NWInputStream& in) = 0;
    // Gives a separate node, not linked in a list, which the caller owns.
    virtual NWValueNode* Clone() const = 0;
};

// A new node of the kind (codes 0 to 12), or null for any other code.
NWValueNode* nw_value_create(uint8_t type);

// The kind is the whole value, so the payload is empty: Write adds nothing and Read succeeds even
// at the end of the input.
template <uint8_t Code>
class NWValueMarker : public NWValueNode {
public:
    uint8_t GetType() const override { return Code; }
    bool Write(NWOutputStream&) const override { return true; }
    bool Read(NWInputStream&) override { return true; }
};

class NWValueUndefined : public NWValueMarker<kNWValueUndefined>, public NWPooled<NWValueUndefined, 8> {
public:
    NWValueNode* Clone() const override { return new NWValueUndefined; }
};
class NWValueNull : public NWValueMarker<kNWValueNull>, public NWPooled<NWValueNull, 64> {
public:
    NWValueNode* Clone() const override { return new NWValueNull; }
};
class NWValueFalse : public NWValueMarker<kNWValueFalse>, public NWPooled<NWValueFalse, 64> {
public:
    NWValueNode* Clone() const override { return new NWValueFalse; }
};
class NWValueTrue : public NWValueMarker<kNWValueTrue>, public NWPooled<NWValueTrue, 64> {
public:
    NWValueNode* Clone() const override { return new NWValueTrue; }
};

// Any 32-bit value is accepted; neither the constructor nor Set limits it to the 29 bits that an
// AMF3 integer can carry.
class NWValueInteger : public NWValueNode, public NWPooled<NWValueInteger, 64> {
public:
    explicit NWValueInteger(uint32_t value = 0) : m_value(value) {}
    uint8_t GetType() const override { return kNWValueInteger; }
    bool Write(NWOutputStream& out) const override;
    bool Read(NWInputStream& in) override;
    NWValueNode* Clone() const override { return new NWValueInteger(m_value); }
    uint32_t Get() const { return m_value; }
    void Set(uint32_t value) { m_value = value; }
private:
    uint32_t m_value;
};

class NWValueDouble : public NWValueNode, public NWPooled<NWValueDouble, 64> {
public:
    explicit NWValueDouble(double value = 0.0) : m_value(value) {}
    uint8_t GetType() const override { return kNWValueDouble; }
    bool Write(NWOutputStream& out) const override;
    bool Read(NWInputStream& in) override;
    NWValueNode* Clone() const override { return new NWValueDouble(m_value); }
    double Get() const { return m_value; }
    void Set(double value) { m_value = value; }
private:
    double m_value;
};

// Text kinds: the text lives in a pool string of the node's own.
class NWValueTextBase : public NWValueNode {
public:
    bool Write(NWOutputStream& out) const override;
    bool Read(NWInputStream& in) override;
    const NWPString& GetText() const { return m_text; }
    void SetText(const char* text) { m_text.Assign(text); }

protected:
    NWPString m_text;
};

// Supplies just the type code. The three text kinds share storage and payload form, so only the
// type byte in front tells them apart in a stream.
template <uint8_t Code>
class NWValueText : public NWValueTextBase {
public:
    uint8_t GetType() const override { return Code; }
};

class NWValueString : public NWValueText<kNWValueString>, public NWPooled<NWValueString, 64> {
public:
    NWValueNode* Clone() const override;
};
class NWValueXmlDoc : public NWValueText<kNWValueXmlDoc>, public NWPooled<NWValueXmlDoc, 64> {
public:
    NWValueNode* Clone() const override;
};
class NWValueXml : public NWValueText<kNWValueXml>, public NWPooled<NWValueXml, 64> {
public:
    NWValueNode* Clone() const override;
};

// The word travels with the time through Write, Read and Clone unchanged; nothing here interprets
// it or adjusts the time by it.
class NWValueDate : public NWValueNode, public NWPooled<NWValueDate, 64> {
public:
    uint8_t GetType() const override { return kNWValueDate; }
    bool Write(NWOutputStream& out) const override;
    bool Read(NWInputStream& in) override;
    NWValueNode* Clone() const override;
    uint32_t GetWord() const { return m_word; }
    double GetTime() const { return m_time; }
    // Both fields are set together, so a caller changing one must pass the other again.
    void Set(uint32_t word, double time) { m_word = word; m_time = time; }
private:
    uint32_t m_word = 0;
    double m_time = 0.0;
};

class NWValueByteArray : public NWValueNode, public NWPooled<NWValueByteArray, 64> {
public:
    uint8_t GetType() const override { return kNWValueByteArray; }
    bool Write(NWOutputStream& out) const override;
    bool Read(NWInputStream& in) override;
    NWValueNode* Clone() const override;
    // Direct access to the node's own buffer: what is readable in it at the time of Write becomes
    // the payload.
    NWBuffer& GetBuffer() { return m_buffer; }
private:
    // Mutable so that the const Write and Clone can call buffer methods whether or not those are
    // const.
    mutable NWBuffer m_buffer;
};

// One named member of a table. WriteMembers calls its Write directly, so its own code 32 is not
// put into the stream, just the name and the value.
class NWValueTableEntry : public NWValueNode, public NWPooled<NWValueTableEntry, 64> {
public:
    // Takes ownership of value, which may be null for a member without one.
    NWValueTableEntry(const NWPString& name, NWValueNode* value) : m_name(name), m_value(value) {}
    ~NWValueTableEntry() override { delete m_value; }
    uint8_t GetType() const override { return kNWValueTableEntry; }
    bool Write(NWOutputStream& out) const override;
    bool Read(NWInputStream& in) override;
    NWValueNode* Clone() const override;
    const NWPString& GetName() const { return m_name; }
    // Still owned by the entry: the pointer dies when SetValue replaces the value or the entry is
    // deleted.
    NWValueNode* GetValue() const { return m_value; }
    void SetValue(NWValueNode* value);
private:
    NWPString m_name; // shared with clones
    NWValueNode* m_value;
};

// Named members in insertion order; names compare byte for byte, the first match wins.
class NWValueTable : public NWValueNode {
public:
    ~NWValueTable() override;

    // Null means either that there is no such member or that the member has no value; walk the
    // entries to tell the two apart.
    NWValueNode* FindMember(const char* name) const;
    // The table owns value from here on, so the caller must not delete it or give it to another
    // container.
    void SetMember(const char* name, NWValueNode* value);
    void SetString(const char* name, const char* text);

    uint32_t GetCount() { return m_members.GetCount(); }
    // Walk the members with Begin, then NextEntry until it equals End. An empty table gives null
    // at once, which is what End returns.
    NWValueTableEntry* Begin();
    NWValueTableEntry* End() { return nullptr; }
    NWValueTableEntry* NextEntry(NWValueTableEntry* entry);

protected:
    void CopyMembers(const NWValueTable& source);
    bool WriteMembers(NWOutputStream& out) const;
    bool ReadMembers(NWInputStream& in);

private:
    NWValueTableEntry* FindEntry(const char* name) const;

    // Mutable because const methods walk the list and FindEntry hands out entries that can be
    // changed.
    mutable TNodeList<NWValueTableEntry> m_members;
};

// The payload is the member table alone, with no class name or other header.
class NWValueObject : public NWValueTable, public NWPooled<NWValueObject, 8> {
public:
    uint8_t GetType() const override { return kNWValueObject; }
    bool Write(NWOutputStream& out) const override { return WriteMembers(out); }
    bool Read(NWInputStream& in) override { return ReadMembers(in); }
    NWValueNode* Clone() const override;
};

// Holds two independent lists. With one named member and three elements GetCount gives 1 and
// GetElementCount 3, and GetElement does not reach the named one.
class NWValueArray : public NWValueTable, public NWPooled<NWValueArray, 8> {
public:
    ~NWValueArray() override;
    uint8_t GetType() const override { return kNWValueArray; }
    bool Write(NWOutputStream& out) const override;
    bool Read(NWInputStream& in) override;
    NWValueNode* Clone() const override;
    void CopyFrom(const NWValueArray& source);

    // Takes ownership; the element must not be linked in another list.
    void AppendElement(NWValueNode* element) { m_elements.AddTail(element); }
    uint32_t GetElementCount() { return m_elements.GetCount(); }
    // The array keeps ownership. The element is looked up by position in a linked list, so prefer
    // not to index inside long loops.
    NWValueNode* GetElement(uint32_t index) { return static_cast<NWValueNode*>(m_elements.GetAt(index)); }
private:
    mutable TNodeList<NWValueNode> m_elements;
};

} // namespace NW
