/*
 * Turns RTMP packets into FLV tags and puts them in a file through asynchronous writes.
 * WritePacket holds packets back until a recording can start, AppendTag serialises the accepted
 * ones into the writer's pending buffer, and Flush hands that buffer to the one write that may be
 * in flight. A completion advances the file position and flushes what has gathered meanwhile.
 * Recorder and writer point at each other, and the link has to be cut before the writer may delete
 * itself.
 */
#include "FLVRecorder.h"

#include <fstream>
#include <initializer_list>
#include <string>

#include "DataFrame.h"
#include "FLVFileIO.h"
#include "MediaFileLocks.h"
#include "NWMP/NWAsyncFile.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWOpenFile.h"
#include "NWMP/NWTask.h"
#include "PPacket.h"

using namespace NW;

namespace RTMP {

namespace {

constexpr uint32_t kAudio = 8;
constexpr uint32_t kVideo = 9;
constexpr uint32_t kData = 18;
constexpr uint32_t kAvcCodec = 7;
constexpr uint32_t kAacFormat = 10;
// Signature, version 1, the flags for audio and video (4 + 1), the header length 9, then the zero
// previous-tag size that stands before the first tag.
constexpr uint8_t kFileHeader[13] = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9, 0, 0, 0, 0};

// Fills from the last byte backwards and drops bits beyond the width: 0x012345 in 3 bytes gives 01
// 23 45.
void PutBE(uint8_t* out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

// False for a payload shorter than two bytes. The payload is still written whole afterwards, so
// this must look without consuming.
bool FirstTwo(const PPacket& packet, uint8_t (&bytes)[2])
{
    return const_cast<NWBuffer&>(packet.m_payload).Peek(bytes, 2) == 2;
}

// An AVC or AAC sequence header: configuration, not a frame.
bool IsSequenceHeader(const PPacket& packet)
{
    // A video body starting 17 00 has codec 7 in the low half of its first byte; an audio body
    // starting AF 00 has format 10 in the high half. Any type but video is read as audio, so the
    // caller rules out data first.
    uint8_t head[2] = {};
    if (!FirstTwo(packet, head) || head[1] != 0) return false;
    return packet.m_header.type == kVideo ? (head[0] & 0x0F) == kAvcCodec : (head[0] >> 4) == kAacFormat;
}

uint32_t GetBE(const uint8_t* in, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | in[i];
    return value;
}

// The latest audio or video time among the last tags of an FLV file, walking back through the
// previous-tag sizes; 0 when there is none.
uint32_t LastMediaTime(const char* path, uint64_t size)
{
    constexpr int kTagsLooked = 64;
    std::ifstream file(path, std::ios::binary);
    uint64_t end = size;
    uint32_t latest = 0;
    for (int i = 0; i < kTagsLooked && end >= 13 + 15; ++i) {
        uint8_t previous[4];
        if (!file.seekg(std::streamoff(end - 4)) || !file.read(reinterpret_cast<char*>(previous), 4)) break;
        uint32_t tagSize = GetBE(previous, 4);
        if (tagSize < 11 || tagSize + 4 > end - 13) break;
        // The stored size counts the 11 header bytes but not its own 4: with the end at 1000 and a
        // size of 100, the tag starts at 896.
        uint64_t start = end - 4 - tagSize;
        uint8_t header[11];
        if (!file.seekg(std::streamoff(start)) || !file.read(reinterpret_cast<char*>(header), 11)) break;
        // Data tags are passed over because TagTime gives them a fixed time, not their place in
        // the media.
        if (header[0] == kAudio || header[0] == kVideo) {
            uint32_t time = GetBE(header + 4, 3) | uint32_t(header[7]) << 24;
            if (time > latest) latest = time;
        }
        end = start;
    }
    return latest;
}

} // namespace

// The file side of a recording. It outlives its recorder while accepted tags are still being
// written, so that closing never loses the end of a recording, and deletes itself after the
// last completion.
class FLVRecorder::Writer {
public:
    // The path stays locked for recording until its last write has completed.
    Writer(NWTask* task, NWAsyncFile* file, uint64_t position, std::string path)
        : m_file(file), m_position(position), m_path(std::move(path))
    {
        task->AddRef(&m_task);
    }
    ~Writer()
    {
        // The file reference goes before the path is unlocked, so that nobody can lock the path
        // while this writer still holds the file.
        NWAsyncFile::Release(&m_file);
        NWTask::Release(&m_task);
        FLVUtils::MediaFileLocks::EndRecording(m_path);
    }

    NWBuffer& Pending() { return m_pending; }
    // 0 or the error of the write request.
    int Flush()
    {
        // Bytes that arrive during a write stay pending until OnWriteDone calls here again.
        if (m_inFlight || m_pending.GetReadable() == 0) return 0;
        // The request needs a buffer that stays untouched until it completes, while AppendTag goes
        // on filling the pending one.
        m_writing.Reset(1);
        m_pending.MoveBlocksTo(m_writing, UINT32_MAX);
        m_pending.Reset(1);
        m_writingLength = m_writing.GetReadable();
        int result = m_file->Write(&m_writing, m_position, m_task, &m_request);
        // 53 counts as issued, like 0: the completion is still to come.
        if (result == 0 || result == 53) m_inFlight = true;
        return result == 53 ? 0 : result;
    }
    // The recorder lets go; the writer ends once nothing is left to write.
    void Orphan()
    {
        m_owner = nullptr;
        // A write in flight still points at this object, so then OnWriteDone does the deleting.
        // The caller must not use the writer after this call.
        if (!m_inFlight) delete this;
    }
    void SetOwner(FLVRecorder* owner) { m_owner = owner; }

private:
    static void _WriteDone(NWTask*, NWIOContext* record)
    {
        static_cast<Writer*>(record->m_context)->OnWriteDone();
    }
    void OnWriteDone()
    {
        // Cleared first, or the Flush below would not issue the next write.
        m_inFlight = false;
        m_position += m_request.m_done;
        int result = m_request.m_result;
        // A short write counts as a failure: its missing bytes are no longer pending, and the next
        // tag would follow a cut one.
        if (result == 0 && m_request.m_done < m_writingLength) result = 34;
        if (result == 0) result = Flush();
        if (result != 0) {
            nw_log_error(__FILE__, __LINE__, "FLVRecorder::OnWriteDone", "Recording write failed (%d) at %llu", result,
                         static_cast<unsigned long long>(m_position));
            m_pending.Reset(1);
            if (m_owner != nullptr) {
                // Both links are cut before the callback runs, so a callback that closes or
                // reopens the recorder no longer reaches this writer.
                FLVRecorder* owner = m_owner;
                owner->m_writer = nullptr;
                m_owner = nullptr;
                if (owner->m_onFailure != nullptr) owner->m_onFailure(owner->m_failureContext, result);
            }
        }
        // Reached by an orphan with nothing left to write and by a writer whose write has failed.
        if (!m_inFlight && m_owner == nullptr) delete this;
    }

    NWTask* m_task = nullptr;
    NWAsyncFile* m_file;
    uint64_t m_position;
    std::string m_path;
    NWBuffer m_pending;
    NWBuffer m_writing;
    uint32_t m_writingLength = 0;
    NWFileIOContext m_request{0, _WriteDone, this};
    bool m_inFlight = false;
    FLVRecorder* m_owner = nullptr;
};

FLVRecorder::FLVRecorder() = default;

FLVRecorder::~FLVRecorder()
{
    Close();
}

void FLVRecorder::SetFailureCallback(FailureCallback callback, void* context)
{
    m_onFailure = callback;
    m_failureContext = context;
}

int FLVRecorder::Open(NWTask* task, const char* path, bool append)
{
    Close();
    NWFileIOManager* manager = FLVUtils::FileIOManager();
    if (manager == nullptr) return 1;
    if (!FLVUtils::MediaFileLocks::BeginRecording(path)) {
        nw_log_warning(__FILE__, __LINE__, "FLVRecorder::Open", "%s is being recorded or played", path);
        return 30;
    }
    NWAsyncFile* file = new NWAsyncFile;
    if (file->Open(manager, path, NW_FILE_OPEN_ALWAYS) != 0) {
        // No writer exists yet that would unlock the path, so this exit does it.
        NWAsyncFile::Release(&file);
        FLVUtils::MediaFileLocks::EndRecording(path);
        return 30;
    }
    uint64_t position = append ? file->GetSize() : 0;
    m_writer = new Writer(task, file, position, path);
    m_writer->SetOwner(this);
    // A file that is continued has its header already. A new header only waits in the buffer until
    // the first tag or Close flushes it.
    if (!append || position == 0) m_writer->Pending().Write(kFileHeader, sizeof kFileHeader);
    m_started = false;
    m_videoSeen = false;
    // A player must not see time jump back: appended tags follow the file's last one.
    m_continuing = append && position > 0;
    // With a last time of 5000 the new tags continue at 5001.
    m_continueAt = m_continuing ? LastMediaTime(path, position) + 1 : 0;
    m_firstTimeSeen = false;
    ClearKept();
    return 0;
}

void FLVRecorder::Close()
{
    ClearKept();
    if (m_writer == nullptr) return;
    Writer* writer = m_writer;
    m_writer = nullptr;
    // Flush must come before Orphan, which deletes a writer that has no write in flight, along
    // with its pending bytes.
    writer->Flush();
    writer->Orphan();
}

void FLVRecorder::ClearKept()
{
    delete m_metadata;
    delete m_videoConfig;
    delete m_audioConfig;
    m_metadata = m_videoConfig = m_audioConfig = nullptr;
}

void FLVRecorder::Keep(PPacket*& slot, const PPacket& packet)
{
    delete slot;
    slot = new PPacket(packet);
}

int FLVRecorder::WritePacket(const PPacket& packet)
{
    if (m_writer == nullptr) return 25;
    uint32_t type = packet.m_header.type;
    if (type != kAudio && type != kVideo && type != kData) return 0;
    // Until the first frame goes out, metadata and codec configurations are only kept, the newest
    // of each, and frames that cannot start a recording are dropped.
    if (!m_started) {
        uint8_t head[2] = {};
        bool flags = FirstTwo(packet, head);
        if (type == kData) {
            Keep(m_metadata, packet);
            StripSetDataFrame(*m_metadata);
            return 0;
        }
        if (type == kVideo) {
            // Set even when the packet itself is dropped, so that audio waits for a key frame from
            // here on.
            m_videoSeen = true;
            if (!flags) return 0;
            if ((head[0] & 0x0F) == kAvcCodec && head[1] == 0) {
                Keep(m_videoConfig, packet);
                m_videoConfig->m_header.flags |= PHeader::kVideoKeyFrame | PHeader::kVideoConfig;
                return 0;
            }
            // Frame type 1 is a key frame; the others build on earlier frames that the file would
            // lack.
            if ((head[0] >> 4) != 1) return 0;
        } else {
            if (!flags) return 0;
            if ((head[0] >> 4) == kAacFormat && head[1] == 0) {
                Keep(m_audioConfig, packet);
                return 0;
            }
            // Audio waits for the first key frame unless the stream has shown no video at all.
            if (m_videoSeen) return 0;
        }
        // The kept packets go ahead of the starting frame because a player needs the
        // configurations to decode it.
        m_started = true;
        for (PPacket* kept : {m_metadata, m_videoConfig, m_audioConfig})
            if (kept != nullptr) AppendTag(*kept);
        ClearKept();
    }
    if (type == kData && HasSetDataFrame(packet)) {
        PPacket stripped(packet);
        StripSetDataFrame(stripped);
        AppendTag(stripped);
    } else {
        AppendTag(packet);
    }
    // Bytes pile up here while a write is running. They are dropped, the running write completes,
    // and the caller learns of the end from the return value, not from the failure callback.
    if (m_writer->Pending().GetReadable() > kMaxPendingBytes) {
        nw_log_error(__FILE__, __LINE__, "FLVRecorder::WritePacket", "Recording falls behind by %u bytes: ended",
                     m_writer->Pending().GetReadable());
        Writer* writer = m_writer;
        m_writer = nullptr;
        writer->Pending().Reset(1);
        writer->Orphan();
        return 34;
    }
    int result = m_writer->Flush();
    if (result != 0) {
        nw_log_error(__FILE__, __LINE__, "FLVRecorder::WritePacket", "Recording write not issued (%d)", result);
        Writer* writer = m_writer;
        // Cleared before Orphan, which may delete the writer.
        m_writer = nullptr;
        writer->Pending().Reset(1);
        writer->Orphan();
    }
    return result;
}

uint32_t FLVRecorder::TagTime(const PPacket& packet)
{
    uint32_t type = packet.m_header.type;
    uint32_t time = packet.m_header.timestamp;
    if (!m_continuing) return type == kData ? 0 : time;
    if (type == kData || !m_firstTimeSeen) {
        // The kept headers and the first frame all start the continuation.
        if (type != kData && !IsSequenceHeader(packet)) {
            // Only a frame sets the base for later times; a sequence header before it is written
            // at the continuation time and leaves the base open.
            m_firstTimeSeen = true;
            m_firstTime = time;
        }
        return m_continueAt;
    }
    // With a continuation at 5001 and a first frame at 120000, a frame at 120040 is written at
    // 5041. A time before the first frame's is held at 5001, so the subtraction cannot wrap.
    return time >= m_firstTime ? m_continueAt + (time - m_firstTime) : m_continueAt;
}

void FLVRecorder::AppendTag(const PPacket& packet)
{
    NWBuffer& out = m_writer->Pending();
    uint32_t type = packet.m_header.type;
    uint32_t size = packet.m_payload.GetReadable();
    uint32_t timestamp = TagTime(packet);
    uint8_t header[11];
    header[0] = static_cast<uint8_t>(type);
    PutBE(header + 1, size, 3);
    // The low 24 bits come first and the top 8 after them: 0x01020304 is stored as 02 03 04 01.
    PutBE(header + 4, timestamp & 0xFFFFFF, 3);
    header[7] = static_cast<uint8_t>(timestamp >> 24);
    PutBE(header + 8, 0, 3);
    out.Write(header, sizeof header);
    NWBuffer& payload = const_cast<NWBuffer&>(packet.m_payload);
    // Writing the tag moves the payload's read position, which is put back after the loop because
    // the caller's packet must look unchanged.
    uint32_t start = payload.GetReadPos();
    uint32_t n = 0;
    while (uint8_t* bytes = payload.ReadPtr(NWBuffer::kBlockSize, n)) out.Write(bytes, n);
    payload.Rewind();
    payload.Skip(start);
    uint8_t previous[4];
    // Includes the tag header, so a 100-byte body gives 111; LastMediaTime walks back by this
    // number.
    PutBE(previous, size + 11, 4);
    out.Write(previous, sizeof previous);
}

} // namespace RTMP
