#pragma once
// One live stream while it holds its name in the live-stream map. It keeps a short history of
// packets in two queues; every subscriber pulls from it one packet at a time, at its own pace.
// Called from the publishing connection's task (packets) and from the subscribers' tasks
// (delivery, attach, detach), so every operation takes the publisher lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FLVPlayerHandler.h"
#include "NWMP/NWMutex.h"
#include "PAVQueue.h"
#include "PDataQueue.h"

namespace RTMP {

class PPacket;
class Subscriber;

class Publisher {
public:
    static constexpr uint32_t kAudio = 8;
    static constexpr uint32_t kVideo = 9;
    static constexpr uint32_t kData = 18;
    static constexpr uint64_t kKeepAudioVideoMs = 5000;
    static constexpr uint32_t kKeepDataMs = 1000;
    // The most a publisher keeps whether or not key frames come: past either limit the oldest
    // packets go, and a late joiner waits for the next key frame.
    static constexpr uint64_t kMaxKeptMs = 30000;
    static constexpr uint64_t kMaxKeptBytes = 16u << 20;
    static constexpr uint64_t kMaxKeptDataBytes = 1u << 20;
    // What one pull of a subscriber takes at most before it waits for its socket.
    static constexpr uint32_t kPullBudgetBytes = 8u << 10;
    // Audio of a stream with video waits for the next video packet, which takes it along, unless
    // the video is this far behind it.
    static constexpr int32_t kAudioAloneMs = 250;
    // Players at the live edge are woken at most once per this much stream time, so that one
    // wake-up, one pull and one send carry several frames.
    static constexpr int32_t kWakeIntervalMs = 100;

    Publisher() = default;
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    int SetName(const char* name, FLVUtils::FLVPlayerHandler* stream);
    // 1 when published, 0 when another publisher holds the name.
    int Publish();
    // Leaves the map; every subscriber detaches and reports the stop to its client.
    void Unpublish();
    void OnPacket(const PPacket& packet);
    // The publisher changed its chunk size: every subscriber's stream is told (kind 1).
    void OnChunkSize(uint32_t size);
    // Wakes the players waiting at the live edge for packets that came within the wake interval
    // (the publishing connection's periodic tick: a publisher that pauses leaves none behind).
    void WakeWaiting();

    // Subscriber side (the subscriber lock is held by the caller).
    void DeliverTo(Subscriber& subscriber, uint32_t position, uint32_t kind);
    void SendHeaders(Subscriber& subscriber);
    // Runs both pull chains from the oldest packets kept.
    void StartDelivery(Subscriber& subscriber);
    // 1 when attached, 0 when not publishing.
    int AddSubscriber(const std::shared_ptr<Subscriber>& subscriber);
    void RemoveSubscriber(const Subscriber* subscriber);

    const std::string& Name() const { return m_name; }
    size_t SubscriberCount();

    // The bytes of its kept packets, as last reported to the process's total.
    uint64_t KeptBytes() const { return m_kept.load(); }
    // Drops its oldest kept packets, key or not, until it keeps at most the bytes.
    void TrimKeptTo(uint64_t bytes);

private:
    bool Register();
    void Queue(const PPacket& packet);
    // Publisher lock held: reports the change of its kept bytes to the process's total.
    void ReportKept();
    void SendKeptHeaders(Subscriber& subscriber);
    // Publisher lock held: posts the audio and video delivery of every waiting subscriber.
    void WakeAudioVideo(uint32_t position);

    NW::NWMutex m_lock;
    std::string m_name;
    FLVUtils::FLVPlayerHandler* m_stream = nullptr;
    std::vector<std::shared_ptr<Subscriber>> m_subscribers;
    bool m_publishing = false;
    PAVQueue m_audioVideo;
    PDataQueue m_data;
    uint32_t m_trimCounter = 0;
    std::atomic<uint64_t> m_kept{0};
    uint32_t m_lastVideoTime = 0;
    // The time of the last packet that woke the waiting players, and whether packets came since.
    uint32_t m_lastWakeTime = 0;
    bool m_woken = false;
    bool m_wakePending = false;
};

} // namespace RTMP
