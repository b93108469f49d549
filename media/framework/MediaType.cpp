/*
 * Gives AM_MEDIA_TYPE value semantics: construction, assignment and destruction manage the format
 * block along with the record. SetVideo fills in the GUIDs, flags and block, and InitVideo builds
 * a complete uncompressed video type on top of it. Comparison comes in two strengths, exact
 * equality and matching against a pattern with wildcards.
 */
#include "media/framework/MediaType.h"

#include <cstring>
#include <new>

#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/Subtypes.h"
#include "media/framework/VideoInfo.h"
#include "platform/com/TaskMemory.h"
#include "platform/dshow/Formats.h"
#include "platform/dshow/Guids.h"

namespace ryxcommon::DS {

MediaType::MediaType() : AM_MEDIA_TYPE{} { formattype = FORMAT_None; }

MediaType::MediaType(const MediaTypeRecord& record) : AM_MEDIA_TYPE{} { SetVideo(record); }

MediaType::MediaType(REFGUID subtype, LONG width, LONG height, REFERENCE_TIME avgTimePerFrame)
    : AM_MEDIA_TYPE{} {
  InitVideo(subtype, width, height, avgTimePerFrame);
}

// The target is freshly zeroed and owns no format block yet, hence false here and true in
// assignment.
MediaType::MediaType(const MediaType& source) : AM_MEDIA_TYPE{} { CopyMediaType(&source, this, false); }

MediaType& MediaType::operator=(const MediaType& source) {
  if (this != &source) CopyMediaType(&source, this, true);
  return *this;
}

MediaType::~MediaType() { FreeMediaType(this); }

// The sample size and the two flags take no part, so types that differ only there are equal.
bool MediaType::operator==(const MediaType& other) const {
  if (this == &other) return true;
  if (majortype != other.majortype || subtype != other.subtype || formattype != other.formattype ||
      cbFormat != other.cbFormat)
    return false;
  if (cbFormat == 0) return true;
  // A size without a block equals only another one without a block.
  if (!pbFormat || !other.pbFormat) return pbFormat == other.pbFormat;
  return std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0;
}

void MediaType::SetVideo(const MediaTypeRecord& record) {
  majortype = record.majortype;
  subtype = record.subtype;
  formattype = record.formattype;
  bTemporalCompression = IsCompressedSubtype(subtype);
  bFixedSizeSamples = !bTemporalCompression;
  AllocFormatBuffer(this, record.cbFormat, record.bZero != FALSE);
  // Other formats, FORMAT_VideoInfo2 included, get their block but no header values.
  if (formattype != FORMAT_VideoInfo) return;
  if (BITMAPINFOHEADER* bitmap = GetBitmapInfoHeader(this)) {
    bitmap->biSize = sizeof(BITMAPINFOHEADER);
    bitmap->biCompression = SubtypeToCompression(subtype);
    bitmap->biBitCount = SubtypeToBitCount(subtype);
  }
}

void MediaType::InitVideo(REFGUID videoSubtype, LONG width, LONG height, REFERENCE_TIME avgTimePerFrame) {
  SetVideo({MEDIATYPE_Video, videoSubtype, FORMAT_VideoInfo, sizeof(VIDEOINFOHEADER), TRUE});
  // Without a block only the GUIDs and flags are set.
  if (!pbFormat) {
    lSampleSize = 0;
    return;
  }
  VIDEOINFOHEADER* header = GetVideoInfoHeader(this);
  header->AvgTimePerFrame = avgTimePerFrame;
  BITMAPINFOHEADER& bitmap = header->bmiHeader;
  bitmap.biWidth = width;
  bitmap.biSize = sizeof(BITMAPINFOHEADER);
  bitmap.biHeight = height;
  bitmap.biPlanes = 1;
  bitmap.biBitCount = SubtypeToBitCount(videoSubtype);
  bitmap.biCompression = SubtypeToCompression(videoSubtype);
  // Computed from this record, so it must come after the dimensions, bit count and compression.
  bitmap.biSizeImage = GetImageSize(this);
  lSampleSize = bitmap.biSizeImage;
}

// Wildcards count on this side only: a GUID_NULL subtype in the other type does not match a
// specific one here. A default MediaType is no wildcard for the format, because its format type is
// FORMAT_None and not GUID_NULL.
bool MediaType::MatchesPartial(const AM_MEDIA_TYPE& other) const {
  if (majortype != GUID_NULL && majortype != other.majortype) return false;
  if (subtype != GUID_NULL && subtype != other.subtype) return false;
  if (formattype == GUID_NULL || formattype == other.formattype) return true;
  const auto isVideoInfo = [](REFGUID format) { return format == FORMAT_VideoInfo || format == FORMAT_VideoInfo2; };
  return isVideoInfo(formattype) && isVideoInfo(other.formattype);
}

AM_MEDIA_TYPE* MediaType::CopyToNewRecord() const {
  void* record = CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE));
  if (!record) return nullptr;
  auto* copy = static_cast<AM_MEDIA_TYPE*>(record);
  *copy = AM_MEDIA_TYPE{};
  // The allocated memory is uninitialised, so the record is zeroed before the copy.
  CopyMediaType(this, copy, false);
  return copy;
}

}  // namespace ryxcommon::DS
