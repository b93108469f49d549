// IRD chunk parser over arbitrary bytes: the first byte picks the chunk size, the rest arrives in
// two pieces; messages of type 1 change the chunk size as a connection does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "NWMP/NWBuffer.h"

#include "FuzzQuiet.h"
#include "IRDParser.h"

namespace {

class Assembler : public IRD::IRDChunkHandler {
public:
    IRD::IRDParser m_parser{this};

    int OnChunk(const IRD::IRDHeader& header, uint32_t piece, const uint8_t* bytes, uint32_t length) override
    {
        if (piece == kWhole || piece == kFirst)
            m_message.clear();
        m_message.append(reinterpret_cast<const char*>(bytes), length);
        if ((piece == kWhole || piece == kLast) && header.type == 1 && m_message.size() >= 4) {
            const auto* b = reinterpret_cast<const uint8_t*>(m_message.data());
            if (!m_parser.SetChunkSize(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]))
                return 1;
        }
        return 0;
    }

private:
    std::string m_message;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzQuietLogs();
    if (size < 1)
        return 0;
    Assembler assembler;
    assembler.m_parser.SetMaxMessageSize(1 << 20);
    static const uint32_t kChunkSizes[] = {1, 2, 7, 128, 4096, 65536};
    assembler.m_parser.SetChunkSize(kChunkSizes[data[0] % 6]);
    size_t half = (size - 1) / 2;
    NW::NWBuffer buffer;
    buffer.Write(data + 1, static_cast<uint32_t>(half));
    if (assembler.m_parser.Parse(buffer) != 0)
        return 0;
    buffer.Write(data + 1 + half, static_cast<uint32_t>(size - 1 - half));
    assembler.m_parser.Parse(buffer);
    return 0;
}
