#pragma once
// Incoming chunk parser of an RTMP connection: an incremental state machine over the receive
// buffer that hands every chunk body to the connection with its chunk stream's header record.
// Timestamps leave it absolute: format 0 sets them, formats 1 and 2 add their increment, and a
// format-3 header that starts a message adds the chunk stream's last increment again.
#include <cstdint>
#include <vector>

#include "NWMP/NWBuffer.h"
#include "NWMP/TPoolMap.h"
#include "PHeader.h"

namespace RTMP {

class IChunkHandler {
public:
    virtual ~IChunkHandler() = default;
    // Every chunk body, also an empty one; header.chunkType says where it lies in its message.
    // A non-zero result stops the parser, which returns it.
    virtual int OnChunk(PHeader& header, const uint8_t* bytes, uint32_t length) = 0;
};

class PacketParser {
public:
    static constexpr uint32_t kDefaultChunkSize = 128;
    // Messages above this size close the connection; the wire allows up to 16 MiB - 1.
    static constexpr uint32_t kDefaultMaxMessageSize = 8 * 1024 * 1024;
    enum Result : int { kOk = 0, kFailed = 34 };

    explicit PacketParser(IChunkHandler* handler);

    // Runs over the buffered bytes until fewer are left than the current state needs.
    int Parse();
    void SetChunkSize(uint32_t size);
    // A peer's Set Chunk Size: 0 changes nothing, a size up to the message-size limit applies,
    // a larger one is logged and answers kFailed: the connection must close, its framing is lost.
    int ApplyPeerChunkSize(uint32_t size);
    uint32_t GetChunkSize() const { return m_chunkSize; }
    void SetMaxMessageSize(uint32_t size) { m_maxMessageSize = size; }
    void Reset();
    NW::NWBuffer& GetBuffer() { return m_buffer; }

private:
    enum State { kBasicHeader, kBasicHeaderId, kMessageHeader, kExtendedTimestamp, kChunkData };

    int _ReadBasicHeader();
    int _ReadBasicHeaderId();
    int _PrepareMessageHeader();
    int _ReadMessageHeader();
    int _AfterMessageHeader();
    int _ContinueChunk();
    int _ReadExtendedTimestamp();
    int _RequireChunkData();
    int _ReadChunkData();
    int Fail(const char* reason);
    // Resolves the record's absolute time from the timestamp field of the current header.
    void ApplyTimestamp(PHeader& record, uint32_t field);

    static constexpr size_t kKeptScratchSize = 65536;

    NW::TPoolMap<PHeader> m_streams;
    IChunkHandler* m_handler;
    NW::NWBuffer m_buffer;
    State m_state = kBasicHeader;
    uint32_t m_need = 1;
    uint32_t m_channel = 0;
    uint32_t m_format = 0;
    uint32_t m_basicByte = 0;
    uint32_t m_chunkSize = kDefaultChunkSize;
    uint32_t m_maxMessageSize = kDefaultMaxMessageSize;
    std::vector<uint8_t> m_scratch;
};

} // namespace RTMP
