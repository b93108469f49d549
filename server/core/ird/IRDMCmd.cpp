/*
 * Holds a command as a list of owned value pointers and converts it to and from a packet. The
 * setters and getters address values by fixed position, and a null pointer marks a position
 * without a value. Setters go through Slot or ObjectAt, which lengthen the list as needed, while
 * getters test the length and the value's type and fall back to an empty result. Decode replaces
 * the whole list, so pointers obtained from the message earlier are dead after it.
 */
#include "IRDMCmd.h"

#include "NWMP/NWBufferStream.h"

#include "IRDFScalars.h"
#include "IRDFString.h"
#include "IRDFTable.h"

using namespace NW;

namespace IRD {

IRDMCmd::IRDMCmd(bool withDefaults) : IRDMsg(kType)
{
    if (withDefaults)
        m_items = {new IRDFString, new IRDFDouble(0), new IRDFNull};
}

IRDMCmd::~IRDMCmd()
{
    Clear();
}

void IRDMCmd::Clear()
{
    for (IRDFVar* item : m_items)
        delete item;
    m_items.clear();
}

// Lengthens the list with null slots up to the index. The reference points into the vector, so it
// must not be kept across another call that may lengthen the list.
IRDFVar*& IRDMCmd::Slot(uint32_t index)
{
    if (m_items.size() <= index)
        m_items.resize(index + 1, nullptr);
    return m_items[index];
}

void IRDMCmd::SetName(const std::string& name)
{
    IRDFVar*& slot = Slot(kName);
    delete slot;
    slot = new IRDFString(name);
}

std::string IRDMCmd::GetName() const
{
    // The cast gives null for an empty slot as well as for a value of another type, so both read
    // as an empty name.
    auto* text = m_items.empty() ? nullptr : dynamic_cast<const IRDFString*>(m_items[kName]);
    return text != nullptr ? text->m_text : std::string();
}

void IRDMCmd::SetTransactionId(uint32_t id)
{
    IRDFVar*& slot = Slot(kTransactionId);
    delete slot;
    slot = new IRDFDouble(static_cast<double>(id));
}

uint32_t IRDMCmd::GetTransactionId() const
{
    if (m_items.size() < 2)
        return 0;
    if (auto* number = dynamic_cast<const IRDFDouble*>(m_items[kTransactionId])) {
        double value = number->m_value;
        // Out-of-range numbers have no transaction.
        return value >= 0 && value < 4294967296.0 ? static_cast<uint32_t>(value) : 0;
    }
    if (auto* integer = dynamic_cast<const IRDFInt*>(m_items[kTransactionId]))
        return static_cast<uint32_t>(integer->m_value);
    return 0;
}

IRDFObject& IRDMCmd::ObjectAt(uint32_t index)
{
    IRDFVar*& slot = Slot(index);
    // A null slot or a value of another type is replaced, so the null command object of a default
    // message turns into an object on the first add. Whatever value stood there before is lost.
    if (dynamic_cast<IRDFObject*>(slot) == nullptr) {
        delete slot;
        slot = new IRDFObject;
    }
    return *static_cast<IRDFObject*>(slot);
}

void IRDMCmd::AddCommandString(const std::string& name, const std::string& text)
{
    ObjectAt(kCommandObject).SetString(name, text);
}

void IRDMCmd::AddArgString(const std::string& name, const std::string& text)
{
    ObjectAt(kArgObject).SetString(name, text);
}

void IRDMCmd::AddArgBytes(const std::string& name, const void* bytes, uint32_t length)
{
    ObjectAt(kArgObject).SetBytes(name, bytes, length);
}

void IRDMCmd::AddArgNumber(const std::string& name, double number)
{
    ObjectAt(kArgObject).SetNumber(name, number);
}

IRDFVar* IRDMCmd::MemberOf(uint32_t index, const std::string& name) const
{
    auto* object = index < m_items.size() ? dynamic_cast<const IRDFObject*>(m_items[index]) : nullptr;
    return object != nullptr ? object->FindMember(name) : nullptr;
}

IRDFVar* IRDMCmd::GetCommandMember(const std::string& name) const
{
    return MemberOf(kCommandObject, name);
}

IRDFVar* IRDMCmd::GetArgMember(const std::string& name) const
{
    return MemberOf(kArgObject, name);
}

std::string IRDMCmd::GetCommandText(const std::string& name) const
{
    auto* text = dynamic_cast<const IRDFString*>(GetCommandMember(name));
    return text != nullptr ? text->m_text : std::string();
}

std::string IRDMCmd::GetArgText(const std::string& name) const
{
    auto* text = dynamic_cast<const IRDFString*>(GetArgMember(name));
    return text != nullptr ? text->m_text : std::string();
}

IRDMCmd* IRDMCmd::Clone() const
{
    IRDMCmd* copy = new IRDMCmd(false);
    copy->m_timestamp = m_timestamp;
    copy->m_streamId = m_streamId;
    copy->m_items.reserve(m_items.size());
    // Null slots are copied as null, because leaving them out would shift the later values to
    // other positions.
    for (const IRDFVar* item : m_items)
        copy->m_items.push_back(item != nullptr ? item->Clone() : nullptr);
    return copy;
}

bool IRDMCmd::Decode(IRDPacket& packet)
{
    Clear();
    m_timestamp = packet.m_header.timestamp;
    m_streamId = packet.m_header.streamId;
    NWBufferReader in(&packet.m_payload);
    bool intact = true;
    // A null from ReadValue is stored too and keeps the positions right. After a failure the
    // values read so far stay in the list.
    while (intact && in.GetAvailable() > 0)
        m_items.push_back(IRDFVar::ReadValue(in, intact));
    // An empty payload still decodes as true, with a single null item in the list.
    if (m_items.empty())
        m_items.push_back(nullptr);
    return intact;
}

bool IRDMCmd::Encode(IRDPacket& packet)
{
    BeginEncode(packet);
    NWBufferWriter out(&packet.m_payload, false);
    for (const IRDFVar* item : m_items)
        IRDFVar::WriteValue(out, item);
    EndEncode(packet);
    return true;
}

} // namespace IRD
