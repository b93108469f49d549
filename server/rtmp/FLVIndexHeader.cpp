/*
 * Converts the index summary to and from its bytes on disk, driving both directions from one list
 * of fields and widths.
 */
#include "FLVIndexHeader.h"

#include <type_traits>

namespace FLVUtils {

namespace {

// Every field with its width on disk, in file order; one list serves both directions.
template <class Header, class Visit> void ForEachField(Header& h, Visit&& visit)
{
    // The widths add up to 53, which must stay equal to kSize. A changed order or width makes
    // existing files decode wrongly unless FLVIndex::kVersion changes too.
    visit(h.fileSize, 8);
    visit(h.hasVideo, 1);
    visit(h.hasAudio, 1);
    visit(h.duration, 4);
    visit(h.lastVideoTime, 4);
    visit(h.height, 2);
    visit(h.width, 2);
    visit(h.videoCodec, 1);
    visit(h.videoDataRate, 4);
    visit(h.frameRate, 2);
    visit(h.audioCodec, 1);
    visit(h.sampleRate, 4);
    visit(h.sampleSize, 4);
    visit(h.stereo, 1);
    visit(h.videoTags, 4);
    visit(h.keyframes, 4);
    visit(h.records, 4);
    visit(h.hasAac, 1);
    visit(h.hasAvc, 1);
}

} // namespace

void FLVIndexHeader::Encode(uint8_t* bytes) const
{
    ForEachField(*this, [&bytes](auto value, int width) {
        // High byte first: 0x0102 at width 2 gives 01 02, and bytes moves on to the next field.
        for (int i = width - 1; i >= 0; --i) *bytes++ = static_cast<uint8_t>(uint64_t(value) >> (8 * i));
    });
}

void FLVIndexHeader::Decode(const uint8_t* bytes)
{
    ForEachField(*this, [&bytes](auto& value, int width) {
        uint64_t v = 0;
        for (int i = 0; i < width; ++i) v = v << 8 | *bytes++;
        value = static_cast<std::remove_reference_t<decltype(value)>>(v);
    });
}

} // namespace FLVUtils
