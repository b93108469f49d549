#pragma once
// Chunk handler of the tests: reassembles the chunks of each chunk stream into packets and keeps
// every complete message in arrival order. Set Chunk Size messages are applied to the parser.
#include <map>
#include <memory>
#include <vector>

#include "PPacket.h"
#include "PacketParser.h"

namespace RTMPTest {

class PacketCollector : public RTMP::IChunkHandler {
public:
    PacketCollector();
    ~PacketCollector() override;

    int OnChunk(RTMP::PHeader& header, const uint8_t* bytes, uint32_t length) override;

    RTMP::PacketParser& Parser() { return m_parser; }
    // Appends bytes to the parser's buffer and parses them.
    int Feed(const void* bytes, uint32_t length);

    std::vector<std::unique_ptr<RTMP::PPacket>> m_messages;
    std::vector<RTMP::PHeader> m_chunks;

private:
    RTMP::PacketParser m_parser;
    std::map<uint32_t, std::unique_ptr<RTMP::PPacket>> m_partial;
};

} // namespace RTMPTest
