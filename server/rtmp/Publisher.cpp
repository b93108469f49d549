/*
 * Feeds one named live stream to its players. Packets enter through OnPacket and are kept in two
 * queues, one for audio and video and one for data. Waiting subscribers are told a queue position
 * through PostDelivery, and DeliverTo sends from such a position; when it finds nothing ready, it
 * sets a wake flag that a later packet answers. m_lock guards the queues, the subscriber list and
 * the delivery flags. The live-stream lock and a subscriber's own lock come before it in the
 * locking order.
 */
#include "Publisher.h"

#include <algorithm>

#include "DataFrame.h"
#include "KeptHistory.h"
#include "LiveStreams.h"
#include "NWMP/NWLogFunctions.h"
#include "PPacket.h"
#include "Subscriber.h"

using namespace NW;

namespace RTMP {

namespace {

constexpr uint32_t kTrimEveryKeyPackets = 2;

} // namespace

Publisher::~Publisher()
{
    Unpublish();
}

int Publisher::SetName(const char* name, FLVUtils::FLVPlayerHandler* stream)
{
    NWMutexLock lock(m_lock);
    m_name = name;
    m_stream = stream;
    return 0;
}

size_t Publisher::SubscriberCount()
{
    NWMutexLock lock(m_lock);
    return m_subscribers.size();
}

int Publisher::Publish()
{
    return Register() ? 1 : 0;
}

// Claims the name, then adopts the players that were waiting for it. Returns false and takes no
// players when the name already has a publisher. The players are attached after both locks are
// released, because a subscriber's lock has to be taken before m_lock.
bool Publisher::Register()
{
    std::vector<std::shared_ptr<Subscriber>> moved;
    {
        // The look-up and the insertion share one hold of the lock; otherwise two publishers could
        // both find the name free.
        NWMutexLock live(LiveSyncLock());
        if (LiveStreams::Find(m_name.c_str()) != nullptr) return false;
        moved = LiveStreams::TakeWaiting(m_name.c_str());
        LiveStreams::Insert(m_name.c_str(), this);
        // Publishing before the waiting subscribers attach: attaching needs it.
        NWMutexLock lock(m_lock);
        m_publishing = true;
    }
    KeptHistory::Join(this);
    for (const std::shared_ptr<Subscriber>& subscriber : moved) {
        NWMutexLock lock(subscriber->m_lock);
        // The subscriber's lock was not held when the waiting list was taken, so its state is
        // checked again.
        if (!subscriber->m_waiting || subscriber->m_stream == nullptr) continue;
        subscriber->m_waiting = false;
        // AddSubscriber clears the wake flags and m_needsHeaders, so they have to be set after it.
        // The subscriber's lock is held throughout: a concurrent Unpublish reaches this subscriber
        // only when m_publisher is set, and can then stop it.
        if (AddSubscriber(subscriber) != 0) {
            NWMutexLock own(m_lock);
            subscriber->m_publisher = this;
            // It has had no headers yet: they go out with its first passing packet.
            subscriber->m_audioVideoWake = subscriber->m_dataWake = true;
            subscriber->m_needsHeaders = true;
        }
    }
    return true;
}

// A repeated call, such as the destructor's after an explicit one, finds no subscribers left to
// stop.
void Publisher::Unpublish()
{
    {
        NWMutexLock live(LiveSyncLock());
        LiveStreams::Erase(m_name.c_str(), this);
    }
    std::vector<std::shared_ptr<Subscriber>> detached;
    uint64_t kept = 0;
    {
        NWMutexLock lock(m_lock);
        m_publishing = false;
        // The swapped-out pointers keep the subscribers alive until their own locks are taken
        // below.
        detached.swap(m_subscribers);
        kept = m_kept;
        m_audioVideo.Clear();
        m_data.Clear();
        ReportKept();
        m_trimCounter = 0;
        m_lastVideoTime = 0;
        // m_lastWakeTime can keep its old value, as Queue heeds it only while m_woken is set.
        m_woken = m_wakePending = false;
    }
    KeptHistory::Leave(this, kept);
    // Subscriber locks come before the publisher lock: taken only after it has been released.
    for (const std::shared_ptr<Subscriber>& subscriber : detached) {
        NWMutexLock lock(subscriber->m_lock);
        // A subscriber that has left or changed publisher in the meantime must not be stopped.
        if (subscriber->m_publisher != this) continue;
        subscriber->m_publisher = nullptr;
        if (subscriber->m_stream != nullptr) subscriber->m_stream->PostStop();
    }
}

void Publisher::OnPacket(const PPacket& packet)
{
    Queue(packet);
    if (KeptHistory::Kept() > KeptHistory::Total()) KeptHistory::Enforce();
}

// Call with m_lock held. Only the difference from the previous report goes out: a fall from 500 to
// 300 kept bytes is passed on as -200.
void Publisher::ReportKept()
{
    uint64_t kept = m_audioVideo.KeptBytes() + m_data.KeptBytes();
    KeptHistory::Change(static_cast<int64_t>(kept) - static_cast<int64_t>(m_kept.load()));
    m_kept = kept;
}

void Publisher::TrimKeptTo(uint64_t bytes)
{
    NWMutexLock lock(m_lock);
    // Audio and video first: the data queue is small and holds the stream's metadata changes.
    uint64_t data = m_data.KeptBytes();
    // For a target of 1000 bytes with 300 of data, audio and video get a limit of 700, and the
    // data queue shrinks only if the sum is still too large. The comparison keeps the unsigned
    // subtraction from wrapping.
    m_audioVideo.TrimToLimits(kMaxKeptMs, bytes > data ? bytes - data : 0);
    uint64_t audioVideo = m_audioVideo.KeptBytes();
    if (audioVideo + data > bytes) m_data.TrimToBytes(bytes > audioVideo ? bytes - audioVideo : 0);
    ReportKept();
}

void Publisher::Queue(const PPacket& packet)
{
    NWMutexLock lock(m_lock);
    uint32_t type = packet.m_header.type;
    uint32_t position = PAVQueue::kNoSequence;
    if (type == kData) {
        bool groupStart = false;
        if (HasSetDataFrame(packet)) {
            // The caller's packet is const, so the wrapper is stripped from a copy.
            PPacket stripped(packet);
            StripSetDataFrame(stripped);
            position = m_data.PushBack(stripped, groupStart);
        } else {
            position = m_data.PushBack(packet, groupStart);
        }
        if (groupStart) m_data.TrimToDuration(kKeepDataMs);
        m_data.TrimToBytes(kMaxKeptDataBytes);
        ReportKept();
    } else if (type == kAudio || type == kVideo) {
        if (type == kVideo) m_lastVideoTime = packet.m_header.timestamp;
        bool key = false;
        position = m_audioVideo.PushBack(packet, key);
        // The count is compared before it grows: successive key packets see 0, 1 and 2, so the
        // third one trims and starts the count again.
        if (key && m_trimCounter++ == kTrimEveryKeyPackets) {
            m_audioVideo.TrimToDuration(kKeepAudioVideoMs);
            m_trimCounter = 0;
        }
        // Runs for each packet, so the limits also hold for a stream that brings no key packets.
        m_audioVideo.TrimToLimits(kMaxKeptMs, kMaxKeptBytes);
        ReportKept();
    } else {
        return;
    }
    // Metadata or a codec configuration kept aside: players that joined before it came get it
    // with their first key frame.
    bool kept = position == PAVQueue::kNoSequence || (type == kData && position == 0);
    if (kept) {
        for (const std::shared_ptr<Subscriber>& subscriber : m_subscribers)
            if (subscriber->m_keyFrameWait) subscriber->m_needsHeaders = true;
    }
    // A packet without a queue position cannot be pulled, so no player is woken for it.
    if (!m_publishing || position == PAVQueue::kNoSequence) return;
    for (const std::shared_ptr<Subscriber>& subscriber : m_subscribers) {
        if (subscriber->m_firstDelivery) {
            subscriber->m_firstDelivery = false;
            subscriber->m_stream->OnStreamTime(m_audioVideo.StreamTime());
        }
    }
    if (type == kData) {
        for (const std::shared_ptr<Subscriber>& subscriber : m_subscribers) {
            if (!subscriber->m_dataWake) continue;
            // Cleared before posting, so that one wait leads to one delivery; DeliverTo sets it
            // again when the queue runs dry.
            subscriber->m_dataWake = false;
            subscriber->m_stream->PostDelivery(position, kData);
        }
        return;
    }
    // Players at the live edge would otherwise wake, and send, for every frame and every small
    // audio packet. A time that goes back (a new clock) wakes them at once.
    int32_t sinceWake = static_cast<int32_t>(packet.m_header.timestamp - m_lastWakeTime);
    // Audio leaves the waking to video while the last video packet is recent. The signed
    // difference of unsigned times survives a wrap of the clock: 5 after 0xFFFFFFFB counts as 10
    // ms later. A negative result means the clock went back and fails the interval test.
    bool defer = (type == kAudio && m_audioVideo.HasVideo() &&
                  static_cast<int32_t>(packet.m_header.timestamp - m_lastVideoTime) < kAudioAloneMs) ||
                 (m_woken && sinceWake >= 0 && sinceWake < kWakeIntervalMs);
    // Remembered so that WakeWaiting can still wake the players if no further packet does.
    m_wakePending = defer;
    if (!defer) {
        m_lastWakeTime = packet.m_header.timestamp;
        m_woken = true;
        WakeAudioVideo(position);
        return;
    }
    // Those waiting for the next packet start at this one when they wake.
    for (const std::shared_ptr<Subscriber>& subscriber : m_subscribers)
        if (subscriber->m_audioVideoWake && subscriber->m_audioVideoFrom == PAVQueue::kNoSequence)
            subscriber->m_audioVideoFrom = position;
}

// Call with m_lock held. A start recorded in the subscriber wins over position, so packets whose
// wake was deferred are not skipped. kVideo stands for the whole queue here, since DeliverTo
// treats audio and video alike.
void Publisher::WakeAudioVideo(uint32_t position)
{
    for (const std::shared_ptr<Subscriber>& subscriber : m_subscribers) {
        if (!subscriber->m_audioVideoWake) continue;
        uint32_t from = subscriber->m_audioVideoFrom != PAVQueue::kNoSequence ? subscriber->m_audioVideoFrom : position;
        // WakeWaiting has no position to offer, so a subscriber without a recorded start goes on
        // waiting.
        if (from == PAVQueue::kNoSequence) continue;
        subscriber->m_audioVideoWake = false;
        subscriber->m_audioVideoFrom = PAVQueue::kNoSequence;
        subscriber->m_stream->PostDelivery(from, kVideo);
    }
}

void Publisher::WakeWaiting()
{
    NWMutexLock lock(m_lock);
    if (!m_publishing || !m_wakePending) return;
    m_wakePending = false;
    WakeAudioVideo(PAVQueue::kNoSequence);
}

void Publisher::OnChunkSize(uint32_t size)
{
    NWMutexLock lock(m_lock);
    if (!m_publishing) return;
    // Kind 1 is RTMP's type number for Set Chunk Size; the first argument is then the size and not
    // a queue position.
    for (const std::shared_ptr<Subscriber>& subscriber : m_subscribers) subscriber->m_stream->PostDelivery(size, 1);
}

void Publisher::DeliverTo(Subscriber& subscriber, uint32_t position, uint32_t kind)
{
    // One pull takes every passing packet that is ready, up to the byte budget. The publisher's
    // lock is held only to find them; they are written to the subscriber's queue after it, so
    // that subscribers on other workers are not held up. Only the last asks for the next
    // position once it has been handed to the socket.
    std::vector<std::pair<const SharedPacket*, uint32_t>> batch;
    {
        NWMutexLock lock(m_lock);
        if (!m_publishing) return;
        uint32_t taken = 0;
        for (;;) {
            const SharedPacket* packet = nullptr;
            int status = PAVQueue::kTooOld;
            if (kind == kAudio || kind == kVideo) {
                packet = m_audioVideo.Get(position, status);
                // A subscriber overtaken by trimming jumps straight to the oldest packet instead
                // of counting up through the lost positions.
                if (status == PAVQueue::kTooOld && position < m_audioVideo.Oldest()) {
                    position = m_audioVideo.Oldest();
                    continue;
                }
            } else if (kind == kData) {
                packet = m_data.Get(position, status);
            } else {
                nw_log_error(__FILE__, __LINE__, "RTMP::Publisher::OnPublish", "Failed to get packet data type!!");
                return;
            }
            if (packet == nullptr) {
                if (status == PAVQueue::kTooOld) {
                    ++position;
                    continue;
                }
                // With packets in the batch no wait is recorded, because the last of them leads to
                // the next pull.
                if (batch.empty() && status == PAVQueue::kNotYet) {
                    (kind == kData ? subscriber.m_dataWake : subscriber.m_audioVideoWake) = true;
                    if (kind != kData) subscriber.m_audioVideoFrom = position;
                }
                break;
            }
            if (subscriber.m_keyFrameWait) {
                uint32_t flags = packet->packet.m_header.flags;
                uint32_t type = packet->packet.m_header.type;
                bool config = (flags & (PHeader::kVideoConfig | PHeader::kAudioConfig)) != 0;
                // Audio-only streams have no key frame to wait for.
                bool start = (type == kVideo && (flags & PHeader::kVideoKeyFrame) != 0) ||
                             (type == kAudio && !m_audioVideo.HasVideo());
                // Such packets, data messages among them, are passed over for this subscriber:
                // without a key frame, later video frames cannot be decoded.
                if (!config && !start) {
                    ++position;
                    continue;
                }
                if (start) subscriber.m_keyFrameWait = false;
            }
            // Tested after the key-frame check, so the headers are sent once the starting packet
            // is found and before it goes out.
            if (subscriber.m_needsHeaders && !subscriber.m_keyFrameWait) {
                // Rare (a player that came before the headers): sent at once, ahead of the batch.
                subscriber.m_needsHeaders = false;
                SendKeptHeaders(subscriber);
            }
            // The reference keeps the packet alive after m_lock is released, when trimming may
            // drop it from the queue.
            packet->AddRef();
            batch.emplace_back(packet, position);
            taken += packet->packet.m_payload.GetReadable();
            // Checked after the packet is added, so one larger than the whole budget still goes
            // out.
            if (taken >= kPullBudgetBytes) break;
            ++position;
        }
    }
    // For positions 10, 11 and 12, the first two are sent with kNoPosition and the last with 12,
    // which gives one follow-up pull instead of three.
    for (size_t i = 0; i < batch.size(); ++i) {
        bool last = i + 1 == batch.size();
        subscriber.m_stream->SendShared(*batch[i].first, last ? batch[i].second : FLVUtils::FLVPlayerHandler::kNoPosition,
                                        kind);
        batch[i].first->Release();
    }
}

// Call with m_lock held, as the pointers lead into the queues. Each header may be missing.
// kNoPosition keeps them from asking for a next position.
void Publisher::SendKeptHeaders(Subscriber& subscriber)
{
    const PPacket* kept[] = {m_data.FirstData(), m_audioVideo.VideoConfig(), m_audioVideo.AudioConfig()};
    for (const PPacket* packet : kept) {
        if (packet != nullptr)
            subscriber.m_stream->SendPacket(*packet, FLVUtils::FLVPlayerHandler::kFromPublisher,
                                            FLVUtils::FLVPlayerHandler::kNoPosition, packet->m_header.type);
    }
}

void Publisher::SendHeaders(Subscriber& subscriber)
{
    NWMutexLock lock(m_lock);
    if (m_publishing) SendKeptHeaders(subscriber);
}

void Publisher::StartDelivery(Subscriber& subscriber)
{
    // DeliverTo takes m_lock again, so the mutex has to let the thread that owns it enter twice.
    NWMutexLock lock(m_lock);
    if (!m_publishing) return;
    DeliverTo(subscriber, m_audioVideo.Oldest(), kVideo);
    // Data message 0 is the kept first one, sent with the headers.
    DeliverTo(subscriber, 1, kData);
}

// Returns 0 without listing the subscriber when nothing is being published. The wake flags start
// out false, so no packet is posted until StartDelivery or Register gets the delivery going.
int Publisher::AddSubscriber(const std::shared_ptr<Subscriber>& subscriber)
{
    NWMutexLock lock(m_lock);
    if (!m_publishing) return 0;
    m_subscribers.push_back(subscriber);
    subscriber->m_firstDelivery = true;
    subscriber->m_keyFrameWait = true;
    subscriber->m_audioVideoWake = subscriber->m_dataWake = false;
    subscriber->m_audioVideoFrom = PAVQueue::kNoSequence;
    subscriber->m_needsHeaders = false;
    if (m_stream != nullptr) m_stream->OnSubscriberAdded();
    return 1;
}

// AddSubscriber does not look for duplicates, so all matching entries go; an unknown subscriber
// changes nothing.
void Publisher::RemoveSubscriber(const Subscriber* subscriber)
{
    NWMutexLock lock(m_lock);
    m_subscribers.erase(std::remove_if(m_subscribers.begin(), m_subscribers.end(),
                                       [subscriber](const auto& entry) { return entry.get() == subscriber; }),
                        m_subscribers.end());
}

} // namespace RTMP
