#pragma once
// The writer of one recording: RTMP audio, video and data packets become FLV tags, written by
// asynchronous file writes on the owning connection's task, one write at a time. A recording
// starts with the latest metadata and codec configurations, then the first video key frame (an
// audio-only stream starts at its first audio frame). Timestamps are the packets' own absolute
// times.
#include <cstdint>
#include <string>

#include "NWMP/NWBuffer.h"

namespace NW {
class NWTask;
}

namespace RTMP {

class PPacket;

class FLVRecorder {
public:
    enum State : int32_t { kClosed = 0, kOpen = 2 };
    // Tags waiting for the disk beyond this end the recording.
    static constexpr uint32_t kMaxPendingBytes = 64u << 20;
    // Called on the recorder's task when a write fails; the recording has ended then.
    using FailureCallback = void (*)(void* context, int code);

    FLVRecorder();
    ~FLVRecorder();
    FLVRecorder(const FLVRecorder&) = delete;
    FLVRecorder& operator=(const FLVRecorder&) = delete;

    // 0; 30 when the file cannot be opened or another recording is writing it; 1 when no file
    // object can be had.
    int Open(NW::NWTask* task, const char* path, bool append);
    // 25 when not open; 0 when written, queued or held back before the first key frame; else
    // the write request's error (the recording has ended then).
    int WritePacket(const PPacket& packet);
    // Ends the recording; tags already accepted still reach the file.
    void Close();
    void SetFailureCallback(FailureCallback callback, void* context);
    int32_t GetState() const { return m_writer != nullptr ? kOpen : kClosed; }

private:
    class Writer;

    void Keep(PPacket*& slot, const PPacket& packet);
    void AppendTag(const PPacket& packet);
    // The time a tag is written with: the packet's own, or, when appending, the packet's time
    // since the first one written, after the end of the file.
    uint32_t TagTime(const PPacket& packet);
    void ClearKept();

    Writer* m_writer = nullptr;
    bool m_started = false;
    bool m_videoSeen = false;
    // Appending: the time the new tags continue at, and the first packet time of this session.
    bool m_continuing = false;
    uint32_t m_continueAt = 0;
    bool m_firstTimeSeen = false;
    uint32_t m_firstTime = 0;
    PPacket* m_metadata = nullptr;
    PPacket* m_videoConfig = nullptr;
    PPacket* m_audioConfig = nullptr;
    FailureCallback m_onFailure = nullptr;
    void* m_failureContext = nullptr;
};

} // namespace RTMP
