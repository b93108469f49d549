/*
 * Walks an FLV file from front to back and passes its audio and video tags to a sink in file
 * order, while it fills a header with codecs, picture size, counts and times. Scan reads each tag
 * header and the first bytes of an audio or video body, from which OnFirstAudio and OnVideo take
 * the stream's properties and flag sequence headers. Scan then keeps the whole bodies of those.
 * The methods share one file handle, so ReadBody and the tag loop seek before they read.
 */
#include "FLVScanner.h"

#include <algorithm>

#include "AvcPictureSize.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWMemInputStream.h"

namespace FLVUtils {

namespace {

constexpr uint8_t kAudio = 8;
constexpr uint8_t kVideo = 9;
constexpr uint32_t kAacFormat = 10;
constexpr uint32_t kAvcCodec = 7;
constexpr uint32_t kTagHeaderSize = 15;  // the previous-tag size and the 11-byte tag header
// The frame-size readers look at most this far into a body.
constexpr uint32_t kHeadBytes = 16;

uint32_t GetBE(const uint8_t* p, int bytes)
{
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
    return value;
}

} // namespace

bool FLVScanner::ReadBody(uint64_t position, uint32_t count, std::vector<uint8_t>& out)
{
    // The buffer takes its new size even when the read fails, so its bytes count only after a true
    // result.
    out.resize(count);
    if (count == 0) return true;
    return fseeko(m_file, off_t(position), SEEK_SET) == 0 && std::fread(out.data(), 1, count, m_file) == count;
}

void FLVScanner::OnFirstAudio(const std::vector<uint8_t>& head, bool& sequenceHeader)
{
    if (head.empty()) return;
    FlvAudioFlags flags;
    FlvAudioTagFlags(head[0], flags);
    m_header.hasAudio = 1;
    m_header.audioCodec = static_cast<uint8_t>(flags.soundFormat);
    if (flags.soundFormat == kAacFormat) {
        // FLV fixes the rate, size and channel bits for AAC, so they say nothing about the real
        // stream and constant values are stored.
        m_header.sampleRate = 44100;
        m_header.sampleSize = 16;
        m_header.stereo = 1;
        if (head.size() > 1 && head[1] == 0) {
            m_header.hasAac = 1;
            sequenceHeader = true;
        }
        return;
    }
    static const uint32_t kRates[] = {5500, 11000, 22000, 44100};
    m_header.sampleRate = kRates[flags.soundRate];
    m_header.sampleSize = flags.soundSize ? 16 : 8;
    m_header.stereo = static_cast<uint8_t>(flags.soundType);
}

void FLVScanner::OnVideo(const std::vector<uint8_t>& head, const FLVTag& tag, bool& keyframe, bool& sequenceHeader)
{
    if (head.empty()) return;
    FlvVideoFlags flags = FlvVideoTagFlags(head[0]);
    keyframe = flags.keyFrame != 0;
    // Codec and picture size come from the first video tag that has a body; later tags do not
    // change them.
    if (!m_header.hasVideo) {
        m_header.hasVideo = 1;
        m_header.videoCodec = static_cast<uint8_t>(flags.codecId);
        FlvPictureSize size;
        NW::NWMemInputStream rest(head.data() + 1, uint32_t(head.size() - 1));
        switch (flags.codecId) {
        case 2: FlvH263FrameSize(rest, size); break;
        case 3:
        case 6: FlvScreenFrameSize(rest, size); break;
        case 4: FlvVp6FrameSize(rest, size); break;
        case 5: FlvVp6AlphaFrameSize(rest, size); break;
        case kAvcCodec:
            if (head.size() > 5 && head[1] == 0) {
                // The head may cut the configuration short, so the body is read whole. The 5 bytes
                // skipped are the flags, the packet type and the 3-byte composition time.
                std::vector<uint8_t> body;
                if (ReadBody(tag.Position(), tag.m_bodySize, body))
                    AvcPictureSize(body.data() + 5, uint32_t(body.size() - 5), size);
            }
            break;
        default: break;
        }
        m_header.width = size.width;
        m_header.height = size.height;
    }
    // Checked for each video tag, not just the first, so a later configuration replaces the one
    // Scan has kept.
    if (flags.codecId == kAvcCodec && keyframe && head.size() >= 5 && head[1] == 0) {
        m_header.hasAvc = 1;
        sequenceHeader = true;
    }
}

int FLVScanner::Scan(std::FILE* media, uint64_t mediaSize, const RecordSink& sink)
{
    m_file = media;
    m_header = FLVIndexHeader();
    m_audioSeen = false;
    uint8_t fileHeader[9];
    if (std::fread(fileHeader, 1, 3, media) != 3 || fileHeader[0] != 'F' || fileHeader[1] != 'L' ||
        fileHeader[2] != 'V') {
        NW::nw_log_fatal(__FILE__, __LINE__, "FLVUtils::FLVIndex::_ReadFlvHeader", "Invalid flv file format!");
        return 30;
    }
    // A file that ends within its 9-byte header counts as empty, not as an error: the sink hears
    // nothing.
    if (std::fread(fileHeader + 3, 1, 6, media) != 6) return 0;
    uint64_t position = GetBE(fileHeader + 5, 4);
    uint32_t recordNumber = 0;
    uint32_t lastAudio = 0, lastVideo = 0;
    std::vector<uint8_t> head;
    // The 4 size bytes that follow the last tag are too few to pass this test, so they end the
    // loop.
    while (position < mediaSize && mediaSize - position >= 16) {
        uint8_t bytes[kTagHeaderSize];
        if (fseeko(media, off_t(position), SEEK_SET) != 0 || std::fread(bytes, 1, sizeof bytes, media) != sizeof bytes)
            return 34;
        FLVTag tag;
        tag.m_previousTagSize = GetBE(bytes, 4);
        tag.m_type = bytes[4];
        tag.m_bodySize = GetBE(bytes + 5, 3);
        tag.m_timestamp = GetBE(bytes + 8, 3) | uint32_t(bytes[11]) << 24;
        uint64_t body = position + kTagHeaderSize;
        tag.SetPosition(body);
        // A tag cut off by the end of the file ends the scan without an error, and the tags before
        // it stay reported.
        if (mediaSize - body < tag.m_bodySize) break;
        // Moved on before the continue below can skip the rest. From position 9, a 100-byte body
        // lies at 24 and the next round starts at 124.
        position = body + tag.m_bodySize;
        bool keyframe = false, sequenceHeader = false;
        if (tag.m_type == kAudio || tag.m_type == kVideo) {
            if (!ReadBody(body, std::min(tag.m_bodySize, kHeadBytes), head)) return 34;
            if (tag.m_type == kVideo) {
                OnVideo(head, tag, keyframe, sequenceHeader);
            } else if (!m_audioSeen) {
                m_audioSeen = true;
                OnFirstAudio(head, sequenceHeader);
            }
        }
        tag.m_keyframe = keyframe ? 1 : 0;
        tag.m_recordNumber = recordNumber;
        if (sequenceHeader) {
            FLVSeqHeader& kept = tag.m_type == kAudio ? m_aac : m_avc;
            static_cast<FLVTag&>(kept) = tag;
            if (!ReadBody(body, tag.m_bodySize, kept.m_body)) return 34;
        }
        m_header.duration = std::max(m_header.duration, tag.m_timestamp);
        if (tag.m_type == kVideo) {
            m_header.lastVideoTime = std::max(m_header.lastVideoTime, tag.m_timestamp);
            ++m_header.videoTags;
            if (keyframe) ++m_header.keyframes;
            // Measured within one type, so audio between two video tags does not shorten their
            // distance. The first tag of a type gets its own timestamp.
            tag.m_sincePrevious = tag.m_timestamp - lastVideo;
            lastVideo = tag.m_timestamp;
        } else if (tag.m_type == kAudio) {
            tag.m_sincePrevious = tag.m_timestamp - lastAudio;
            lastAudio = tag.m_timestamp;
        } else {
            // Other tags count towards the duration but get no record, so record numbers run
            // without gaps over audio and video.
            continue;
        }
        // A sink that returns false stops the scan with 34.
        if (!sink(tag)) return 34;
        ++m_header.records;
        ++recordNumber;
    }
    // 250 video tags with the last at 10000 ms give 25 frames a second. The test prevents a
    // division by zero, and the 64-bit product keeps a large tag count from overflowing.
    if (m_header.lastVideoTime != 0)
        m_header.frameRate = static_cast<uint16_t>(uint64_t(m_header.videoTags) * 1000 / m_header.lastVideoTime);
    return 0;
}

} // namespace FLVUtils
