#pragma once
// The index of one FLV file: built by a scan into a companion ".idx" file (big-endian prefix and
// header, little-endian records), loaded from it while it is current, and shared by every player
// of the file together with one asynchronous read handle. Records, headers and the ready state
// are written before the index is marked ready and only read afterwards.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FLVIndexHeader.h"
#include "FLVSeqHeader.h"
#include "NWMP/NWMutex.h"

namespace NW {
class NWAsyncFile;
class NWBlockReader;
class NWBuffer;
class NWFileIOContext;
class NWTask;
}

namespace RTMP {
class PPacket;
}

namespace FLVUtils {

class FLVPlayerHandler;

class FLVIndex {
public:
    static constexpr uint8_t kVersion = 3;
    static constexpr uint8_t kRevision = 5;
    static constexpr uint32_t kPrefixSize = 17;
    static constexpr uint32_t kRecordsOffset = kPrefixSize + FLVIndexHeader::kSize;
    static constexpr uint32_t kBlockSize = 1000;

    FLVIndex();
    ~FLVIndex();
    FLVIndex(const FLVIndex&) = delete;
    FLVIndex& operator=(const FLVIndex&) = delete;

    // 0; 39 when the index file exists; 30 when the media file cannot be opened or is no FLV
    // file; 34 when the index file cannot be written.
    int BuildIndex(const char* media, const char* index, bool load);
    // Rebuilds a stale index file. 0, 30 when the index file cannot be opened, or the rebuild's.
    int Load(const char* media, const char* index, bool load);
    // 0, or 30 when the index file cannot be opened or carries no index prefix.
    int LoadRecords(const char* index);

    // 0 and the record number of the keyframe nearest the time; 30 without keyframes.
    int FindKeyframe(int64_t time, uint32_t& record) const;
    // Fills a data message with onMetaData for a play from start for duration (ms); returns 1.
    int BuildMetaData(int32_t start, int32_t duration, RTMP::PPacket& packet) const;
    // 1 with the AAC (audio) or AVC sequence header in the packet, 0 when the file has none.
    int GetSeqHeader(RTMP::PPacket& packet, bool audio) const;
    // Null past the last record.
    const FLVTag* Record(uint32_t number) const;
    uint32_t RecordCount() const { return m_recordCount; }
    const FLVIndexHeader& Header() const { return m_header; }
    const std::string& IndexName() const { return m_indexName; }
    int64_t MediaTime() const { return m_mediaTime; }

    // The shared read handle. 0, or the open's error.
    int OpenMedia(const char* media);
    // 30 when the media file is not open, else the read's result.
    int ReadMedia(NW::NWBuffer* buffer, uint32_t size, uint64_t position, NW::NWTask* task,
                  NW::NWFileIOContext* request);

    // A handler added with notify to a finished index hears OnIndexReady at once; the listed
    // ones hear it when the index finishes (loaded or failed).
    void AddHandler(FLVPlayerHandler* handler, bool notify);
    void RemoveHandler(FLVPlayerHandler* handler);
    // Marks the index finished: loaded (ready) or not, and tells the listed handlers.
    void SetReady(bool loaded = true);
    bool IsReady();

private:
    using FLVTagArrayData = std::array<FLVTag, kBlockSize>;

    void ClearRecords();
    void Append(const FLVTag& record);
    bool ReadPrefix(std::FILE* file, uint64_t size);

    NW::NWMutex m_lock;
    std::string m_mediaName;
    std::string m_indexName;
    uint8_t m_version = 0;
    uint8_t m_revision = 0;
    int64_t m_mediaTime = 0;
    uint32_t m_indexLength = 0;
    FLVIndexHeader m_header;
    std::vector<std::unique_ptr<FLVTagArrayData>> m_blocks;
    uint32_t m_recordCount = 0;
    std::vector<uint32_t> m_keyframes;
    bool m_hasAac = false;
    bool m_hasAvc = false;
    FLVSeqHeader m_aac;
    FLVSeqHeader m_avc;
    NW::NWAsyncFile* m_file = nullptr;
    std::shared_ptr<NW::NWBlockReader> m_reader;
    bool m_playing = false;
    std::vector<FLVPlayerHandler*> m_handlers;
    bool m_finished = false;
    bool m_ready = false;
};

// The duration of the media file in ms from its index (built when needed), or -1.
int64_t GetStreamLength(const char* media);

} // namespace FLVUtils
