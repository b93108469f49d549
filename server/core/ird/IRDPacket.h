#pragma once
// One IRD message as the chunk stream carries it: the header fields and the payload.
#include <cstdint>

#include "NWMP/NWBuffer.h"

namespace IRD {

struct IRDHeader {
    uint32_t timestamp = 0;
    uint32_t length = 0;
    uint8_t type = 0;
    uint32_t streamId = 0;

    bool operator==(const IRDHeader&) const = default;
};

class IRDPacket {
public:
    void Reset()
    {
        m_header = IRDHeader{};
        m_payload.Reset(1);
    }

    IRDHeader m_header;
    NW::NWBuffer m_payload;
};

} // namespace IRD
