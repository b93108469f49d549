// IRD value reader over arbitrary bytes: values are read until the input ends, and every value read
// is cloned and written again.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "NWMP/NWBuffer.h"
#include "NWMP/NWBufferStream.h"

#include "FuzzQuiet.h"
#include "IRDFVar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzQuietLogs();
    NW::NWBuffer input;
    input.Write(data, static_cast<uint32_t>(size));
    NW::NWBufferReader reader(&input);
    NW::NWBuffer output;
    NW::NWBufferWriter writer(&output, false);
    while (input.GetReadable() > 0) {
        bool intact = true;
        std::unique_ptr<IRD::IRDFVar> value(IRD::IRDFVar::ReadValue(reader, intact));
        if (value != nullptr) {
            std::unique_ptr<IRD::IRDFVar> copy(value->Clone());
            IRD::IRDFVar::WriteValue(writer, copy.get());
        }
        if (!intact)
            break;
    }
    return 0;
}
