#pragma once
// A value that owns one AM_MEDIA_TYPE record and its format block. It adds no members, so a
// MediaType is an AM_MEDIA_TYPE wherever one is expected.
#include "platform/dshow/Types.h"

namespace ryxcommon::DS {

// What SetVideo sets up: the three GUIDs and a format block of cbFormat bytes.
struct MediaTypeRecord {
  GUID majortype;
  GUID subtype;
  GUID formattype;
  DWORD cbFormat;
  BOOL bZero;  // zero-fill the new block
};

class MediaType : public AM_MEDIA_TYPE {
 public:
  // All zero, format type FORMAT_None.
  MediaType();
  explicit MediaType(const MediaTypeRecord& record);
  // An uncompressed FORMAT_VideoInfo type (InitVideo).
  MediaType(REFGUID subtype, LONG width, LONG height, REFERENCE_TIME avgTimePerFrame);
  MediaType(const MediaType& source);
  MediaType& operator=(const MediaType& source);
  ~MediaType();

  // Same GUIDs and the same format block bytes.
  bool operator==(const MediaType& other) const;

  // GUIDs from the record; the flags follow the subtype's compression; for FORMAT_VideoInfo with a
  // block that holds the header, the bitmap header's size, compression and bit count are filled in.
  void SetVideo(const MediaTypeRecord& record);
  void InitVideo(REFGUID subtype, LONG width, LONG height, REFERENCE_TIME avgTimePerFrame);

  // This type as a pattern: GUID_NULL major type, subtype or format type match anything, and
  // FORMAT_VideoInfo and FORMAT_VideoInfo2 match each other. Format blocks are not compared.
  bool MatchesPartial(const AM_MEDIA_TYPE& other) const;

  // A CoTaskMemAlloc copy for a caller that frees it with DeleteMediaType; null when out of memory.
  AM_MEDIA_TYPE* CopyToNewRecord() const;
};

static_assert(sizeof(MediaType) == sizeof(AM_MEDIA_TYPE));

}  // namespace ryxcommon::DS
