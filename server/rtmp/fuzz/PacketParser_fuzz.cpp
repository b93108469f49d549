// Chunk parser over arbitrary bytes: the first byte picks the chunk size, the rest arrives in two
// pieces; complete messages are reassembled and decoded as commands.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "AMFContext.h"
#include "FuzzQuiet.h"
#include "MCommand.h"
#include "MSharedObject.h"
#include "PPacket.h"
#include "PacketParser.h"

namespace {

// Runs the chunk parser with a handler that rebuilds messages. The parser hands chunks to OnChunk,
// which collects payload in one PPacket per channel until a last or only chunk completes it; types
// 20, 17, 19 and 16 are then decoded with an AMF context shared by the whole run. A completed type
// 1 message changes the chunk size of the parser that is still reading, so later input is cut
// differently.
class Assembler : public RTMP::IChunkHandler {
public:
    RTMP::PacketParser m_parser{this};

    int OnChunk(RTMP::PHeader& header, const uint8_t* bytes, uint32_t length) override
    {
        RTMP::PPacket& packet = m_packets[header.channel];
        if (header.chunkType == RTMP::PHeader::kFirstChunk || header.chunkType == RTMP::PHeader::kOnlyChunk)
            packet.Reset();
        packet.m_payload.Write(bytes, length);
        if (header.chunkType != RTMP::PHeader::kLastChunk && header.chunkType != RTMP::PHeader::kOnlyChunk)
            return 0;
        packet.m_header = header;
        // The remainder plus one keeps the size within 1 to 65535, so it is never zero: bytes 10
        // 00 give 4097 and FF FF give 1.
        if (header.type == 1 && length >= 4)
            m_parser.SetChunkSize(1 + ((uint32_t(bytes[2]) << 8 | bytes[3]) % 65535));
        if (header.type == 20 || header.type == 17) {
            RTMP::MCommand command;
            RTMP::DecodeMessage(&m_context, command, packet);
        } else if (header.type == 19 || header.type == 16) {
            RTMP::MSharedObject shared;
            RTMP::DecodeMessage(&m_context, shared, packet);
        }
        return 0;
    }

private:
    std::map<uint32_t, RTMP::PPacket> m_packets;
    AMFUtils::AMFContext m_context;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzQuietLogs();
    if (size < 1)
        return 0;
    Assembler assembler;
    assembler.m_parser.SetMaxMessageSize(1 << 20);
    static const uint32_t kChunkSizes[] = {1, 2, 7, 128, 4096, 65535};
    assembler.m_parser.SetChunkSize(kChunkSizes[data[0] % 6]);
    // The second piece gets the odd byte: a size of 6 splits into 2 and 3. A one-byte input gives
    // two empty pieces.
    size_t half = (size - 1) / 2;
    NW::NWBuffer& buffer = assembler.m_parser.GetBuffer();
    buffer.Write(data + 1, static_cast<uint32_t>(half));
    if (assembler.m_parser.Parse() != 0)
        return 0;
    buffer.Write(data + 1 + half, static_cast<uint32_t>(size - 1 - half));
    assembler.m_parser.Parse();
    return 0;
}
