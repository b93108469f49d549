#pragma once
// Incoming IRD chunk stream: a state machine over the receive buffer. A kind byte 0, 1 or 2 opens a
// message with a 12-, 8- or 4-byte big-endian header (each kind keeps more of the last header);
// any other byte (03) continues the message, or repeats the last header for a new one.
#include <cstdint>
#include <vector>

#include "NWMP/NWBuffer.h"

#include "IRDChunkHandler.h"
#include "IRDPacket.h"

namespace IRD {

class IRDParser {
public:
    static constexpr uint32_t kDefaultChunkSize = 128;
    // A peer may announce at most this chunk size.
    static constexpr uint32_t kMaxChunkSize = 65536;
    static constexpr uint32_t kDefaultMaxMessageSize = 8 * 1024 * 1024;
    enum Result : int { kOk = 0, kFailed = 34 };

    explicit IRDParser(IRDChunkHandler* handler);

    // Consumes what the buffer holds while the current state has the bytes it needs; what is left
    // stays for the next call. kFailed (logged) closes the connection.
    int Parse(NW::NWBuffer& buffer);
    // false (nothing changes) for 0 or a size above kMaxChunkSize.
    bool SetChunkSize(uint32_t size);
    uint32_t GetChunkSize() const { return m_chunkSize; }
    void SetMaxMessageSize(uint32_t size) { m_maxMessageSize = size; }

private:
    enum State { kKind, kHeader, kChunkData };

    int _ReadKind(NW::NWBuffer& buffer);
    int _ReadHeader(NW::NWBuffer& buffer);
    int _RequireChunkData();
    int _ReadChunkData(NW::NWBuffer& buffer);

    IRDChunkHandler* m_handler;
    State m_state = kKind;
    uint32_t m_need = 1;
    uint8_t m_kind = 0;
    bool m_haveHeader = false;
    IRDHeader m_header;
    uint32_t m_offset = 0;
    uint32_t m_chunkSize = kDefaultChunkSize;
    uint32_t m_maxMessageSize = kDefaultMaxMessageSize;
    std::vector<uint8_t> m_scratch;
};

} // namespace IRD
