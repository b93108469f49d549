#pragma once
// Receiver of the chunk pieces that the IRD parser finds, with their place in the message.
#include <cstdint>

#include "IRDPacket.h"

namespace IRD {

class IRDChunkHandler {
public:
    enum Piece : uint32_t { kWhole = 0, kFirst = 1, kMiddle = 2, kLast = 3 };

    virtual ~IRDChunkHandler() = default;
    // A non-zero result stops the parser, which returns it.
    virtual int OnChunk(const IRDHeader& header, uint32_t piece, const uint8_t* bytes, uint32_t length) = 0;
};

} // namespace IRD
