/*
 * Turns an FLV file into a list of tag records and a summary, keeps both in an index file and
 * answers players from them. BuildIndex scans the media and writes the file; Load checks that the
 * file is current and rebuilds it if not; both can go on to LoadRecords, which fills the memory
 * that FindKeyframe, BuildMetaData and GetSeqHeader read. OpenMedia has to come before ReadMedia,
 * as it makes the shared reader. m_lock guards that reader, the handler list and the finished and
 * ready flags, but not the records.
 */
#include "FLVIndex.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "AMFScalars.h"
#include "AMFString.h"
#include "AMFTable.h"
#include "FLVFileIO.h"
#include "FLVPlayerHandler.h"
#include "FLVScanner.h"
#include "MediaFileLocks.h"
#include "NWMP/NWAsyncFile.h"
#include "NWMP/NWBlockReader.h"
#include "NWMP/NWBufferStream.h"
#include "NWMP/NWMutex.h"
#include "PPacket.h"

using namespace NW;

namespace FLVUtils {

namespace {

constexpr uint32_t kData = 18;

// Seconds since 1970 as stat reports them, -1 when it fails.
int64_t ModificationTime(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 ? int64_t(info.st_mtime) : -1;
}

// Gives 0 when fstat fails, which ReadPrefix then turns down as too short.
uint64_t FileSize(std::FILE* file)
{
    struct stat info;
    return fstat(fileno(file), &info) == 0 ? uint64_t(info.st_size) : 0;
}

bool Exists(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0;
}

// Most significant byte first: 0x0102 in 4 bytes becomes 00 00 01 02. A value wider than the field
// loses its high bytes.
void PutBE(uint8_t* out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<uint8_t>(value);
        value >>= 8;
    }
}

uint64_t GetBE(const uint8_t* in, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | in[i];
    return value;
}

bool WriteBlock(std::FILE* out, const FLVSeqHeader& header)
{
    uint8_t record[FLVTag::kSize];
    FLVSeqHeader copy = header;
    // Taken from the body itself, since ReadBlock relies on this field to know how many bytes
    // follow the record.
    copy.m_bodySize = uint32_t(header.m_body.size());
    copy.Encode(record);
    return std::fwrite(record, 1, sizeof record, out) == sizeof record &&
           (header.m_body.empty() || std::fwrite(header.m_body.data(), 1, header.m_body.size(), out) == header.m_body.size());
}

// left is what remains of the file from the current position. On false the header may already be
// partly overwritten, so callers must not use it.
bool ReadBlock(std::FILE* in, uint64_t left, FLVSeqHeader& header)
{
    uint8_t record[FLVTag::kSize];
    if (left < sizeof record || std::fread(record, 1, sizeof record, in) != sizeof record) return false;
    header.Decode(record);
    // A damaged size must not make us allocate more than the file holds.
    if (header.m_bodySize > left - sizeof record) return false;
    header.m_body.resize(header.m_bodySize);
    return header.m_bodySize == 0 || std::fread(header.m_body.data(), 1, header.m_bodySize, in) == header.m_bodySize;
}

} // namespace

FLVIndex::FLVIndex() = default;

FLVIndex::~FLVIndex()
{
    if (m_file != nullptr) NWAsyncFile::Release(&m_file);
    // Ends only what OpenMedia began; an index that never opened its media, as in GetStreamLength,
    // has nothing to end.
    if (m_playing) MediaFileLocks::EndPlaying(m_mediaName);
}

void FLVIndex::ClearRecords()
{
    // Pointers handed out by Record end here, because the blocks behind them are freed.
    m_blocks.clear();
    m_recordCount = 0;
    m_keyframes.clear();
    m_hasAac = m_hasAvc = false;
}

void FLVIndex::Append(const FLVTag& record)
{
    // A new block is due at 0, 1000, 2000 and so on; record 1234 sits in block 1 at place 234.
    // Blocks stay where they are when m_blocks grows, so pointers from Record remain good.
    if (m_recordCount % kBlockSize == 0) m_blocks.push_back(std::make_unique<FLVTagArrayData>());
    (*m_blocks.back())[m_recordCount % kBlockSize] = record;
    if (record.m_keyframe) m_keyframes.push_back(m_recordCount);
    ++m_recordCount;
}

const FLVTag* FLVIndex::Record(uint32_t number) const
{
    return number < m_recordCount ? &(*m_blocks[number / kBlockSize])[number % kBlockSize] : nullptr;
}

int FLVIndex::BuildIndex(const char* media, const char* index, bool load)
{
    if (Exists(index)) return 39;
    std::FILE* in = std::fopen(media, "rb");
    if (in == nullptr) return 30;
    std::FILE* out = std::fopen(index, "wb");
    if (out == nullptr) {
        std::fclose(in);
        return 34;
    }
    // Bytes 0 to 4 hold the letters, version and revision, 5 to 12 the media's modification time,
    // 13 to 16 the index length and 17 to 69 the header. The last two are known only after the
    // scan, so zeros hold their places; a file whose writing broke off keeps length 0, which Load
    // finds unequal to its size.
    uint8_t prefix[kRecordsOffset] = {'I', 'D', 'X', kVersion, kRevision};
    PutBE(prefix + 5, uint64_t(ModificationTime(media)), 8);
    FLVIndexHeader().Encode(prefix + kPrefixSize);
    bool written = std::fwrite(prefix, 1, sizeof prefix, out) == sizeof prefix;
    FLVScanner scanner;
    int result = scanner.Scan(in, FileSize(in), [&](const FLVTag& record) {
        uint8_t bytes[FLVTag::kSize];
        record.Encode(bytes);
        return std::fwrite(bytes, 1, sizeof bytes, out) == sizeof bytes;
    });
    std::fclose(in);
    // Other scan errors go on to the common check below and come out as 34.
    if (result == 30) {
        std::fclose(out);
        unlink(index);
        return 30;
    }
    const FLVIndexHeader& header = scanner.m_header;
    // LoadRecords reads these back in the same order, straight after the last record: AAC, then
    // AVC.
    if (header.hasAac) written = written && WriteBlock(out, scanner.m_aac);
    if (header.hasAvc) written = written && WriteBlock(out, scanner.m_avc);
    long length = std::ftell(out);
    uint8_t tail[4 + FLVIndexHeader::kSize];
    PutBE(tail, uint64_t(length), 4);
    header.Encode(tail + 4);
    // Goes back to offset 13 and writes the real length and header over the zeros. This happens
    // last, and only when all before it succeeded, so a matching length marks a finished file.
    written = written && result == 0 && length > 0 && std::fseek(out, 13, SEEK_SET) == 0 &&
              std::fwrite(tail, 1, sizeof tail, out) == sizeof tail;
    // fclose stands on the left so that the file is closed even after a failed write; its result
    // counts because buffered bytes may reach the disk only here.
    written = std::fclose(out) == 0 && written;
    if (!written) {
        unlink(index);
        return 34;
    }
    m_indexName = index;
    if (load) LoadRecords(index);
    return 0;
}

// Leaves the file position at the header, where LoadRecords goes on reading.
bool FLVIndex::ReadPrefix(std::FILE* file, uint64_t size)
{
    uint8_t prefix[kPrefixSize];
    if (size < kPrefixSize || std::fread(prefix, 1, sizeof prefix, file) != sizeof prefix || prefix[0] != 'I' ||
        prefix[1] != 'D' || prefix[2] != 'X')
        return false;
    m_version = prefix[3];
    m_revision = prefix[4];
    m_mediaTime = static_cast<int64_t>(GetBE(prefix + 5, 8));
    m_indexLength = static_cast<uint32_t>(GetBE(prefix + 13, 4));
    return true;
}

int FLVIndex::Load(const char* media, const char* index, bool load)
{
    std::FILE* file = std::fopen(index, "rb");
    if (file == nullptr) return 30;
    uint64_t size = FileSize(file);
    // An index without its prefix is stale whatever an earlier load found.
    if (!ReadPrefix(file, size)) m_version = 0;
    std::fclose(file);
    // The revision is read but not compared, so only a change of kVersion makes existing index
    // files stale.
    if (ModificationTime(media) != m_mediaTime || m_version != kVersion || size != m_indexLength) {
        // Has to go first, because BuildIndex answers 39 while the file exists.
        unlink(index);
        return BuildIndex(media, index, load);
    }
    return load ? LoadRecords(index) : 0;
}

int FLVIndex::LoadRecords(const char* index)
{
    std::FILE* file = std::fopen(index, "rb");
    if (file == nullptr) return 30;
    uint64_t size = FileSize(file);
    uint8_t header[FLVIndexHeader::kSize];
    if (!ReadPrefix(file, size) || std::fread(header, 1, sizeof header, file) != sizeof header) {
        std::fclose(file);
        return 30;
    }
    m_header.Decode(header);
    ClearRecords();
    // Cannot wrap: the 17 prefix bytes and 53 header bytes have just been read.
    uint64_t left = size - kRecordsOffset;
    // Sized for what the file can hold, not for what a damaged header claims.
    m_blocks.reserve(std::min<uint64_t>(m_header.records, left / FLVTag::kSize) / kBlockSize + 1);
    m_keyframes.reserve(std::min<uint64_t>(m_header.keyframes, left / FLVTag::kSize));
    uint8_t bytes[FLVTag::kSize];
    // Ends at whichever is fewer, the records promised or those present, so a cut file yields what
    // it still has instead of an error.
    while (m_recordCount < m_header.records && left >= FLVTag::kSize) {
        if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) break;
        left -= FLVTag::kSize;
        FLVTag record;
        record.Decode(bytes);
        record.m_keyframe = record.m_keyframe != 0;
        Append(record);
    }
    m_hasAac = m_header.hasAac && ReadBlock(file, left, m_aac);
    // m_hasAac is set only after ReadBlock found the whole block within left, so this cannot wrap
    // either.
    if (m_hasAac) left -= FLVTag::kSize + m_aac.m_bodySize;
    m_hasAvc = m_header.hasAvc && ReadBlock(file, left, m_avc);
    std::fclose(file);
    m_indexName = index;
    return 0;
}

int FLVIndex::FindKeyframe(int64_t time, uint32_t& record) const
{
    size_t n = m_keyframes.size();
    if (n == 0) return 30;
    auto at = [&](size_t i) { return int64_t(Record(m_keyframes[i])->m_timestamp); };
    auto answer = [&](size_t i) {
        record = Record(m_keyframes[i])->m_recordNumber;
        return 0;
    };
    int64_t last = at(n - 1);
    // Also keeps a last timestamp of 0 away from the division below.
    if (last <= 0 || time > last) return answer(n - 1);
    // A time at or before the first keyframe (a negative one too) starts at the first.
    if (time <= at(0)) return answer(0);
    // Guesses the place as if keyframes were evenly spaced; the walks below correct it. With
    // keyframes at 0, 2000, 4000 and 6000 and time 2900, i is 3 * 2900 / 6000 = 1; 2000 is 900
    // away and 4000 is 1100 away, so the one at 2000 is answered. The product may wrap at 32 bits,
    // which only lowers the guess and lengthens the walk.
    size_t i = uint32_t(uint32_t(n - 1) * uint32_t(time)) / uint32_t(last);
    int64_t t = time;
    if (at(i) == t) return answer(i);
    if (at(i) < t) {
        size_t prev = i;
        for (size_t j = i + 1; j < n; ++j) {
            // Stops at the first keyframe whose successor is no nearer; the second condition steps
            // over equal timestamps. On a tie this upward walk keeps the earlier keyframe.
            if (std::llabs(at(prev) - t) <= std::llabs(at(j) - t) && at(j) > at(prev)) return answer(prev);
            prev = j;
        }
        return answer(n - 1);
    }
    size_t prev = i;
    // The same walk downwards, where a tie keeps the later keyframe.
    for (size_t j = i; j-- > 0;) {
        if (std::llabs(at(prev) - t) <= std::llabs(at(j) - t) && at(j) < at(prev)) return answer(prev);
        prev = j;
    }
    return answer(0);
}

int FLVIndex::BuildMetaData(int32_t start, int32_t duration, RTMP::PPacket& packet) const
{
    uint32_t whole = m_header.duration;
    uint32_t from = static_cast<uint32_t>(start);
    uint32_t wanted = static_cast<uint32_t>(duration);
    uint32_t length;
    // The part that will be played, cut to what the file has: of 60000 ms, start 50000 and
    // duration 20000 leave 10000. A start at or past the end gives 0, and a duration of 0 or less
    // means up to the end.
    if (start > 0) length = whole <= from ? 0 : (duration > 0 ? std::min(whole - from, wanted) : whole - from);
    else length = duration > 0 ? std::min(whole, wanted) : whole;
    AMFUtils::AMF0Object info;
    // Seconds, cut to hundredths: 12345 ms becomes 1234 * 0.01 = 12.34.
    info.SetNumber("duration", double(length / 10) * 0.01);
    info.SetNumber("height", m_header.height);
    info.SetNumber("width", m_header.width);
    info.SetNumber("videocodecid", m_header.videoCodec);
    info.SetNumber("videodatarate", m_header.videoDataRate);
    info.SetNumber("framerate", m_header.frameRate);
    info.SetNumber("audiocodecid", m_header.audioCodec);
    info.SetNumber("audiosamplerate", m_header.sampleRate);
    info.SetNumber("audiosamplesize", m_header.sampleSize);
    info.SetBool("stereo", m_header.stereo != 0);
    info.SetNumber("filesize", double(m_header.fileSize));
    packet.m_payload.Reset(1);
    NWBufferWriter out(&packet.m_payload, false);
    AMFUtils::AMFString name("onMetaData");
    name.Write(out);
    info.Write(out);
    packet.m_header.type = kData;
    packet.m_header.length = packet.m_payload.GetReadable();
    return 1;
}

int FLVIndex::GetSeqHeader(RTMP::PPacket& packet, bool audio) const
{
    if (!(audio ? m_hasAac : m_hasAvc)) return 0;
    const FLVSeqHeader& header = audio ? m_aac : m_avc;
    packet.m_payload.Reset(1);
    packet.m_header.type = header.m_type;
    packet.m_header.timestamp = header.m_timestamp;
    packet.m_header.length = uint32_t(header.m_body.size());
    packet.m_payload.Write(header.m_body.data(), uint32_t(header.m_body.size()));
    return 1;
}

int FLVIndex::OpenMedia(const char* media)
{
    NWFileIOManager* manager = FileIOManager();
    if (manager == nullptr) return 1;
    if (!MediaFileLocks::BeginPlaying(media)) return 30;
    m_mediaName = media;
    // Set before the open, so that the destructor calls EndPlaying even if the open fails.
    m_playing = true;
    NWMutexLock hold(m_lock);
    m_file = new NWAsyncFile;
    int result = m_file->Open(manager, media, 0);
    if (result != 0) NWAsyncFile::Release(&m_file);
    else m_reader = std::make_shared<NWBlockReader>(m_file);
    return result;
}

int FLVIndex::ReadMedia(NWBuffer* buffer, uint32_t size, uint64_t position, NWTask* task, NWFileIOContext* request)
{
    // The copy keeps the reader alive for this call and lets the lock go before the read is
    // issued.
    std::shared_ptr<NWBlockReader> reader;
    {
        NWMutexLock hold(m_lock);
        reader = m_reader;
    }
    if (!reader) return 30;
    // The players of one file share its block reads.
    return reader->Read(buffer, size, position, task, request);
}

void FLVIndex::AddHandler(FLVPlayerHandler* handler, bool notify)
{
    NWMutexLock hold(m_lock);
    if (std::find(m_handlers.begin(), m_handlers.end(), handler) == m_handlers.end()) m_handlers.push_back(handler);
    // Listing the handler and testing m_finished under one lock means that a handler added with
    // notify while SetReady is running hears the notice either here or there.
    if (notify && m_finished) handler->OnIndexReady();
}

void FLVIndex::RemoveHandler(FLVPlayerHandler* handler)
{
    NWMutexLock hold(m_lock);
    std::erase(m_handlers, handler);
}

void FLVIndex::SetReady(bool loaded)
{
    NWMutexLock hold(m_lock);
    m_finished = true;
    m_ready = loaded;
    // Called with the lock held, so a RemoveHandler from another thread waits until the notices
    // are out.
    for (FLVPlayerHandler* handler : m_handlers) handler->OnIndexReady();
}

bool FLVIndex::IsReady()
{
    NWMutexLock hold(m_lock);
    return m_ready;
}

int64_t GetStreamLength(const char* media)
{
    // A file being recorded is not open for reading.
    if (MediaFileLocks::IsRecording(media)) return -1;
    std::string index = std::string(media) + ".idx";
    // Serves only to bring the index file up to date, without loading records; the duration is
    // then read straight from the file's header.
    FLVIndex probe;
    int result = Exists(index.c_str()) ? probe.Load(media, index.c_str(), false)
                                       : probe.BuildIndex(media, index.c_str(), false);
    if (result != 0) return -1;
    std::FILE* file = std::fopen(index.c_str(), "rb");
    if (file == nullptr) return -1;
    uint8_t bytes[FLVIndexHeader::kSize];
    int64_t length = -1;
    if (FileSize(file) > 16 && std::fseek(file, FLVIndex::kPrefixSize, SEEK_SET) == 0 &&
        std::fread(bytes, 1, sizeof bytes, file) == sizeof bytes) {
        FLVIndexHeader header;
        header.Decode(bytes);
        length = header.duration;
    }
    std::fclose(file);
    return length;
}

} // namespace FLVUtils
