/*
 * Plays one FLV file to a handler at the pace of its timestamps. Play acquires the shared index,
 * StartPlay picks the first and last record once it is ready, and from then on SendNext sends and
 * Advance moves on. While a block read is under way (m_reads), pauses, seeks and advances are only
 * noted in m_playState, and OnReadDone carries them out. Stopping runs beside this: m_target says
 * how far to go, and CheckState moves m_state there when no read is pending. Nothing here takes a
 * lock, so calls and read completions must come one at a time.
 */
#include "FLVPlayer.h"

#include <algorithm>

#include "FLVIndexCache.h"
#include "FLVPlayerHandler.h"
#include "NWMP/NWAsyncFile.h"
#include "NWMP/NWTask.h"
#include "PPacket.h"

using namespace NW;

namespace FLVUtils {

// The block of the file the player's tags come from, and its read. A player destroyed while a
// read is under way leaves it behind, holding the index (and so its file) until the read
// completes; it then lets both go.
class FLVPlayer::Read {
public:
    explicit Read(FLVPlayer* owner) : m_owner(owner) {}

    FLVPlayer* m_owner;
    std::shared_ptr<FLVIndex> m_keep;
    // Used for everything the player sends and refilled for each message, so its contents last
    // only until the next Reset.
    RTMP::PPacket m_packet;
    NWFileIOContext m_request{0, _ReadDone, this};
    // The file's bytes [m_start, m_start + length of m_block) once a block read has completed.
    NWBuffer m_block;
    uint64_t m_start = 0;

    // Has to run before the read is issued, as Holds and CopyBody count from m_start.
    void Begin(uint64_t start)
    {
        m_block.Reset(-1);
        m_start = start;
    }
    bool Holds(const FLVTag& tag) const
    {
        // An empty tag needs no bytes and so never causes a read. With m_start 1000 and 500 bytes
        // read, a tag at 1400 is held at size 100 but not at 101.
        return tag.m_bodySize == 0 ||
               (tag.Position() >= m_start && tag.Position() + tag.m_bodySize <= m_start + m_block.GetLength());
    }
    void CopyBody(const FLVTag& tag, NWBuffer& out) const
    {
        uint32_t position = uint32_t(tag.Position() - m_start);
        // The block may lie in several pieces; each turn copies the count bytes DataAt reports.
        // Callers must have checked Holds first.
        for (uint32_t left = tag.m_bodySize, count = 0; left > 0; left -= count, position += count) {
            const uint8_t* bytes = m_block.DataAt(position, left, count);
            out.Write(bytes, count);
        }
    }

private:
    static void _ReadDone(NWTask*, NWIOContext* record)
    {
        auto* read = static_cast<Read*>(record->m_context);
        if (read->m_owner == nullptr) {
            FLVIndexCache::Release(read->m_keep, nullptr);
            delete read;
            return;
        }
        read->m_owner->OnReadDone(read->m_request.m_result);
    }
};

FLVPlayer::FLVPlayer() = default;

FLVPlayer::~FLVPlayer()
{
    if (m_read != nullptr) {
        if (m_reads > 0) {
            // The index is kept before the release below: with the cache's reference and this one
            // it stays cached until _ReadDone lets it go.
            m_read->m_owner = nullptr;
            m_read->m_keep = m_index;
        } else {
            delete m_read;
        }
    }
    if (m_index) FLVIndexCache::Release(m_index, m_handler);
    NWTask::Release(&m_task);
}

int FLVPlayer::Init(NWTask* task, FLVPlayerHandler* handler)
{
    if (task != nullptr) task->AddRef(&m_task);
    m_handler = handler;
    m_read = new Read(this);
    m_state = kRunning;
    m_target = kKeepRunning;
    m_playState = kIdle;
    return 0;
}

int FLVPlayer::Play(const char* media, const char* index, int32_t start, int32_t duration)
{
    switch (m_playState) {
    // Play on a paused player resumes it and ignores the arguments; during playback it changes
    // nothing.
    case kPaused: Unpause(); return 0;
    case kIdle:
    case kComplete: break;
    default: return 0;
    }
    if (m_index) FLVIndexCache::Release(m_index, m_handler);
    m_start = start;
    m_duration = duration;
    m_state = kRunning;
    m_target = kKeepRunning;
    m_current = 0;
    m_playState = kIdle;
    m_metaSent = m_aacSent = m_avcSent = m_headersDone = false;
    // Goes up before Acquire, which may call OnIndexReady before it returns. m_index is still
    // empty at that moment, so StartPlay succeeds only after Play has returned.
    m_awaitingIndex = true;
    m_index = FLVIndexCache::Acquire(media, index, m_handler);
    if (!m_index) {
        m_awaitingIndex = false;
        return 25;
    }
    return 0;
}

int FLVPlayer::StartPlay()
{
    // A late notice of an index this player no longer waits for changes nothing.
    if (!m_awaitingIndex) return 0;
    if (!m_index || !m_index->IsReady()) return 25;
    m_awaitingIndex = false;
    uint32_t first = 0;
    // A negative start begins at record 0 without a search. A file without keyframes can play only
    // that way and with no duration, since both searches fail on it.
    if (m_start >= 0) {
        if (int result = m_index->FindKeyframe(m_start, first); result != 0) return result;
    }
    uint32_t last = 0;
    if (m_duration < 1) {
        if (m_index->RecordCount() == 0) return 30;
        last = m_index->RecordCount() - 1;
    } else {
        // Playback ends with the keyframe nearest the end time: start 5000 and duration 10000 look
        // for 15000.
        int64_t end = m_start > 0 ? int64_t(m_start) + m_duration : m_duration;
        if (int result = m_index->FindKeyframe(end, last); result != 0) return result;
    }
    if (m_index->Record(last) == nullptr) return 30;
    m_current = first;
    m_endRecord = last;
    m_playState = kPlaying;
    Rewind();
    m_handler->OnPlayStart(false);
    return 0;
}

// Ties the current tag's timestamp to the clock, from which SendNext works out what is due.
// Returns true when the player is stopping and the caller must not go on.
bool FLVPlayer::Rewind()
{
    if (CheckState() != 0) return true;
    const FLVTag* record = m_index->Record(m_current);
    if (record == nullptr || m_current > m_endRecord) return false;
    m_runStart = record->m_timestamp;
    m_runClock = std::chrono::steady_clock::now();
    m_waiting = false;
    return false;
}

void FLVPlayer::SendNext()
{
    if (CheckState() != 0) return;
    // Paused, finished or not started: nothing is read until the state changes.
    if (m_playState == kIdle || m_playState == kPaused || m_playState == kComplete || m_reads > 0) return;
    if (!m_headersDone) {
        RTMP::PPacket& packet = m_read->m_packet;
        packet.Reset();
        bool have = false;
        // Each call sends one opening message: metadata, then the AAC and AVC headers. For a file
        // with AAC only, the first call sends metadata, the second the AAC header, and the third
        // finds no AVC header, calls itself and goes on to the first tag.
        if (!m_metaSent) {
            m_metaSent = true;
            have = m_index->BuildMetaData(int32_t(m_runStart), m_duration, packet) != 0;
            packet.m_header.timestamp = uint32_t(m_runStart);
        } else if (!m_aacSent) {
            m_aacSent = true;
            have = m_index->GetSeqHeader(packet, true) != 0;
        } else if (!m_avcSent) {
            m_avcSent = true;
            have = m_index->GetSeqHeader(packet, false) != 0;
        } else {
            m_headersDone = true;
        }
        if (have) {
            packet.m_header.flags |= RTMP::PHeader::kAbsoluteTimestamp;
            m_handler->SendPacket(packet, FLVPlayerHandler::kFromFile, 0, 0);
            return;
        }
        if (!m_headersDone) {
            SendNext();
            return;
        }
    }
    if (m_current > m_endRecord) {
        // Set before the notice, so that the handler can call Play from within it.
        m_playState = kComplete;
        m_handler->OnPlayComplete();
        return;
    }
    const FLVTag* record = m_index->Record(m_current);
    if (record == nullptr) {
        // std::min leaves an already lower target in place.
        m_target = std::min<int32_t>(m_target, kStop);
        CheckState();
        return;
    }
    // Signed: audio that lags the key frame a run starts on is behind, not far ahead.
    int64_t elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_runClock).count();
    int64_t ahead = int64_t(record->m_timestamp) - m_runStart;
    // Once waiting, the player resumes only when its lead over the clock has dropped to
    // kLeadResume, while it starts to wait at kLeadLimit. A tag 3000 ms into the run has a lead of
    // 2000 when 1000 ms have passed.
    if (m_waiting && ahead > elapsed + kLeadResume) {
        m_handler->ScheduleCallback(_OnPace, this);
        return;
    }
    m_waiting = false;
    if (ahead > elapsed + kLeadLimit) {
        m_waiting = true;
        m_handler->ScheduleCallback(_OnPace, this);
        return;
    }
    if (!m_read->Holds(*record)) {
        // OnReadDone calls SendNext again for the same record, or stops the player if the block
        // still lacks it.
        ReadBlock(*record);
        return;
    }
    // Every tag that is due and whose bytes are at hand goes in this turn; only the last asks for
    // the next.
    uint32_t last = m_current;
    while (last < m_endRecord && last - m_current + 1 < kMaxBatch) {
        const FLVTag* next = m_index->Record(last + 1);
        if (next == nullptr || int64_t(next->m_timestamp) - m_runStart > elapsed + kLeadLimit ||
            !m_read->Holds(*next))
            break;
        ++last;
    }
    for (; m_current <= last; ++m_current) {
        const FLVTag* tag = m_index->Record(m_current);
        RTMP::PPacket& packet = m_read->m_packet;
        packet.Reset();
        packet.m_header.type = tag->m_type;
        packet.m_header.timestamp = tag->m_timestamp;
        packet.m_header.flags = RTMP::PHeader::kAbsoluteTimestamp;
        packet.m_header.length = tag->m_bodySize;
        m_read->CopyBody(*tag, packet.m_payload);
        // Leaves m_current on the last tag, because Advance adds the one. From 10 with last 12,
        // tags 10 and 11 go out here, 12 below, and Advance moves to 13.
        if (m_current == last) break;
        m_handler->SendPacket(packet, FLVPlayerHandler::kFromFile, FLVPlayerHandler::kNoPosition, 0);
    }
    m_handler->SendPacket(m_read->m_packet, FLVPlayerHandler::kFromFile, 0, 0);
}

void FLVPlayer::ReadBlock(const FLVTag& record)
{
    // Blocks start on a block boundary, so that the players of one file ask for the same
    // regions, and reach at least to the end of this tag's body.
    uint64_t position = record.Position();
    // The mask works only for a power of two. With blocks of 65536, position 70000 would give
    // 65536.
    uint64_t start = position & ~uint64_t(kBlockBytes - 1);
    const FLVTag* final = m_index->Record(m_endRecord);
    uint64_t end = std::max(start + kBlockBytes, position + record.m_bodySize);
    // Nothing past the final record is played, so the read ends there, though not before the end
    // of this tag.
    if (final != nullptr) end = std::min(end, std::max(final->Position() + final->m_bodySize, position + record.m_bodySize));
    // Counted before the read is issued, so that its completion finds it counted; a refused read
    // is taken back below.
    ++m_reads;
    m_read->Begin(start);
    int result = m_index->ReadMedia(&m_read->m_block, uint32_t(end - start), start, m_task, &m_read->m_request);
    if (result != 0 && result != 53) {
        --m_reads;
        m_target = std::min<int32_t>(m_target, kStop);
        CheckState();
    }
}

void FLVPlayer::OnReadDone(int result)
{
    // Comes first, because SendNext, Advance and CheckState do nothing more while a read is
    // counted.
    --m_reads;
    // The end of the file within the block is no failure unless it cuts the tag asked for.
    const FLVTag* wanted = m_index ? m_index->Record(m_current) : nullptr;
    if ((result != 0 && result != 14) || wanted == nullptr || !m_read->Holds(*wanted)) {
        m_target = std::min<int32_t>(m_target, kStop);
    } else if (m_state == kRunning) {
        switch (m_playState) {
        case kPlaying: SendNext(); break;
        case kPauseRequested:
            m_handler->OnPause();
            m_playState = kPaused;
            break;
        case kUnpauseRequested:
            m_handler->OnUnpause();
            m_playState = kPlaying;
            if (!Rewind()) SendNext();
            break;
        case kSeekRequested:
            // The seek takes effect only now; had m_current moved earlier, the check above would
            // have measured this block against the wrong tag.
            m_current = m_pendingSeek;
            m_handler->OnSeek();
            m_playState = kPlaying;
            if (!Rewind()) SendNext();
            break;
        case kAdvanceRequested:
            m_playState = kPlaying;
            Advance();
            break;
        default: break;
        }
    }
    CheckState();
}

void FLVPlayer::Advance()
{
    if (m_reads > 0) {
        // Remembers the advance for OnReadDone; a pause or seek already noted is not overwritten.
        if (m_playState == kPlaying) m_playState = kAdvanceRequested;
        return;
    }
    // While the opening messages go out m_current stays put, otherwise the first tags would be
    // skipped.
    if (m_headersDone) ++m_current;
    SendNext();
}

void FLVPlayer::OnPace()
{
    // With a read under way, OnReadDone goes on instead.
    if (m_reads == 0) SendNext();
}

void FLVPlayer::_OnPace(void* player) { static_cast<FLVPlayer*>(player)->OnPace(); }

int FLVPlayer::Seek(int64_t time)
{
    if (!m_index || m_awaitingIndex || m_playState == kIdle) return 25;
    uint32_t record = 0;
    if (int result = m_index->FindKeyframe(time, record); result != 0) return result;
    if (m_reads > 0) {
        m_pendingSeek = record;
        m_playState = kSeekRequested;
    } else {
        m_current = record;
        m_handler->OnSeek();
        // A paused player only moves: SendNext sends nothing in that state, and Unpause goes on
        // from the new record. A completed one plays again.
        if (!Rewind()) {
            if (m_playState == kComplete) m_playState = kPlaying;
            SendNext();
        }
    }
    CheckState();
    return 0;
}

int FLVPlayer::Pause(int64_t time)
{
    if (m_playState == kPaused) return 0;
    if (!m_index || m_awaitingIndex || m_playState == kIdle) return 25;
    uint32_t record = 0;
    if (int result = m_index->FindKeyframe(time, record); result != 0) return result;
    if (m_reads > 0) {
        // The handler hears OnPause when the read ends.
        m_playState = kPauseRequested;
        Rewind();
    } else {
        m_handler->OnPause();
        Rewind();
        m_playState = kPaused;
    }
    CheckState();
    return 0;
}

void FLVPlayer::Unpause()
{
    if (m_playState != kPaused) return;
    if (m_reads > 0) {
        m_playState = kUnpauseRequested;
        return;
    }
    m_handler->OnUnpause();
    // Restarts the clock at the current tag. Without it a pause of 60 s would count as elapsed,
    // and a minute of tags would be due at once.
    if (Rewind()) return;
    m_playState = kPlaying;
    SendNext();
}

void FLVPlayer::Stop()
{
    m_target = std::min<int32_t>(m_target, kStop);
    CheckState();
}

void FLVPlayer::Close()
{
    m_target = kClose;
    CheckState();
}

// Moves m_state down towards m_target and returns 0 when there is nothing to do. On 1 the caller
// must leave off, as the index may be gone.
int FLVPlayer::CheckState()
{
    if (m_target >= m_state) return 0;
    if (m_state == kRunning) m_state = kStopping;
    if (m_state == kStopping) {
        // The read under way is not cancelled: a cancelled read's bytes would still land in the
        // packet after its completion. A read of the media file is short.
        if (m_reads > 0) return 1;
        FLVIndexCache::Release(m_index, m_handler);
        m_state = kStopped;
        m_awaitingIndex = false;
        // A stopped player takes a new item: the handler may play one from the notice.
        m_playState = kIdle;
        m_handler->OnPlayerStopped();
        // The handler has started a new item through Play, which reset state and target, so the
        // old stop is over.
        if (m_state == kRunning) return 1;
        if (m_target == kStop) {
            // The stop is done; a target left at kStop would end the next item too.
            m_target = kKeepRunning;
            return 1;
        }
    }
    if (m_state == kStopped && m_target < kStopped) {
        NWTask::Release(&m_task);
        // m_state is written after this notice, so the handler must not destroy the player from
        // within it.
        m_handler->OnPlayerClosed();
        m_state = kClosed;
    }
    return 1;
}

} // namespace FLVUtils
