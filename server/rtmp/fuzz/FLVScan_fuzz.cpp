// Damaged FLV files through the index build: every record it writes lies inside the file, the
// counts agree with the records, and the index answers its queries.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "FLVIndex.h"
#include "FlvFiles.h"
#include "FuzzQuiet.h"
#include "PPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzQuietLogs();
    static FuzzScratch scratch(".flv");
    const std::string& media = scratch.m_media;
    const std::string& index = scratch.m_index;
    unlink(index.c_str());
    if (!FuzzScratch::Write(media, data, size)) return 0;
    FLVUtils::FLVIndex built;
    int result = built.BuildIndex(media.c_str(), index.c_str(), true);
    struct stat info;
    if (result != 0) {
        if (stat(index.c_str(), &info) == 0) std::abort();  // a failed build leaves no index
        return 0;
    }
    const FLVUtils::FLVIndexHeader& header = built.Header();
    if (built.RecordCount() != header.records) std::abort();
    uint32_t keyframes = 0;
    for (uint32_t i = 0; i < built.RecordCount(); ++i) {
        const FLVUtils::FLVTag* record = built.Record(i);
        if (record->Position() + record->m_bodySize > size || record->m_recordNumber != i) std::abort();
        keyframes += record->m_keyframe;
    }
    if (keyframes != header.keyframes) std::abort();
    uint32_t found = 0;
    for (int64_t time : {int64_t(-1), int64_t(0), int64_t(header.duration / 2), int64_t(header.duration) + 1})
        if (built.FindKeyframe(time, found) == 0 && built.Record(found) == nullptr) std::abort();
    RTMP::PPacket packet;
    built.BuildMetaData(-2, -1, packet);
    built.GetSeqHeader(packet, true);
    built.GetSeqHeader(packet, false);
    return 0;
}
