#pragma once
// A packet kept by a live publisher that subscribers may still be sending after the publisher
// has dropped it: reference-counted, deleted by the last Release.
#include <atomic>
#include <cstdint>

#include "PPacket.h"

namespace RTMP {

class SharedPacket {
public:
    SharedPacket() = default;
    SharedPacket(const SharedPacket&) = delete;
    SharedPacket& operator=(const SharedPacket&) = delete;

    void AddRef() const { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void Release() const
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    PPacket packet;

protected:
    // Only Release deletes.
    virtual ~SharedPacket() = default;

private:
    mutable std::atomic<uint32_t> m_refs{1};
};

} // namespace RTMP
