#pragma once
// What a connection of any kind (RTMP, HTTP, IRD, outgoing RTMP) shows its manager: its place in
// the manager's lists, when it started and last completed a receive or a send, and whether its
// head (handshake or request head) is still to come. The connection writes these on its own
// task; the manager's checks read them on the manager's task.
#include <atomic>
#include <cstdint>

#include "NWMP/NWNodeList.h"

namespace ServerConn {

class ConnMgrBase;

enum class Limit { kIdle, kAge, kHead };

class Connection : public NW::NWNodeList::Node {
public:
    uint32_t GetLastIoTime() const { return m_lastIoTime.load(std::memory_order_relaxed); }
    // 0 until the connection has started.
    uint32_t GetStartTime() const { return m_startTime.load(std::memory_order_relaxed); }
    bool IsInHead() const { return m_inHead.load(std::memory_order_relaxed); }

    // Posts the close to the connection's own task; called under the manager's lock.
    virtual void PostClose() = 0;
    // A limit has come due; unless the kind says otherwise, the connection closes.
    virtual void OnLimitDue(Limit) { PostClose(); }

protected:
    // The start and last I/O times become now, and the head is still to come.
    void MarkStarted();
    // A receive or a send has completed.
    void MarkIo();
    // The age counts from here (an outgoing connection counts it from its connect).
    void SetStartTime(uint32_t seconds) { m_startTime.store(seconds, std::memory_order_relaxed); }

private:
    friend class ConnMgrBase;

    std::atomic<uint32_t> m_lastIoTime{0};
    std::atomic<uint32_t> m_startTime{0};
    // Cleared under the manager's lock (ConnMgrBase::OnHeadDone).
    std::atomic<bool> m_inHead{false};
};

} // namespace ServerConn
