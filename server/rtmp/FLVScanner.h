#pragma once
// One pass over an FLV file for its index: every complete audio and video tag becomes a record
// (handed to the caller as it is found), and the summary, the first audio and video information
// and the AAC and AVC sequence headers are gathered on the way. A truncated last tag is left out.
#include <cstdint>
#include <cstdio>
#include <functional>

#include "FLVIndexHeader.h"
#include "FLVSeqHeader.h"

namespace FLVUtils {

class FLVScanner {
public:
    using RecordSink = std::function<bool(const FLVTag& record)>;

    // 0; 30 when the file is no FLV file; 34 when the sink refuses a record or a read fails.
    int Scan(std::FILE* media, uint64_t mediaSize, const RecordSink& sink);

    FLVIndexHeader m_header;
    FLVSeqHeader m_aac;
    FLVSeqHeader m_avc;

private:
    // The body bytes from the position, at most count and never past the tag.
    bool ReadBody(uint64_t position, uint32_t count, std::vector<uint8_t>& out);
    void OnFirstAudio(const std::vector<uint8_t>& head, bool& sequenceHeader);
    void OnVideo(const std::vector<uint8_t>& head, const FLVTag& tag, bool& keyframe, bool& sequenceHeader);

    std::FILE* m_file = nullptr;
    bool m_audioSeen = false;
};

} // namespace FLVUtils
