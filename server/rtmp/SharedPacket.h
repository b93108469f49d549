#pragma once
// A packet kept by a live publisher that subscribers may still be sending after the publisher
// has dropped it: reference-counted, deleted by the last Release. It keeps its payload cut into
// chunks for the few chunk sizes and channels its subscribers use.
#include <atomic>
#include <cstdint>

#include "ChunkedPayload.h"
#include "PPacket.h"

namespace RTMP {

class SharedPacket {
public:
    static constexpr int kMaxForms = 4;

    SharedPacket() = default;
    SharedPacket(const SharedPacket&) = delete;
    SharedPacket& operator=(const SharedPacket&) = delete;

    void AddRef() const { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void Release() const
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    // The payload cut for the chunk size and channel: made by the first connection that asks,
    // on any thread, and shared by the others. Null when as many other forms exist already.
    // The payload must not change once the packet is shared.
    const ChunkedPayload* Chunks(uint32_t chunkSize, uint32_t channel) const;

    PPacket packet;

protected:
    // Only Release deletes.
    virtual ~SharedPacket();

private:
    mutable std::atomic<uint32_t> m_refs{1};
    mutable std::atomic<ChunkedPayload*> m_forms[kMaxForms] = {};
};

} // namespace RTMP
