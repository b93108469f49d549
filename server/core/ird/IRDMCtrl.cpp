/*
 * Reads and writes the fixed field layouts of the control messages. Each Decode checks the byte
 * count of its reads and returns false on a short payload, which may leave some fields already
 * changed. Each Encode writes its fields between BeginEncode and EndEncode, in the order Decode
 * reads them.
 */
#include "IRDMCtrl.h"

#include "NWMP/NWBufferStream.h"

using namespace NW;

namespace IRD {

bool IRDMCtrlValue::Decode(IRDPacket& packet)
{
    NWBufferReader in(&packet.m_payload);
    return in.ReadUInt32(m_value) == 4;
}

bool IRDMCtrlValue::Encode(IRDPacket& packet)
{
    BeginEncode(packet);
    NWBufferWriter(&packet.m_payload, false).WriteUInt32(m_value);
    EndEncode(packet);
    return true;
}

bool IRDMCtrlUserCtrl::Decode(IRDPacket& packet)
{
    NWBufferReader in(&packet.m_payload);
    if (in.ReadUInt16(m_event) != 2 || in.ReadUInt32(m_value) != 4)
        return false;
    // Without event 3 the second value is not read and keeps what it held before.
    return m_event != 3 || in.ReadUInt32(m_value2) == 4;
}

bool IRDMCtrlUserCtrl::Encode(IRDPacket& packet)
{
    BeginEncode(packet);
    NWBufferWriter out(&packet.m_payload, false);
    out.WriteUInt16(m_event);
    out.WriteUInt32(m_value);
    if (m_event == 3)
        out.WriteUInt32(m_value2);
    EndEncode(packet);
    return true;
}

bool IRDMSetIP::Decode(IRDPacket& packet)
{
    NWBufferReader in(&packet.m_payload);
    uint16_t length = 0;
    // The two extra bytes are the port: a 10-byte host needs 12 bytes here. Testing this first
    // means the string is not resized for a host that is not all there.
    if (in.ReadUInt16(length) != 2 || length > kMaxHostLength || in.GetAvailable() < length + 2u)
        return false;
    m_host.resize(length);
    in.Read(m_host.data(), length);
    return in.ReadUInt16(m_port) == 2;
}

bool IRDMSetIP::Encode(IRDPacket& packet)
{
    // Refused before BeginEncode, so the packet keeps its former contents.
    if (m_host.size() > kMaxHostLength)
        return false;
    BeginEncode(packet);
    NWBufferWriter out(&packet.m_payload, false);
    out.WriteUInt16(static_cast<uint16_t>(m_host.size()));
    out.Write(m_host.data(), static_cast<uint32_t>(m_host.size()));
    out.WriteUInt16(m_port);
    EndEncode(packet);
    return true;
}

bool IRDMUpdate::Decode(IRDPacket& packet)
{
    NWBufferReader in(&packet.m_payload);
    for (uint32_t& value : m_values)
        if (in.ReadUInt32(value) != 4)
            return false;
    return true;
}

bool IRDMUpdate::Encode(IRDPacket& packet)
{
    BeginEncode(packet);
    NWBufferWriter out(&packet.m_payload, false);
    for (uint32_t value : m_values)
        out.WriteUInt32(value);
    EndEncode(packet);
    return true;
}

} // namespace IRD
