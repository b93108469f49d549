// AMF readers over arbitrary bytes: every value read is written back in AMF0 and AMF3 and read
// again; the first byte picks whether reading starts in AMF3.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "AMFContext.h"
#include "AMFVar.h"
#include "FuzzQuiet.h"
#include "NWMP/NWBuffer.h"
#include "NWMP/NWBufferStream.h"
#include "NWMP/NWMemInputStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzQuietLogs();
    // The first byte is the selector, so an empty input has nothing to read.
    if (size < 1)
        return 0;
    AMFUtils::AMFContext context;
    NW::NWMemInputStream in(data + 1, static_cast<uint32_t>(size - 1));
    in.SetContext(&context);
    for (int values = 0; values < 64 && !in.IsEof(); ++values) {
        // Set anew before each read, so each value starts in the chosen mode whatever the context
        // held after the last one.
        context.SetEncoding(data[0] & 1 ? AMFUtils::AMFContext::kAMF3 : AMFUtils::AMFContext::kAMF0);
        std::unique_ptr<AMFUtils::AMFVar> value(AMFUtils::ReadValue(in));
        if (!value)
            break;
        for (int encoding : {AMFUtils::AMFContext::kAMF0, AMFUtils::AMFContext::kAMF3}) {
            NW::NWBuffer buffer;
            NW::NWBufferWriter out(&buffer, false);
            // Writing and reading back use a fresh context each, so nothing carries over between
            // them.
            AMFUtils::AMFContext written;
            written.SetEncoding(encoding);
            out.SetContext(&written);
            AMFUtils::WriteValue(out, value.get());
            NW::NWBufferReader back(&buffer);
            AMFUtils::AMFContext again;
            again.SetEncoding(encoding);
            back.SetContext(&again);
            // The copy is not compared with the value; the round trip only has to finish.
            std::unique_ptr<AMFUtils::AMFVar> copy(AMFUtils::ReadValue(back));
        }
        // Destroyed before value, so anything the two wrongly shared would be freed twice here.
        std::unique_ptr<AMFUtils::AMFVar> clone(value->Clone());
    }
    return 0;
}
