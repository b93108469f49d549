// IRD command decoder over arbitrary payloads: the command is decoded, its accessors read, cloned
// and encoded again.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzQuiet.h"
#include "IRDMCmd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzQuietLogs();
    IRD::IRDPacket packet;
    packet.m_header.type = IRD::IRDMCmd::kType;
    packet.m_header.length = static_cast<uint32_t>(size);
    packet.m_payload.Write(data, static_cast<uint32_t>(size));
    IRD::IRDMCmd command;
    if (!command.Decode(packet))
        return 0;
    command.GetName();
    command.GetTransactionId();
    command.GetCommandText("token");
    command.GetArgText("code");
    std::unique_ptr<IRD::IRDMCmd> copy(command.Clone());
    IRD::IRDPacket again;
    copy->Encode(again);
    return 0;
}
