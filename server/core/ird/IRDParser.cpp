/*
 * Turns received bytes into message pieces for the handler, whatever way the bytes were split on
 * arrival. Parse runs the step of the current state once m_need bytes are there: kind byte,
 * header, then chunk data, and back to the kind byte. The last header and the offset into its
 * message outlive a call, since continuations and shorter headers build on them. A result other
 * than kOk, the handler's included, ends the loop and goes to the caller.
 */
#include "IRDParser.h"

#include <algorithm>

#include "NWMP/NWLogFunctions.h"

using namespace NW;

namespace IRD {

namespace {

constexpr uint32_t kHeaderSize[3] = {12, 8, 4};

uint32_t Be(const uint8_t* b, uint32_t n)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < n; ++i)
        value = value << 8 | b[i];
    return value;
}

int InvalidHeader()
{
    nw_log_error(__FILE__, __LINE__, "IRD::IRDParser::_RequireChunkData", "Invalid chunk header, connection to be closed!");
    return IRDParser::kFailed;
}

} // namespace

IRDParser::IRDParser(IRDChunkHandler* handler) : m_handler(handler) {}

bool IRDParser::SetChunkSize(uint32_t size)
{
    if (size == 0 || size > kMaxChunkSize)
        return false;
    m_chunkSize = size;
    return true;
}

int IRDParser::Parse(NWBuffer& buffer)
{
    int result = kOk;
    // A step runs only with all its bytes present, so the reads inside need no length check; a
    // 12-byte header of which 5 bytes came waits for the next call. m_need is at least 1 in each
    // state, so every pass consumes something.
    while (result == kOk && buffer.GetReadable() >= m_need) {
        switch (m_state) {
        case kKind: result = _ReadKind(buffer); break;
        case kHeader: result = _ReadHeader(buffer); break;
        case kChunkData: result = _ReadChunkData(buffer); break;
        }
    }
    if (result != kOk) {
        m_state = kKind;
        m_need = 1;
    }
    // An emptied buffer starts over; otherwise the bytes already read are cleared out only once
    // they fill a block, not on every call.
    if (buffer.GetReadable() == 0)
        buffer.Reset(1);
    else if (buffer.GetReadPos() >= NWBuffer::kBlockSize)
        buffer.Compact();
    return result;
}

int IRDParser::_ReadKind(NWBuffer& buffer)
{
    buffer.Read(&m_kind, 1);
    if (m_kind <= 2) {
        m_state = kHeader;
        m_need = kHeaderSize[m_kind];
        return kOk;
    }
    // A continuation: the rest of the current message, or a new one under the last header.
    if (m_offset >= m_header.length)
        m_offset = 0;
    return _RequireChunkData();
}

int IRDParser::_ReadHeader(NWBuffer& buffer)
{
    uint8_t b[12];
    buffer.Read(b, m_need);
    m_header.timestamp = Be(b, 4);
    if (m_kind <= 1) {
        uint32_t length = Be(b + 4, 3);
        // Tested before the length is stored, so no chunk of an oversized message is read.
        if (length > m_maxMessageSize) {
            nw_log_error(__FILE__, __LINE__, "IRD::IRDParser::_ReadHeader",
                         "Message of %u bytes exceeds the limit of %u bytes, connection to be closed!", length,
                         m_maxMessageSize);
            return kFailed;
        }
        m_header.length = length;
        m_header.type = b[7];
    }
    if (m_kind == 0)
        m_header.streamId = Be(b + 8, 4);
    m_haveHeader = true;
    m_offset = 0;
    // An empty message has no chunk data to wait for, so it is delivered at once with a null
    // pointer.
    if (m_header.length == 0) {
        m_state = kKind;
        m_need = 1;
        return m_handler->OnChunk(m_header, IRDChunkHandler::kWhole, nullptr, 0);
    }
    return _RequireChunkData();
}

int IRDParser::_RequireChunkData()
{
    // Reached by a continuation byte before any header, or one that follows an empty message:
    // neither has data to continue.
    if (!m_haveHeader || m_header.length == 0)
        return InvalidHeader();
    m_state = kChunkData;
    // The last chunk is cut to what remains: 300 bytes at chunk size 128 arrive as 128, 128 and
    // 44.
    m_need = std::min(m_chunkSize, m_header.length - m_offset);
    return kOk;
}

int IRDParser::_ReadChunkData(NWBuffer& buffer)
{
    uint32_t n = std::min(m_chunkSize, m_header.length - m_offset);
    // With those 300 bytes the pieces are first, middle and last, the last because 256 + 44
    // reaches the length. A message that fits in one chunk is whole.
    uint32_t piece = IRDChunkHandler::kMiddle;
    if (m_header.length <= n)
        piece = IRDChunkHandler::kWhole;
    else if (m_offset == 0)
        piece = IRDChunkHandler::kFirst;
    else if (m_offset + n == m_header.length)
        piece = IRDChunkHandler::kLast;
    if (m_scratch.size() < n)
        m_scratch.resize(n);
    buffer.Read(m_scratch.data(), n);
    m_offset += n;
    m_state = kKind;
    m_need = 1;
    // The handler may change the chunk size for the pieces after this one.
    return m_handler->OnChunk(m_header, piece, m_scratch.data(), n);
}

} // namespace IRD
