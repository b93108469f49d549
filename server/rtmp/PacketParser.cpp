/*
 * Turns the received byte stream of an RTMP connection into chunk bodies, whatever pieces the
 * bytes arrive in. Parse runs one step per state and only when m_need bytes are buffered, so a
 * step can read its field whole and never has to resume halfway. The steps pass the current
 * chunk's format and channel along in members, while everything that must outlive a chunk sits in
 * the channel's record in m_streams. _ReadChunkData ends the cycle by calling the handler and
 * going back to the basic header.
 */
#include "PacketParser.h"
#include "ClientLogRate.h"

#include <algorithm>

#include "NWMP/NWLogFunctions.h"

using namespace NW;

namespace RTMP {

namespace {

// In the 24-bit timestamp field this value means that the real time follows as four extra bytes.
constexpr uint32_t kExtendedMark = 0xFFFFFF;
// Indexed by chunk formats 0 to 2; format 3 has no message header and must branch off before the
// lookup.
constexpr uint32_t kMessageHeaderSize[3] = {11, 7, 3};

uint32_t Be24(const uint8_t* b)
{
    return uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
}

} // namespace

PacketParser::PacketParser(IChunkHandler* handler) : m_handler(handler), m_scratch(kDefaultChunkSize) {}

void PacketParser::SetChunkSize(uint32_t size)
{
    // The scratch buffer grows before the next chunk body: the handler that changes the size may
    // still hold the bytes of the current one.
    m_chunkSize = size;
}

int PacketParser::ApplyPeerChunkSize(uint32_t size)
{
    if (size > m_maxMessageSize) {
        static ClientLogRate rate("RTMP::PacketParser::ApplyPeerChunkSize");
        if (rate.Admit())
            nw_log_error(__FILE__, __LINE__, "RTMP::PacketParser::ApplyPeerChunkSize",
                         "Set Chunk Size of %u bytes exceeds the message size limit of %u bytes, connection to be "
                         "closed!",
                         size, m_maxMessageSize);
        return kFailed;
    }
    if (size > 0) SetChunkSize(size);
    return kOk;
}

// The chunk size and the message size limit stay as they were set.
void PacketParser::Reset()
{
    m_streams.Clear();
    m_buffer.Reset(1);
    m_state = kBasicHeader;
    m_need = 1;
}

int PacketParser::Parse()
{
    int result = kOk;
    // A need of 0 passes even with an empty buffer, which is how a zero-length message still
    // reaches the handler.
    while (result == kOk && m_buffer.GetReadable() >= m_need) {
        switch (m_state) {
        case kBasicHeader: result = _ReadBasicHeader(); break;
        case kBasicHeaderId: result = _ReadBasicHeaderId(); break;
        case kMessageHeader: result = _ReadMessageHeader(); break;
        case kExtendedTimestamp: result = _ReadExtendedTimestamp(); break;
        case kChunkData: result = _ReadChunkData(); break;
        }
    }
    // A connection between messages keeps no block.
    if (m_buffer.GetReadable() == 0)
        m_buffer.Reset(0);
    else if (m_buffer.GetReadPos() >= NWBuffer::kBlockSize)
        m_buffer.Compact();
    return result;
}

// The buffered bytes are dropped because after a bad header the start of the next chunk is
// unknown. The records in m_streams stay.
int PacketParser::Fail(const char* reason)
{
    static ClientLogRate rate("RTMP::PacketParser::Parse");
    if (rate.Admit()) nw_log_fatal(__FILE__, __LINE__, "RTMP::PacketParser::Parse", "%s", reason);
    m_buffer.Reset(1);
    m_state = kBasicHeader;
    m_need = 1;
    return kFailed;
}

int PacketParser::_ReadBasicHeader()
{
    uint8_t byte = 0;
    m_buffer.Read(&byte, 1);
    m_format = byte >> 6;
    m_basicByte = byte & 0x3F;
    // Values 0 and 1 announce one or two more id bytes; 2 to 63 are the channel itself.
    if (m_basicByte < 2) {
        m_state = kBasicHeaderId;
        m_need = m_basicByte + 1;
        return kOk;
    }
    m_channel = m_basicByte;
    return _PrepareMessageHeader();
}

int PacketParser::_ReadBasicHeaderId()
{
    uint8_t b[2] = {};
    m_buffer.Read(b, m_need);
    // The low byte comes first and ids start at 64: bytes 2 and 1 give 2 + 256 + 64 = 322.
    m_channel = (m_need == 1 ? b[0] : uint32_t(b[0]) | uint32_t(b[1]) << 8) + 64;
    return _PrepareMessageHeader();
}

int PacketParser::_PrepareMessageHeader()
{
    if (m_format == 3)
        return _ContinueChunk();
    m_state = kMessageHeader;
    m_need = kMessageHeaderSize[m_format];
    return kOk;
}

void PacketParser::ApplyTimestamp(PHeader& record, uint32_t field)
{
    if (m_format == 0) {
        record.timestamp = field;
        record.timestampDelta = field;
    } else if (m_format < 3) {
        record.timestamp += field;
        // Kept for later format-3 headers: if a field of 40 moves the time from 1000 to 1040, a
        // format-3 message start makes it 1080. Continuation chunks have finishedSize above 0 and
        // leave the time alone.
        record.timestampDelta = field;
    } else if (record.finishedSize == 0) {
        record.timestamp += record.timestampDelta;
    }
}

int PacketParser::_ReadMessageHeader()
{
    uint8_t b[11];
    m_buffer.Read(b, m_need);
    PHeader& record = m_streams.Lookup(m_channel);
    record.channel = m_channel;
    // Format 1 ends after the type and format 2 after the timestamp field, so whatever a header
    // omits keeps the record's earlier value.
    if (m_format <= 1) {
        uint32_t length = Be24(b + 3);
        if (length > m_maxMessageSize) {
            static ClientLogRate rate("RTMP::PacketParser::_ReadMessageHeader");
            if (rate.Admit())
                nw_log_error(__FILE__, __LINE__, "RTMP::PacketParser::_ReadMessageHeader",
                             "Message of %u bytes on chunk stream %u exceeds the limit of %u bytes", length,
                             m_channel, m_maxMessageSize);
            return Fail("Invalid chunk header, connection to be closed!");
        }
        record.length = length;
        record.type = b[6];
    }
    if (m_format == 0)
        record.streamId = uint32_t(b[7]) | uint32_t(b[8]) << 8 | uint32_t(b[9]) << 16 | uint32_t(b[10]) << 24;
    // A new header starts a new message, whatever was left of the previous one.
    record.finishedSize = 0;
    uint32_t field = Be24(b);
    // The mark is no time, so applying the timestamp waits until _ReadExtendedTimestamp has the
    // real value.
    if (field == kExtendedMark) {
        record.flags |= PHeader::kExtendedTimestamp;
    } else {
        record.flags &= ~PHeader::kExtendedTimestamp;
        ApplyTimestamp(record, field);
    }
    return _AfterMessageHeader();
}

int PacketParser::_AfterMessageHeader()
{
    PHeader& record = m_streams.Lookup(m_channel);
    if (record.flags & PHeader::kExtendedTimestamp) {
        m_state = kExtendedTimestamp;
        m_need = 4;
        return kOk;
    }
    if (record.length != 0)
        return _RequireChunkData();
    // An empty message has no body to wait for, yet it still passes through _ReadChunkData.
    m_state = kChunkData;
    m_need = 0;
    return kOk;
}

int PacketParser::_ContinueChunk()
{
    PHeader& record = m_streams.Lookup(m_channel);
    record.channel = m_channel;
    // With the flag set, four extended bytes follow this format-3 header too, and the time is
    // applied once they are read.
    if (!(record.flags & PHeader::kExtendedTimestamp))
        ApplyTimestamp(record, 0);
    return _AfterMessageHeader();
}

int PacketParser::_ReadExtendedTimestamp()
{
    uint8_t b[4];
    m_buffer.Read(b, 4);
    PHeader& record = m_streams.Lookup(m_channel);
    uint32_t field = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    // At a message start the field replaces the stored increment before ApplyTimestamp adds it; on
    // a continuation chunk the bytes are merely consumed.
    if (m_format == 3 && record.finishedSize == 0)
        record.timestampDelta = field;
    ApplyTimestamp(record, field);
    return _RequireChunkData();
}

int PacketParser::_RequireChunkData()
{
    PHeader& record = m_streams.Lookup(m_channel);
    if (record.finishedSize >= record.length)
        return Fail("Invalid chunk header, connection to be closed!");
    m_state = kChunkData;
    m_need = std::min(record.length - record.finishedSize, m_chunkSize);
    return kOk;
}

int PacketParser::_ReadChunkData()
{
    PHeader& record = m_streams.Lookup(m_channel);
    // A 300-byte message at chunk size 128 comes as 128, 128 and 44 bytes: first, middle and last
    // chunk.
    uint32_t n = std::min(record.length - record.finishedSize, m_chunkSize);
    record.finishedSize += n;
    record.chunkSize = n;
    // By what has arrived, not by the chunk size: the size may change in the middle of a message.
    if (n == record.length)
        record.chunkType = PHeader::kOnlyChunk;
    else if (record.finishedSize == n)
        record.chunkType = PHeader::kFirstChunk;
    else if (record.finishedSize == record.length)
        record.chunkType = PHeader::kLastChunk;
    else
        record.chunkType = PHeader::kMiddleChunk;
    if (m_scratch.size() < n)
        m_scratch.resize(n);
    m_buffer.Read(m_scratch.data(), n);
    bool complete = record.finishedSize >= record.length;
    // The handler may change the chunk size; the record stays valid until the next lookup.
    PHeader delivered = record;
    // The handler's copy keeps the full finishedSize, while the record returns to 0 so that a
    // following format-3 header starts a new message.
    if (complete)
        record.finishedSize = 0;
    // Set before the handler runs, so that a non-zero result leaves the parser at a chunk
    // boundary.
    m_state = kBasicHeader;
    m_need = 1;
    int result = m_handler->OnChunk(delivered, m_scratch.data(), n);
    // Chunks above the usual sizes are rare: their room is not kept for the connection's life.
    if (m_scratch.size() > kKeptScratchSize) std::vector<uint8_t>(kDefaultChunkSize).swap(m_scratch);
    return result;
}

} // namespace RTMP
