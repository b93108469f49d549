/*
 * Drives one client stream over an outgoing connection: it sends "createStream" and "play", then
 * turns incoming chunks into whole messages. Audio, video and data go to the responder, while
 * commands go back to the connection for routing. CreateStream comes first, SetStreamId records
 * the id, and Play then addresses its command to that id. m_lock guards the connection pointer and
 * the mode, and Detach clears the pointer, after which the sending methods do nothing.
 */
#include "NetStreamOut.h"

#include "AMFVar.h"
#include "IRPCResponder.h"
#include "MCommand.h"
#include "NetConnOut.h"

using namespace NW;

namespace RTMP {

NetStreamOut::NetStreamOut(NetConnOut* connection, IRPCResponder* responder)
    : m_connection(connection), m_responder(responder)
{
}

NetStreamOut::~NetStreamOut()
{
    NWMutexLock lock(m_lock);
    // Neither the connection nor the responder is owned; the stream only takes itself off the
    // connection's register, unless it was detached before.
    if (m_connection != nullptr) m_connection->UnregisterStream(this);
}

void NetStreamOut::CreateStream()
{
    NWMutexLock lock(m_lock);
    if (m_connection == nullptr) return;
    // Sent on message stream 0, because this stream has no id of its own yet.
    MCommand command(NetConnOut::kCommandChannel, 0, 0);
    command.SetName("createStream");
    command.SetTransactionId(1);
    command.ValueOfKind(2, AMFUtils::kAMFNull);
    m_connection->SendCommand(command, m_responder);
}

void NetStreamOut::SetStreamId(uint32_t id)
{
    NWMutexLock lock(m_lock);
    // The id is stored before registering, so the connection can already read it through
    // GetStreamId, which takes no lock.
    m_streamId = id;
    if (m_connection != nullptr) m_connection->RegisterStream(this);
}

void NetStreamOut::Play(const std::string& name, double start, double duration)
{
    NWMutexLock lock(m_lock);
    if (m_connection == nullptr) return;
    // Set before the command goes out, so that media arriving right after it passes the mode check
    // in OnChunk. A start of -2 means live, 0 or 5000 a range.
    m_mode = start < 0 ? kPlayingLive : kPlayingRange;
    MCommand command;
    command.SetName("play");
    command.SetTransactionId(0);
    command.ValueOfKind(2, AMFUtils::kAMFNull);
    command.AppendString(name.c_str());
    command.AppendNumber(start);
    command.AppendNumber(duration);
    m_connection->SendStreamCommand(command, m_streamId, m_responder);
}

void NetStreamOut::Detach()
{
    NWMutexLock lock(m_lock);
    m_connection = nullptr;
}

uint32_t NetStreamOut::GetMode()
{
    NWMutexLock lock(m_lock);
    return m_mode;
}

void NetStreamOut::OnChunk(const PHeader& header, const uint8_t* bytes, uint32_t length)
{
    // Add gives null until a chunk completes its message.
    PPacket* packet = m_assembler.Add(header, bytes, length);
    if (packet == nullptr) return;
    switch (packet->m_header.type) {
    case 8:
    case 9:
    case 18:
        if (GetMode() != kNotPlaying && m_responder != nullptr) m_responder->OnMedia(*packet);
        break;
    case 20: {
        MCommand command(false);
        NetConnOut* connection = nullptr;
        {
            // The lock covers only the copying of the pointer. RouteCommand runs without it, so a
            // handler can call Play or SetStreamId, which take the same lock.
            NWMutexLock lock(m_lock);
            connection = m_connection;
        }
        if (connection != nullptr && DecodeMessage(nullptr, command, *packet)) connection->RouteCommand(command);
        break;
    }
    default: break;
    }
    // The assembler's packet is emptied for reuse, so a responder can rely on its contents only
    // during OnMedia.
    packet->Reset();
}

void NetStreamOut::OnStreamEvent(uint32_t event)
{
    if (m_responder != nullptr) m_responder->OnStreamEvent(event);
}

} // namespace RTMP
