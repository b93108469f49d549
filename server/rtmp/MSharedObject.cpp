/*
 * Converts shared-object messages between packets and objects. On the wire a message is a name, a
 * version, flags and a reserved field, followed by events that each have a type byte, a 32-bit
 * body length and a body. Decode makes one MSOEvent after another until the payload ends, and
 * Encode has each event write itself. The message owns its events and each event owns its AMF
 * values, so Clear on either frees what lies below. The packet's context is handed on to every
 * stream made on the way, including the temporary ones for event bodies.
 */
#include "MSharedObject.h"

#include "AMFString.h"
#include "AMFTable.h"
#include "NWMP/NWBufferStream.h"
#include "NWMP/NWInputStream.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWMemInputStream.h"
#include "NWMP/NWOutputStream.h"
#include "PPacket.h"

using namespace NW;
using namespace AMFUtils;

namespace RTMP {

namespace {

constexpr uint32_t kSharedObjectType = 19;
constexpr uint32_t kAmf3SharedObjectType = 16;
constexpr uint32_t kPersistentFlag = 2;

bool WriteEventName(NWOutputStream& out, const std::string& name)
{
    return WriteName(out, name.data(), static_cast<uint32_t>(name.size()), false);
}

} // namespace

MSOEvent::~MSOEvent()
{
    Clear();
}

// Keeps m_type, so an emptied event can be filled again. The pointer is nulled because a later
// SetValue or the destructor deletes it again.
void MSOEvent::Clear()
{
    delete m_value;
    m_value = nullptr;
    for (AMFVar* value : m_values)
        delete value;
    m_values.clear();
    m_name.clear();
    m_hasName = false;
}

// A null name and an empty one differ: null makes Write leave the name out or split a change event
// into its entries, while "" is written as a name of length 0.
void MSOEvent::SetName(const char* name)
{
    m_hasName = name != nullptr;
    m_name = name ? name : "";
}

void MSOEvent::SetValue(AMFVar* value)
{
    delete m_value;
    m_value = value;
}

// The value is deleted even when the event refuses it, so the caller must not touch it after
// either result.
bool MSOEvent::AddValue(AMFVar* value)
{
    if (m_type != kSendMessage) {
        delete value;
        return false;
    }
    m_values.push_back(value);
    return true;
}

bool MSOEvent::SetProperty(const char* name, AMFVar* value)
{
    if (m_type != kRequestChange && m_type != kChange) {
        delete value;
        return false;
    }
    // The cast relies on m_values holding only AMFTableEntry objects for the two change types.
    // Changing the public m_type of an event that already has values would break that.
    for (AMFVar* entry : m_values) {
        AMFTableEntry* named = static_cast<AMFTableEntry*>(entry);
        if (named->m_name == name) {
            delete named->m_value;
            named->m_value = value;
            return true;
        }
    }
    m_values.push_back(new AMFTableEntry(name, value));
    return true;
}

// Copies deeply: each value is cloned, so the copy and the original can be freed independently.
MSOEvent* MSOEvent::Clone() const
{
    MSOEvent* copy = new MSOEvent(m_type);
    copy->m_name = m_name;
    copy->m_hasName = m_hasName;
    copy->m_value = m_value ? m_value->Clone() : nullptr;
    for (AMFVar* value : m_values)
        copy->m_values.push_back(value->Clone());
    return copy;
}

bool MSOEvent::Read(NWInputStream& in)
{
    Clear();
    if (in.ReadByte(m_type) != 1)
        return false;
    uint32_t length = 0;
    // The length is checked against the bytes at hand before anything is allocated, so a length of
    // 0xFFFFFFFF in a short packet fails here instead of asking for 4 GB.
    if (in.ReadUInt32(length) != 4 || in.GetAvailable() < length)
        return false;
    // The event reads from its own body only, so a body that its type does not fill (or overfills)
    // cannot shift the events after it.
    std::string bytes(length, '\0');
    if (length > 0 && in.Read(bytes.data(), length) != length)
        return false;
    NWMemInputStream body(bytes.data(), length);
    // Values inside the body must be read with the same context as the stream around it.
    body.SetContext(in.GetContext());
    return ReadBody(body, length);
}

bool MSOEvent::ReadBody(NWInputStream& body, uint32_t length)
{
    switch (m_type) {
    case kChange:
        while (!body.IsEof()) {
            AMFTableEntry* entry = new AMFTableEntry(std::string(), nullptr);
            // Stored before it is read, so that an entry that fails halfway is already owned by
            // the event and is freed by Clear.
            m_values.push_back(entry);
            if (!entry->Read(body))
                return false;
        }
        return true;
    case kSendMessage:
        m_value = ReadValue(body);
        if (m_value == nullptr)
            return false;
        while (!body.IsEof()) {
            AMFVar* value = ReadValue(body);
            if (value == nullptr)
                return false;
            m_values.push_back(value);
        }
        return true;
    case kSuccess:
    case kRemove:
    case kRequestRemove:
        m_hasName = ReadName(body, m_name);
        return m_hasName;
    case kStatus:
        m_hasName = ReadName(body, m_name);
        return m_hasName && (m_value = ReadValue(body)) != nullptr;
    // Covers kUse, kRelease, kRequestChange, kClear, kUseSuccess and unknown types. An empty body
    // is valid for them; otherwise it must start with a name and one value, which is how a request
    // to change one property arrives.
    default:
        if (length == 0)
            return true;
        m_hasName = ReadName(body, m_name);
        return m_hasName && (m_value = ReadValue(body)) != nullptr;
    }
}

bool MSOEvent::WriteBody(NWOutputStream& body)
{
    switch (m_type) {
    case kUse:
    case kClear:
    case kUseSuccess:
        return true;
    case kSuccess:
    case kRemove:
    case kRequestRemove:
        return WriteEventName(body, m_name);
    case kSendMessage: {
        // The first item is m_value if set, else m_name. ReadBody takes that item with ReadValue,
        // so in a decoded event it is found in Value(), and Name() stays null.
        bool ok = m_value ? WriteValue(body, m_value) : WriteName(body, m_name.data(),
                                                                 static_cast<uint32_t>(m_name.size()), true);
        for (AMFVar* value : m_values)
            ok = ok && WriteValue(body, value);
        return ok;
    }
    case kStatus:
        return WriteEventName(body, m_name) && WriteValue(body, m_value);
    default: {
        bool ok = !m_hasName || WriteEventName(body, m_name);
        return ok && WriteValue(body, m_value);
    }
    }
}

// The length goes out before the body, so the body is first written to a buffer of its own. If
// that fails, nothing has reached the output yet.
bool MSOEvent::WriteOne(NWOutputStream& out)
{
    NWBuffer body;
    NWBufferWriter bodyOut(&body, false);
    bodyOut.SetContext(out.GetContext());
    if (!WriteBody(bodyOut))
        return false;
    uint32_t length = body.GetReadable();
    if (out.WriteByte(m_type) != 1 || out.WriteUInt32(length) != 4)
        return false;
    return body.WriteTo(out) == length;
}

// An unnamed change event with entries becomes one wire event per entry: three properties set
// through SetProperty give three events of the same type, each with one name and one value. Other
// events are written as a single one.
bool MSOEvent::Write(NWOutputStream& out)
{
    bool entries = (m_type == kRequestChange || m_type == kChange) && !m_hasName && !m_values.empty();
    if (!entries)
        return WriteOne(out);
    for (AMFVar* value : m_values) {
        AMFTableEntry* entry = static_cast<AMFTableEntry*>(value);
        MSOEvent single(m_type);
        single.SetName(entry->m_name.c_str());
        single.m_value = entry->m_value;
        bool ok = single.WriteOne(out);
        // The value was only borrowed from the entry. It must be detached before any exit from
        // this pass, or the destructor of single would delete it while the entry still points to
        // it.
        single.m_value = nullptr;
        if (!ok)
            return false;
    }
    return true;
}

MSharedObject::MSharedObject(bool amf3)
    : MBase(amf3 ? kAmf3SharedObjectType : kSharedObjectType, 0, 0, 0), m_amf3(amf3)
{
}

MSharedObject::~MSharedObject()
{
    Clear();
}

void MSharedObject::Clear()
{
    for (MSOEvent* event : m_events)
        delete event;
    m_events.clear();
}

void MSharedObject::CopyFrom(const MSharedObject& other)
{
    // Without this check, copying a message onto itself would delete its events before they could
    // be cloned.
    if (&other == this)
        return;
    Clear();
    m_channel = other.m_channel;
    m_timestamp = other.m_timestamp;
    m_streamId = other.m_streamId;
    m_type = other.m_type;
    m_name = other.m_name;
    m_version = other.m_version;
    m_persistent = other.m_persistent;
    m_amf3 = other.m_amf3;
    m_handlerId = other.m_handlerId;
    for (MSOEvent* event : other.m_events)
        m_events.push_back(event->Clone());
}

MSharedObject* MSharedObject::Clone() const
{
    MSharedObject* copy = new MSharedObject(m_amf3);
    copy->CopyFrom(*this);
    return copy;
}

// Replaces whatever the message held. On failure the fields and events read up to that point stay
// in it, so the result must be checked before use.
bool MSharedObject::Decode(PPacket& packet)
{
    TakeHeader(packet);
    Clear();
    m_amf3 = packet.m_header.type == kAmf3SharedObjectType;
    m_type = packet.m_header.type;
    NWBufferReader in(&packet.m_payload);
    in.SetContext(packet.m_context);
    // Type 16 has one extra byte ahead of the name; its value is not looked at.
    if (m_amf3)
        in.Skip(1);
    uint16_t nameLength = 0;
    uint32_t flags = 0, reserved = 0;
    if (in.ReadUInt16(nameLength) != 2 || !ReadText(in, nameLength, m_name) || in.ReadUInt32(m_version) != 4 ||
        in.ReadUInt32(flags) != 4 || in.ReadUInt32(reserved) != 4)
        return false;
    // Cut only after the whole name has been read, so the version is still read from the right
    // place. A name of 300 bytes is kept as its first 259.
    if (m_name.size() >= kNameCapacity)
        m_name.resize(kNameCapacity - 1);
    m_persistent = flags == kPersistentFlag;
    while (!in.IsEof()) {
        MSOEvent* event = new MSOEvent;
        if (!event->Read(in)) {
            delete event;
            return false;
        }
        m_events.push_back(event);
    }
    return true;
}

bool MSharedObject::Encode(PPacket& packet)
{
    // Derived afresh from m_amf3, which is public and may have changed since the constructor or
    // Decode set the type.
    m_type = m_amf3 ? kAmf3SharedObjectType : kSharedObjectType;
    NWBufferWriter out(&packet.m_payload, false);
    out.SetContext(packet.m_context);
    uint16_t nameLength = static_cast<uint16_t>(m_name.size());
    // Peers that send type 16 begin it with a format byte and read one there.
    if ((m_amf3 && out.WriteByte(0) != 1) || out.WriteUInt16(nameLength) != 2 ||
        out.Write(m_name.data(), nameLength) != nameLength || out.WriteUInt32(m_version) != 4 ||
        out.WriteUInt32(m_persistent ? kPersistentFlag : 0) != 4 || out.WriteUInt32(0) != 4)
        return false;
    for (MSOEvent* event : m_events) {
        if (!event->Write(out))
            return false;
    }
    // Reached only when all events were written. An earlier failure leaves the header unfilled and
    // the payload possibly half written.
    FillHeader(packet);
    return true;
}

void MSharedObject::Dump()
{
    nw_log_info(__FILE__, __LINE__, "RTMP::MSharedObject::Dump", "%s", "\nShared Object : \n\t");
}

} // namespace RTMP
