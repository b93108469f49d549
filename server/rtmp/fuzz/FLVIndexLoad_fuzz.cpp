// Damaged ".idx" files through the loader: it loads what is complete or rebuilds, never reads
// past the file, and the loaded index answers its queries without leaving its records.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "FLVIndex.h"
#include "FlvFiles.h"
#include "FuzzQuiet.h"
#include "PPacket.h"

namespace {

void Query(FLVUtils::FLVIndex& index)
{
    uint32_t found = 0;
    for (int64_t time : {int64_t(-5), int64_t(0), int64_t(40), int64_t(1) << 40})
        if (index.FindKeyframe(time, found) == 0 && index.Record(found) == nullptr && found < index.RecordCount())
            std::abort();
    RTMP::PPacket packet;
    index.BuildMetaData(5000, 0, packet);
    index.GetSeqHeader(packet, true);
    index.GetSeqHeader(packet, false);
    if (index.RecordCount() > 0 && index.Record(index.RecordCount() - 1) == nullptr) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzQuietLogs();
    static FuzzScratch scratch("-load.flv");
    const std::string& media = scratch.m_media;
    const std::string& index = scratch.m_index;
    // The media file the index claims to describe: a small valid one.
    static const bool made = [] {
        const uint8_t flv[] = {'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0, 9, 0, 0, 10, 0, 0, 0, 0, 0, 0, 0,
                               0x12, 0, 0, 0x84, 5, 0, 0, 0, 0, 0, 0, 0, 0, 21};
        return FuzzScratch::Write(media, flv, sizeof flv);
    }();
    if (!made || !FuzzScratch::Write(index, data, size)) return 0;
    FLVUtils::FLVIndex records;
    if (records.LoadRecords(index.c_str()) == 0) Query(records);
    FLVUtils::FLVIndex loaded;
    if (loaded.Load(media.c_str(), index.c_str(), true) == 0) Query(loaded);
    return 0;
}
