/*
 * Holds an RTMP command as an ordered list of AMF values that the message owns. Decode replaces
 * the list with what the payload holds, and Encode writes it back in order. The setters address
 * values by position and create or convert them as needed, so a reply can be built in any order
 * except for the appended values, which go to the current end.
 */
#include "MCommand.h"

#include <cstring>

#include "AMFContext.h"
#include "AMFScalars.h"
#include "AMFString.h"
#include "AMFTable.h"
#include "NWMP/NWBufferStream.h"
#include "NWMP/NWLogFunctions.h"
#include "PPacket.h"

using namespace NW;
using namespace AMFUtils;

namespace RTMP {

namespace {

// The order is tied to CommandCode: a name's code is its index plus one. "connect" at index 0
// gives 1 and "adminSvr" at index 22 gives 23, so a new name must be added at the same place in
// both.
const char* const kCommandNames[] = {
    "connect", "call", "createStream", "close", "play", "play2", "deleteStream", "closeStream", "releaseStream",
    "receiveAudio", "receiveVideo", "FCPublish", "publish", "FCUnpublish", "seek", "pause", "pauseRaw",
    "disconnect", "onStatus", "_result", "_error", "_warning", "adminSvr"};

constexpr uint32_t kCommandType = 20;
constexpr uint32_t kAmf3CommandType = 17;

} // namespace

int CommandCodeOf(const char* name)
{
    for (int i = 0; i < static_cast<int>(std::size(kCommandNames)); ++i) {
        if (std::strcmp(name, kCommandNames[i]) == 0)
            return i + 1;
    }
    return kCmdCall;
}

MCommand::MCommand(bool amf3) : MBase(kCommandType, 0, 0, 0), m_amf3(amf3)
{
    InitValues();
}

MCommand::MCommand(uint32_t channel, uint32_t timestamp, uint32_t streamId)
    : MBase(kCommandType, channel, timestamp, streamId), m_amf3(false)
{
    InitValues();
}

// The base copy brings the header fields, which CopyFrom does not touch; CopyFrom then clones the
// values, so that each message deletes its own.
MCommand::MCommand(const MCommand& other) : MBase(other), m_amf3(other.m_amf3)
{
    CopyFrom(other);
}

MCommand::~MCommand()
{
    ClearValues();
}

void MCommand::InitValues()
{
    // The flag lets the defaults be added only once; a fresh message therefore has an empty name,
    // transaction id 0 and a null command object, and the first appended value becomes the
    // argument at index 3.
    if (m_valuesInitialised)
        return;
    m_valuesInitialised = true;
    m_values.push_back(new AMFString);
    m_values.push_back(new AMFNumber(0));
    m_values.push_back(new AMFNull);
}

void MCommand::ClearValues()
{
    for (AMFVar* value : m_values)
        delete value;
    m_values.clear();
}

bool MCommand::Decode(PPacket& packet)
{
    TakeHeader(packet);
    // The defaults from the constructor go first, or the decoded name would land at index 3
    // instead of 0.
    ClearValues();
    m_amf3 = packet.m_header.type == kAmf3CommandType;
    m_type = packet.m_header.type;
    NWBufferReader in(&packet.m_payload);
    in.SetContext(packet.m_context);
    // A type 17 payload has one extra byte before its first value.
    if (m_amf3)
        in.Skip(1);
    bool ok = true;
    while (!in.IsEof()) {
        AMFVar* value = ReadValue(in);
        if (value == nullptr) {
            // The values read before the bad one stay in the list, and the code is still set from
            // them; the caller learns of the failure only by the result.
            ok = false;
            break;
        }
        m_values.push_back(value);
    }
    m_code = CommandCodeOf(Name());
    return ok;
}

bool MCommand::Encode(PPacket& packet)
{
    // Every peer reads type 20; values that are AMF3 carry their own switch marker in it.
    m_type = kCommandType;
    NWBufferWriter out(&packet.m_payload, false);
    out.SetContext(packet.m_context);
    for (AMFVar* value : m_values) {
        // A failed write leaves the payload partly filled and the header not updated, so the
        // packet is not fit to send.
        if (!WriteValue(out, value))
            return false;
    }
    FillHeader(packet);
    return true;
}

void MCommand::Dump()
{
    nw_log_info(__FILE__, __LINE__, "RTMP::MCommand::Dump", "\nCommand message : %s ( %u values ).\n", Name(),
                ValueCount());
}

AMFVar* MCommand::ValueAt(uint32_t index) const
{
    return index < m_values.size() ? m_values[index] : nullptr;
}

const char* MCommand::Name() const
{
    // A missing or non-string first value reads as an empty name, which CommandCodeOf maps to a
    // call. The returned pointer belongs to the value and is good only until that value is changed
    // or replaced.
    AMFVar* value = ValueAt(0);
    if (value == nullptr || value->TypeId() != kAMFString)
        return "";
    return static_cast<AMFString*>(value)->Text().c_str();
}

double MCommand::TransactionId() const
{
    AMFVar* value = ValueAt(1);
    if (value == nullptr || value->TypeId() != kAMFNumber)
        return 0;
    return static_cast<AMFNumber*>(value)->Value();
}

AMFVar* MCommand::FindProperty(uint32_t index, const char* name) const
{
    AMFVar* value = ValueAt(index);
    // The cast covers every table kind and also accepts null, so a missing index, a plain value
    // and an absent property all give null.
    AMFTable* table = dynamic_cast<AMFTable*>(value);
    return table ? table->Find(name) : nullptr;
}

AMFVar* MCommand::ValueOfKind(uint32_t index, uint32_t kind)
{
    // For index 3 in a list of three, one null is added and then exchanged for the wanted kind.
    // The slot is a reference into the vector, taken only after the growth that could move its
    // elements.
    while (m_values.size() <= index)
        m_values.push_back(new AMFNull);
    AMFVar*& slot = m_values[index];
    if (slot->TypeId() != kind) {
        delete slot;
        slot = CreateValue(kind, false);
    }
    return slot;
}

AMFTable& MCommand::ObjectAt(uint32_t index)
{
    AMFVar* value = ValueAt(index);
    // A table of any kind is kept with its properties; only a value that is no table gives way to
    // a new object.
    if (AMFTable* table = dynamic_cast<AMFTable*>(value))
        return *table;
    return *static_cast<AMFTable*>(ValueOfKind(index, kAMFObject));
}

void MCommand::SetName(const char* name)
{
    static_cast<AMFString*>(ValueOfKind(0, kAMFString))->m_text = name;
    // The code is kept in step with the name here, since code that dispatches on m_code does not
    // look at the text.
    m_code = CommandCodeOf(name);
}

void MCommand::SetTransactionId(double id)
{
    static_cast<AMFNumber*>(ValueOfKind(1, kAMFNumber))->SetValue(id);
}

void MCommand::SetCommandBool(const char* name, bool value)
{
    ObjectAt(2).SetBool(name, value);
}

void MCommand::SetCommandNumber(const char* name, double value)
{
    ObjectAt(2).SetNumber(name, value);
}

void MCommand::SetCommandString(const char* name, const char* value)
{
    ObjectAt(2).SetString(name, value);
}

void MCommand::SetArgumentNumber(const char* name, double value)
{
    ObjectAt(3).SetNumber(name, value);
}

void MCommand::SetArgumentString(const char* name, const char* value)
{
    ObjectAt(3).SetString(name, value);
}

void MCommand::SetArgumentValue(const char* name, AMFVar* value)
{
    ObjectAt(3).Set(name, value);
}

void MCommand::SetArgumentToNumber(double value)
{
    static_cast<AMFNumber*>(ValueOfKind(3, kAMFNumber))->SetValue(value);
}

void MCommand::SetArgumentUndefined()
{
    // The call is made for its effect alone: it puts an undefined value at index 3.
    ValueOfKind(3, kAMFUndefined);
}

void MCommand::AppendNumber(double value)
{
    m_values.push_back(new AMFNumber(value));
}

void MCommand::AppendString(const char* value)
{
    m_values.push_back(new AMFString(value));
}

void MCommand::AppendValue(AMFVar* value)
{
    m_values.push_back(value);
}

void MCommand::CopyFrom(const MCommand& other)
{
    // Copying from itself would otherwise clear the very values it is about to clone.
    if (&other == this)
        return;
    ClearValues();
    for (AMFVar* value : other.m_values)
        m_values.push_back(value->Clone());
    m_valuesInitialised = true;
    m_code = other.m_code;
    m_amf3 = other.m_amf3;
    m_handlerId = other.m_handlerId;
}

MCommand* MCommand::Clone() const
{
    return new MCommand(*this);
}

} // namespace RTMP
