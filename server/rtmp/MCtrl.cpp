/*
 * Reads, writes and logs the protocol control messages. Those that carry a single 32-bit number
 * share MCtrlValue, which reaches the number through Field(), while user control and set bandwidth
 * have layouts of their own. Each decoder takes the header first and reports a short payload as
 * false; each encoder fills the header last, because the length comes from the written payload.
 */
#include "MCtrl.h"

#include "NWMP/NWBufferStream.h"
#include "NWMP/NWLogFunctions.h"
#include "PPacket.h"

using namespace NW;

namespace RTMP {

namespace {

// Indexed by event type; the empty entry at 5 keeps the two ping names at 6 and 7.
const char* const kEventNames[] = {"CTRL_STREAM_BEGIN",      "CTRL_STREAM_EOF",         "CTRL_STREAM_DRY",
                                   "CTRL_SET_BUFFER_LENGTH", "CTRL_STREAM_IS_RECORDED", "",
                                   "CTRL_PING_REQUEST",      "CTRL_PING_RESPONSE"};

} // namespace

bool MCtrlValue::Decode(PPacket& packet)
{
    TakeHeader(packet);
    NWBufferReader in(&packet.m_payload);
    // The read returns the number of bytes it got, so anything under 4 is a payload cut short.
    // Bytes after the number are not looked at.
    return in.ReadUInt32(Field()) == 4;
}

bool MCtrlValue::Encode(PPacket& packet)
{
    NWBufferWriter out(&packet.m_payload, false);
    if (out.WriteUInt32(Field()) != 4)
        return false;
    FillHeader(packet);
    return true;
}

void MCtrlChunkSize::Dump()
{
    nw_log_info(__FILE__, __LINE__, "RTMP::MCtrlChunkSize::Dump",
                "\nProtocol control message : set chunk size ( m_nChunkSize = %d ).\n", m_nChunkSize);
}

void MCtrlChunkAbort::Dump()
{
    nw_log_info(__FILE__, __LINE__, "RTMP::MCtrlChunkAbort::Dump",
                "\nProtocol control message : chunk abort ( m_nChunkStreamId = %d ).\n", m_nChunkStreamId);
}

void MCtrlAckWndSize::Dump()
{
    nw_log_info(__FILE__, __LINE__, "RTMP::MCtrlAckWndSize::Dump",
                "\nProtocol control message : acknowledge window size ( m_nSequenceNumber = %d ).\n",
                m_nSequenceNumber);
}

void MCtrlSetWndSize::Dump()
{
    nw_log_info(__FILE__, __LINE__, "RTMP::MCtrlSetWndSize::Dump",
                "\nProtocol control message : set window size ( m_nWindowSize = %d ).\n", m_nWindowSize);
}

bool MCtrlUserCtrl::Decode(PPacket& packet)
{
    TakeHeader(packet);
    NWBufferReader in(&packet.m_payload);
    // The event type must be read before the data, as they lie in that order; the second read is
    // skipped when the first falls short.
    if (in.ReadUInt16(m_eventType) != 2 || in.ReadUInt32(m_eventData) != 4)
        return false;
    // Only a set-buffer-length event has a third field: its payload is 2 + 4 + 4 = 10 bytes, and
    // that of other events is 6. For those m_bufferLength keeps its old value.
    return m_eventType != kSetBufferLength || in.ReadUInt32(m_bufferLength) == 4;
}

bool MCtrlUserCtrl::Encode(PPacket& packet)
{
    NWBufferWriter out(&packet.m_payload, false);
    if (out.WriteUInt16(m_eventType) != 2 || out.WriteUInt32(m_eventData) != 4)
        return false;
    // Written under the same condition as it is read, so that both directions agree on the length.
    if (m_eventType == kSetBufferLength && out.WriteUInt32(m_bufferLength) != 4)
        return false;
    FillHeader(packet);
    return true;
}

void MCtrlUserCtrl::Dump()
{
    // The type comes from the peer and may be any 16-bit number, so one beyond the eight names is
    // logged with an empty name.
    const char* name = m_eventType < 8 ? kEventNames[m_eventType] : "";
    if (m_eventType == kSetBufferLength)
        nw_log_info(__FILE__, __LINE__, "RTMP::MCtrlUserCtrl::Dump",
                    "\nUser control message : \n\t%s\n\tEvent data : %u\n\tbuffer length : %u\n", name, m_eventData,
                    m_bufferLength);
    else
        nw_log_info(__FILE__, __LINE__, "RTMP::MCtrlUserCtrl::Dump", "\nUser control message : \n\t%s\n\tEvent data : %u\n",
                    name, m_eventData);
}

bool MCtrlSetBandWidth::Decode(PPacket& packet)
{
    TakeHeader(packet);
    NWBufferReader in(&packet.m_payload);
    // Four bytes of window size and one of limit type make 5 in all. The limit type is not checked
    // here, so values above 2 are stored as they come.
    return in.ReadUInt32(m_nWindowSize) == 4 && in.ReadByte(m_limitType) == 1;
}

bool MCtrlSetBandWidth::Encode(PPacket& packet)
{
    NWBufferWriter out(&packet.m_payload, false);
    if (out.WriteUInt32(m_nWindowSize) != 4 || out.WriteByte(m_limitType) != 1)
        return false;
    FillHeader(packet);
    return true;
}

void MCtrlSetBandWidth::Dump()
{
    static const char* const kTypes[] = {"Band width type : hard.\n\t", "Band width type : soft.\n\t",
                                         "Band width type : dynamic.\n\t"};
    // Limit types 0, 1 and 2 pick hard, soft and dynamic; the bound keeps a larger decoded value
    // from reading past the table.
    nw_log_info(__FILE__, __LINE__, "RTMP::MCtrlSetBandWidth::Dump",
                "\nProtocol control message : set bandwidth ( m_nWindowSize = %u ).\n\t%s", m_nWindowSize,
                m_limitType < 3 ? kTypes[m_limitType] : "");
}

void MCtrlInterServer::Dump()
{
    nw_log_info(__FILE__, __LINE__, "RTMP::MCtrlInterServer::Dump", "\nProtocol control message : inter server.\n");
}

} // namespace RTMP
