#pragma once
// A live publisher's recent audio and video packets, numbered in arrival order, for its
// subscribers to read at their own pace. The codec configuration packets are kept aside.
// Packet timestamps are absolute (the chunk parser resolves them); the queue's running times
// extend them to 64 bits across the 32-bit wrap.
#include <cstdint>

#include "NWMP/NWFixedAlloc.h"
#include "NWMP/TPoolMap.h"
#include "PPacket.h"
#include "SharedPacket.h"

namespace RTMP {

class PAVQueue {
public:
    static constexpr uint32_t kNoSequence = 0xFFFFFFFF;
    enum GetStatus : int { kFound = 0, kTooOld = 1, kNotYet = 2 };

    struct QueuedPacket : public SharedPacket, public NW::NWPooled<QueuedPacket, 256> {
        bool key = false;
        uint32_t sequence = 0;
        uint64_t time = 0;
    };

    PAVQueue() = default;
    ~PAVQueue();
    PAVQueue(const PAVQueue&) = delete;
    PAVQueue& operator=(const PAVQueue&) = delete;

    // The sequence number given to the packet; kNoSequence for a configuration packet set aside
    // or a packet that is neither audio nor video.
    uint32_t PushBack(const PPacket& packet, bool& key);
    // Null with kTooOld (dropped or never stored) or kNotYet.
    const QueuedPacket* Get(uint32_t sequence, int& status) const;
    uint64_t Duration() const;
    uint32_t DropGroup();
    void TrimToDuration(uint64_t milliseconds);
    // Drops the oldest packets, key or not, while the kept history is longer than the time or
    // holds more than the bytes: a stream without key frames is bounded too.
    void TrimToLimits(uint64_t milliseconds, uint64_t bytes);
    // Memory held by the kept packets (their buffers' capacity).
    uint64_t KeptBytes() const { return m_bytes; }
    uint64_t StreamTime() const { return m_time; }
    void Clear();
    const PPacket* VideoConfig() const { return m_videoConfig; }
    const PPacket* AudioConfig() const { return m_audioConfig; }
    bool HasVideo() const { return m_hasVideo; }
    uint32_t Oldest() const { return m_oldest; }
    uint32_t Next() const { return m_next; }

private:
    // The 64-bit running time of an absolute 32-bit timestamp, after the last one.
    static uint64_t Extend(uint64_t last, uint32_t timestamp);
    QueuedPacket* At(uint32_t sequence) const;
    void RemoveAt(uint32_t sequence);

    uint64_t m_time = 0;
    uint64_t m_audioTime = 0;
    uint64_t m_videoTime = 0;
    uint32_t m_oldest = 0;
    uint32_t m_next = 0;
    uint64_t m_bytes = 0;
    mutable NW::TPoolMap<QueuedPacket*> m_packets;
    PPacket* m_videoConfig = nullptr;
    bool m_firstVideoSeen = false;
    PPacket* m_audioConfig = nullptr;
    bool m_firstAudioSeen = false;
    bool m_hasVideo = false;
};

} // namespace RTMP
