#pragma once
// Plays one recorded FLV file to one handler (a net stream): onMetaData and the sequence
// headers, then the tags of the play range, paced so that the player runs at most about 11 s
// ahead of real time. The bodies come from blocks of the file read asynchronously from the shared
// index's read handle; every tag that is due and in the block goes out in one turn. Seek,
// pause and unpause act at once, or when the read in progress completes. Every call and
// completion runs on the owning connection's task.
#include <chrono>
#include <cstdint>
#include <memory>

#include "FLVIndex.h"

namespace NW {
class NWTask;
}

namespace FLVUtils {

class FLVPlayerHandler;

class FLVPlayer {
public:
    enum LifeState : int32_t { kClosed = 1, kStopped = 2, kStopping = 3, kRunning = 4 };
    enum Target : int32_t { kClose = 0, kStop = 2, kKeepRunning = 9 };
    enum PlayState : int32_t {
        kIdle = 0, kPlaying = 1, kPauseRequested = 2, kPaused = 3, kUnpauseRequested = 4, kSeekRequested = 5,
        kComplete = 7, kAdvanceRequested = 8,
    };
    // Reads run at most this far ahead of real time and resume below the lower mark (ms).
    static constexpr int64_t kLeadLimit = 11000;
    static constexpr int64_t kLeadResume = 10000;
    // Blocks of the file are this large (a power of two) and aligned to their size.
    static constexpr uint64_t kBlockBytes = 256 * 1024;
    // At most this many tags go out in one turn.
    static constexpr uint32_t kMaxBatch = 128;

    FLVPlayer();
    ~FLVPlayer();
    FLVPlayer(const FLVPlayer&) = delete;
    FLVPlayer& operator=(const FLVPlayer&) = delete;

    int Init(NW::NWTask* task, FLVPlayerHandler* handler);
    // Starts taking the file's index (the handler hears OnIndexReady); a paused player resumes
    // instead and a busy one ignores the call. 0, or 25 when no index can be had.
    int Play(const char* media, const char* index, int32_t start, int32_t duration);
    // After OnIndexReady: finds the play range and starts. 0, 25 without a loaded index, 30 when
    // the file has no keyframe for the range.
    int StartPlay();
    void SendNext();
    // The handler has sent the last packet and is ready for the next.
    void Advance();
    // 0, or the keyframe search's error (25 before the play has started).
    int Seek(int64_t time);
    int Pause(int64_t time);
    void Unpause();
    void Stop();
    void Close();

    int32_t GetPlayState() const { return m_playState; }
    int32_t GetLifeState() const { return m_state; }

private:
    class Read;

    // The life state machine: non-zero when the player is not (or no longer) running.
    int CheckState();
    // Begins a run at the current record: the pacing counts from here.
    bool Rewind();
    // Reads the block that holds the tag's body.
    void ReadBlock(const FLVTag& record);
    void OnReadDone(int result);
    void OnPace();
    static void _OnPace(void* player);

    std::shared_ptr<FLVIndex> m_index;
    NW::NWTask* m_task = nullptr;
    FLVPlayerHandler* m_handler = nullptr;
    int32_t m_state = kRunning;
    int32_t m_target = kKeepRunning;
    uint32_t m_reads = 0;
    Read* m_read = nullptr;
    uint32_t m_current = 0;
    uint32_t m_pendingSeek = 0;
    int32_t m_playState = kIdle;
    bool m_awaitingIndex = false;
    int64_t m_endRecord = -1;
    int64_t m_runStart = 0;
    bool m_waiting = false;
    std::chrono::steady_clock::time_point m_runClock;
    bool m_metaSent = false;
    bool m_aacSent = false;
    bool m_avcSent = false;
    bool m_headersDone = false;
    int32_t m_start = -1;
    int32_t m_duration = -1;
};

} // namespace FLVUtils
