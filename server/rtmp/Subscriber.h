#pragma once
// One player of a live stream: attached to the publisher of its name, or waiting for one.
// Owned by its net stream through a shared pointer, which the publisher and the waiting list
// share while they hold it.
#include <cstdint>
#include <memory>
#include <string>

#include "FLVPlayerHandler.h"
#include "NWMP/NWMutex.h"

namespace RTMP {

class Publisher;

class Subscriber : public std::enable_shared_from_this<Subscriber> {
public:
    Subscriber() = default;
    ~Subscriber() = default;
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    int Bind(FLVUtils::FLVPlayerHandler* stream);
    // 0 when attached to a publisher; 25 when none publishes the name (with wait the subscriber
    // then waits for one).
    int Subscribe(const char* name, bool wait);
    void SendHeaders();
    void StartDelivery();
    void DeliverFrom(uint32_t position, uint32_t kind);
    void DeliverNext(uint32_t position, uint32_t kind);
    // Leaves the publisher (or the waiting list); with report the stream tells its client.
    void Detach(bool report);
    // The stream goes away: detach without a report and forget the stream.
    void Unbind();
    const std::string& Name() const { return m_name; }
    bool IsAttached();

private:
    friend class Publisher;

    NW::NWMutex m_lock;
    std::string m_name;
    FLVUtils::FLVPlayerHandler* m_stream = nullptr;
    Publisher* m_publisher = nullptr;
    bool m_waiting = false;

    // Publisher lock: the delivery state of the two pull chains.
    bool m_firstDelivery = true;
    bool m_audioVideoWake = true;
    // Where the audio and video chain waits (none: at the next packet).
    uint32_t m_audioVideoFrom = 0xFFFFFFFF;
    bool m_dataWake = true;
    bool m_keyFrameWait = true;
    bool m_needsHeaders = false;
};

} // namespace RTMP
