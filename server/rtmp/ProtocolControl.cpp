/*
 * Answers the control messages of an RTMP connection and keeps its acknowledgement count. Chunks
 * enter through OnChunk, and each message they complete is dispatched by its type: what concerns
 * framing goes to the parser or the assembler, the rest to the owner. CountReceived runs apart
 * from that path and depends on it only through the window that SetWindowAckSize stores.
 */
#include "ProtocolControl.h"

#include "NWMP/NWLogFunctions.h"

#include "ClientLogRate.h"
#include "MCtrl.h"

namespace RTMP {

ProtocolControl::ProtocolControl(Owner& owner, AMFUtils::AMFContext& amf, PacketParser& parser,
                                 uint32_t windowAckSize, uint32_t ackDivisor, const char* where)
    : m_owner(owner), m_amf(amf), m_parser(parser), m_ackDivisor(ackDivisor), m_where(where)
{
    // A window of 0 leaves acknowledgements off until the peer sends a window size.
    if (windowAckSize != 0) SetWindowAckSize(windowAckSize);
}

void ProtocolControl::OnChunk(const PHeader& header, const uint8_t* bytes, uint32_t length)
{
    // The packet is emptied right after Dispatch, so an owner that needs the message later has to
    // copy it within OnMessage.
    if (PPacket* packet = m_assembler.Add(header, bytes, length)) {
        ++m_messagesReceived;
        Dispatch(*packet);
        // A connection that waits for its peer holds no block for the next message.
        packet->Release();
    }
}

bool ProtocolControl::SetIncomingChunkSize(uint32_t size)
{
    if (m_parser.ApplyPeerChunkSize(size) != PacketParser::kOk) {
        m_owner.OnFramingLost();
        return false;
    }
    return size > 0;
}

// With a window of 1000 and a divisor of 2, one acknowledgement falls due per 500 bytes. If 700
// arrive at once, one is sent and the remaining 200 count towards the next. A step of 0 sends
// none, although the bytes are still counted.
void ProtocolControl::CountReceived(uint32_t bytes)
{
    if (!m_acksEnabled) return;
    m_bytesReceived += bytes;
    m_sinceAck += bytes;
    uint32_t step = m_windowAckSize / m_ackDivisor;
    if (step == 0 || m_sinceAck < step) return;
    m_sinceAck -= step;
    // The wire field has 32 bits, so the reported total wraps while m_bytesReceived goes on.
    MCtrlAckWndSize ack(static_cast<uint32_t>(m_bytesReceived));
    m_owner.SendControl(ack);
}

void ProtocolControl::SetWindowAckSize(uint32_t size)
{
    m_windowAckSize = size;
    m_acksEnabled = true;
}

void ProtocolControl::Dispatch(PPacket& packet)
{
    switch (packet.m_header.type) {
    case 1: {
        MCtrlChunkSize message;
        if (DecodeMessage(&m_amf, message, packet)) SetIncomingChunkSize(message.m_nChunkSize);
        break;
    }
    case 2: {
        MCtrlChunkAbort message;
        if (DecodeMessage(&m_amf, message, packet)) {
            // Partial messages can lie in this assembler or with the owner's streams, so both are
            // told.
            m_assembler.Abort(message.m_nChunkStreamId);
            m_owner.AbortStreamChunks(message.m_nChunkStreamId);
        }
        break;
    }
    // The acknowledged byte count is not decoded; the arrival alone lets sending go on.
    case 3: m_owner.ContinueSending(); break;
    case 4: OnUserControl(packet); break;
    case 5: {
        MCtrlSetWndSize message;
        if (DecodeMessage(&m_amf, message, packet)) SetWindowAckSize(message.m_nWindowSize);
        break;
    }
    case 6: {
        MCtrlSetBandWidth message;
        if (DecodeMessage(&m_amf, message, packet)) m_peerBandwidth = message.m_nWindowSize;
        break;
    }
    case 7: break; // inter-server control
    default: m_owner.OnMessage(packet); break;
    }
}

void ProtocolControl::OnUserControl(PPacket& packet)
{
    MCtrlUserCtrl message;
    if (!DecodeMessage(&m_amf, message, packet)) return;
    uint16_t type = message.m_eventType;
    if (type <= MCtrlUserCtrl::kStreamIsRecorded) {
        m_owner.OnStreamEvent(type, message.m_eventData);
    } else if (type == MCtrlUserCtrl::kPingRequest) {
        // These types are accepted without any action; only others reach the log.
        m_owner.OnPingRequest(message.m_eventData);
    } else if (type != MCtrlUserCtrl::kPingResponse && type != 26 && type != 27) {
        // Peers cause the line: it keeps to a bounded rate.
        static ClientLogRate rate("RTMP::ProtocolControl::OnUserControl");
        if (rate.Admit()) NW::nw_log_warning(__FILE__, __LINE__, m_where, "Unrecognized user control type, ignored!");
    }
}

} // namespace RTMP
