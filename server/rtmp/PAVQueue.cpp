/*
 * Keeps a publisher's recent audio and video under increasing sequence numbers, so that readers
 * can ask for packets by number. PushBack copies each packet, sets the first AAC or AVC
 * configuration aside, marks keys and extends the timestamp to a 64-bit running time. Live numbers
 * lie from m_oldest up to, but not including, m_next, and may contain gaps. The trimming methods
 * advance m_oldest, after which Get answers kTooOld for what was dropped.
 */
#include "PAVQueue.h"

#include "FLVTagHeader.h"
#include "NWMP/NWLogFunctions.h"

namespace RTMP {

namespace {

constexpr uint32_t kAudioType = 8;
constexpr uint32_t kVideoType = 9;
constexpr uint32_t kAacFormat = 10;
constexpr uint32_t kAvcCodec = 7;

// The first two payload bytes; false when the payload is shorter.
bool FirstTwo(const PPacket& packet, uint8_t (&bytes)[2])
{
    return const_cast<NW::NWBuffer&>(packet.m_payload).Peek(bytes, 2) == 2;
}

// Counts the buffer's capacity, not its filled length, so the byte limit reflects memory really
// held.
uint64_t Footprint(const PAVQueue::QueuedPacket& queued)
{
    return sizeof queued + queued.packet.m_payload.GetCapacity();
}

} // namespace

PAVQueue::~PAVQueue()
{
    Clear();
}

uint64_t PAVQueue::Extend(uint64_t last, uint32_t timestamp)
{
    // Puts the timestamp in the same 32-bit period as the last time, then moves it one period if
    // that lands more than half a period away. After 0xFFFFFFF0, timestamp 0x10 becomes
    // 0x100000010; a late 0xFFFFFFF0 after that goes back to 0xFFFFFFF0. Nothing moves below zero.
    uint64_t candidate = (last & ~uint64_t(0xFFFFFFFF)) | timestamp;
    if (candidate + 0x80000000ull < last)
        candidate += 0x100000000ull;
    else if (candidate > last + 0x80000000ull && candidate >= 0x100000000ull)
        candidate -= 0x100000000ull;
    return candidate;
}

uint32_t PAVQueue::PushBack(const PPacket& packet, bool& key)
{
    key = false;
    uint32_t type = packet.m_header.type;
    if (type != kAudioType && type != kVideoType) {
        NW::nw_log_error(__FILE__, __LINE__, "RTMP::PAVQueue::PushBack",
                         "Try to add NONE-VIDEO packet into video packet queue!");
        // The refused packet still uses up a number and leaves a gap, which Get reports as
        // kTooOld.
        ++m_next;
        return kNoSequence;
    }
    uint8_t head[2] = {};
    bool flags = FirstTwo(packet, head);
    QueuedPacket* queued = new QueuedPacket;
    queued->packet.Assign(packet);
    PHeader& header = queued->packet.m_header;
    if (type == kAudioType) {
        FLVUtils::FlvAudioFlags audio;
        if (flags)
            FLVUtils::FlvAudioTagFlags(head[0], audio);
        bool first = !m_firstAudioSeen;
        m_firstAudioSeen = true;
        // Only the first audio packet can be set aside: it must be AAC with a second byte of 0,
        // which marks the decoder configuration. It takes no sequence number and leaves the
        // running time alone.
        if (first && flags && audio.soundFormat == kAacFormat && head[1] == 0) {
            header.flags |= PHeader::kAudioConfig;
            header.channel = 0;
            delete m_audioConfig;
            m_audioConfig = new PPacket(queued->packet);
            queued->Release();
            return kNoSequence;
        }
        header.flags |= PHeader::kQueuedAudio;
        key = true;
    } else {
        m_hasVideo = true;
        FLVUtils::FlvVideoFlags video;
        if (flags)
            video = FLVUtils::FlvVideoTagFlags(head[0]);
        bool first = !m_firstVideoSeen;
        m_firstVideoSeen = true;
        // Same rule as for audio: the first video packet, if AVC with a zero packet type, is the
        // decoder configuration.
        if (first && flags && video.codecId == kAvcCodec && head[1] == 0) {
            header.flags |= PHeader::kVideoKeyFrame | PHeader::kVideoConfig;
            header.channel = 0;
            delete m_videoConfig;
            m_videoConfig = new PPacket(queued->packet);
            queued->Release();
            return kNoSequence;
        }
        if (video.keyFrame) {
            header.flags |= PHeader::kVideoKeyFrame;
            key = true;
        }
    }
    m_time = Extend(m_time, packet.m_header.timestamp);
    (type == kAudioType ? m_audioTime : m_videoTime) = m_time;
    queued->key = key;
    queued->sequence = m_next;
    queued->time = m_time;
    m_packets.Set(m_next, queued);
    m_bytes += Footprint(*queued);
    return m_next++;
}

PAVQueue::QueuedPacket* PAVQueue::At(uint32_t sequence) const
{
    int index = m_packets.Find(sequence);
    return index >= 0 ? m_packets.Lookup(sequence) : nullptr;
}

void PAVQueue::RemoveAt(uint32_t sequence)
{
    // The footprint is subtracted before Release, which may free the packet.
    if (QueuedPacket* queued = At(sequence)) {
        m_packets.Remove(sequence);
        m_bytes -= Footprint(*queued);
        queued->Release();
    }
}

const PAVQueue::QueuedPacket* PAVQueue::Get(uint32_t sequence, int& status) const
{
    // With m_oldest 4 and m_next 10, number 10 is kNotYet, while 3 and a gap at 6 are both
    // kTooOld.
    if (sequence >= m_next) {
        status = kNotYet;
        return nullptr;
    }
    QueuedPacket* queued = sequence >= m_oldest ? At(sequence) : nullptr;
    status = queued ? kFound : kTooOld;
    return queued;
}

uint64_t PAVQueue::Duration() const
{
    // Gaps at the front are skipped to find the oldest kept packet. The result is 0 for an empty
    // queue, or when the running time has fallen behind that packet.
    QueuedPacket* oldest = nullptr;
    for (uint32_t s = m_oldest; s < m_next && oldest == nullptr; ++s)
        oldest = At(s);
    return oldest && m_time >= oldest->time ? m_time - oldest->time : 0;
}

uint32_t PAVQueue::DropGroup()
{
    uint32_t removed = 0;
    bool first = true;
    while (m_oldest < m_next) {
        QueuedPacket* queued = At(m_oldest);
        // The first packet found goes even if it is a key; removal then stops at the next key.
        // With keys at 5 and 8, packets 5 to 7 go and m_oldest becomes 8. Without a later key the
        // queue is emptied.
        if (!first && queued != nullptr && queued->key)
            break;
        if (queued != nullptr) {
            RemoveAt(m_oldest);
            ++removed;
            first = false;
        }
        ++m_oldest;
    }
    return removed;
}

void PAVQueue::TrimToDuration(uint64_t milliseconds)
{
    while (Duration() > milliseconds && DropGroup() > 0) {
    }
}

void PAVQueue::TrimToLimits(uint64_t milliseconds, uint64_t bytes)
{
    while (m_oldest < m_next && (m_bytes > bytes || Duration() > milliseconds)) {
        RemoveAt(m_oldest);
        ++m_oldest;
    }
}

void PAVQueue::Clear()
{
    // Packets must be released one by one before the map is cleared, since it holds plain
    // pointers. Numbering restarts at 0 below, so a sequence number obtained earlier no longer
    // identifies the same packet.
    for (uint32_t s = m_oldest; s < m_next; ++s)
        RemoveAt(s);
    m_packets.Clear();
    delete m_videoConfig;
    delete m_audioConfig;
    m_videoConfig = nullptr;
    m_audioConfig = nullptr;
    m_firstVideoSeen = m_firstAudioSeen = m_hasVideo = false;
    m_time = m_audioTime = m_videoTime = 0;
    m_oldest = m_next = 0;
    m_bytes = 0;
}

} // namespace RTMP
