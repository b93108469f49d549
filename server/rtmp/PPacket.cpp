/*
 * Copies and empties packets; a copy starts with a fresh list node, so it inherits no links from
 * its source.
 */
#include "PPacket.h"

namespace RTMP {

PPacket::PPacket(const PPacket& other) : NW::NWNodeList::Node()
{
    Assign(other);
}

void PPacket::Assign(const PPacket& other)
{
    if (&other == this)
        return;
    m_header = other.m_header;
    m_payload.CopyFrom(const_cast<NW::NWBuffer&>(other.m_payload));
    m_context = other.m_context;
}

void PPacket::Reset()
{
    // m_context survives both this and Release.
    m_header = PHeader{};
    m_payload.Reset(1);
}

void PPacket::Release()
{
    m_header = PHeader{};
    m_payload.Reset(0);
}

} // namespace RTMP
