// The probe output reader over arbitrary text, with and without the markers around it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "AVInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    AVInfo info;
    info.Load(text);
    info.Load("banner XML_AVINFO_START" + text + "XML_AVINFO_END trailer");
    info.FindStream(AVStreamInfo::kVideo);
    return 0;
}
