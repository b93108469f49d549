#include "Connection.h"

#include "NWMP/NWTime.h"

using namespace NW;

namespace ServerConn {

namespace {

uint32_t Now() { return static_cast<uint32_t>(nw_time()); }

} // namespace

void Connection::MarkStarted()
{
    uint32_t now = Now();
    m_lastIoTime.store(now, std::memory_order_relaxed);
    m_startTime.store(now, std::memory_order_relaxed);
    m_inHead.store(true, std::memory_order_relaxed);
}

void Connection::MarkIo() { m_lastIoTime.store(Now(), std::memory_order_relaxed); }

} // namespace ServerConn
