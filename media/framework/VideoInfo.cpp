/*
 * Works out picture size, frame time, row bytes and image size from a media type's format block.
 * The geometry readers go through ReadVideoFields, which checks the format type and block length
 * before a header field is read; when it refuses, they return 0. GetImageSize combines height and
 * row bytes. The plain pointer accessors only cast or return pbFormat, so their caller must know
 * which header it holds.
 */
#include "media/framework/VideoInfo.h"

#include <cstddef>
#include <cstdint>
#include <limits>

#include "media/framework/Subtypes.h"

namespace ryxcommon::DS {

namespace {

bool HasVideoHeader2(const AM_MEDIA_TYPE* type) {
  return type->formattype == FORMAT_VideoInfo2 || type->formattype == FORMAT_MPEG2Video;
}

bool IsVideoFormat(const AM_MEDIA_TYPE* type) {
  return type->formattype == FORMAT_VideoInfo || type->formattype == FORMAT_MPEGVideo || HasVideoHeader2(type);
}

// rcTarget and AvgTimePerFrame lie at the same offsets in both headers; the bitmap header follows.
struct VideoFields {
  const RECT* target;
  REFERENCE_TIME averageTimePerFrame;
  const BITMAPINFOHEADER* bitmap;
};

bool ReadVideoFields(const AM_MEDIA_TYPE* type, VideoFields& fields) {
  if (!IsVideoFormat(type)) return false;
  const BITMAPINFOHEADER* bitmap = GetBitmapInfoHeader(type);
  if (!bitmap) return false;
  // One cast serves both headers because the static_asserts below pin the shared offsets. The
  // length check in GetBitmapInfoHeader already covers these fields, which lie before the bitmap
  // header.
  const auto* header = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
  fields = {&header->rcTarget, header->AvgTimePerFrame, bitmap};
  return true;
}

LONG ToLong(std::int64_t value) {
  return value < 0 || value > std::numeric_limits<LONG>::max() ? 0 : static_cast<LONG>(value);
}

}  // namespace

static_assert(offsetof(VIDEOINFOHEADER, rcTarget) == offsetof(VIDEOINFOHEADER2, rcTarget));
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == offsetof(VIDEOINFOHEADER2, AvgTimePerFrame));

VIDEOINFOHEADER* GetVideoInfoHeader(const AM_MEDIA_TYPE* type) {
  return reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
}

VIDEOINFOHEADER2* GetVideoInfoHeader2(const AM_MEDIA_TYPE* type) {
  return reinterpret_cast<VIDEOINFOHEADER2*>(type->pbFormat);
}

BYTE* GetFormatBuffer(const AM_MEDIA_TYPE* type) { return type->pbFormat; }

BITMAPINFOHEADER* GetBitmapInfoHeader(const AM_MEDIA_TYPE* type) {
  const std::size_t offset =
      HasVideoHeader2(type) ? offsetof(VIDEOINFOHEADER2, bmiHeader) : offsetof(VIDEOINFOHEADER, bmiHeader);
  // The block must reach the end of the bitmap header: 48 + 40 = 88 bytes, or 72 + 40 = 112.
  if (!type->pbFormat || type->cbFormat < offset + sizeof(BITMAPINFOHEADER)) return nullptr;
  return reinterpret_cast<BITMAPINFOHEADER*>(type->pbFormat + offset);
}

LONG GetVideoWidth(const AM_MEDIA_TYPE* type) {
  VideoFields fields;
  if (!ReadVideoFields(type, fields)) return 0;
  const std::int64_t width = std::int64_t{fields.target->right} - fields.target->left;
  return width != 0 ? static_cast<LONG>(width) : fields.bitmap->biWidth;
}

LONG GetVideoHeight(const AM_MEDIA_TYPE* type) {
  VideoFields fields;
  if (!ReadVideoFields(type, fields)) return 0;
  const std::int64_t height = std::int64_t{fields.target->bottom} - fields.target->top;
  if (height != 0) return static_cast<LONG>(height);
  // Widened before the sign is dropped, because the smallest LONG has no positive counterpart;
  // ToLong turns that one into 0, while -480 gives 480.
  const std::int64_t bitmapHeight = fields.bitmap->biHeight;
  return ToLong(bitmapHeight < 0 ? -bitmapHeight : bitmapHeight);
}

REFERENCE_TIME GetAvgTimePerFrame(const AM_MEDIA_TYPE* type) {
  VideoFields fields;
  return ReadVideoFields(type, fields) ? fields.averageTimePerFrame : 0;
}

LONG RowBytes(bool packed, LONG width, int bits) {
  const std::int64_t rowBits = std::int64_t{width} * bits;
  // For width 3 at 24 bits a row has 72 bits: packed gives 79 / 8 = 9 bytes, padded gives 103 / 32
  // * 4 = 12.
  return ToLong(packed ? (rowBits + 7) / 8 : (rowBits + 31) / 32 * 4);
}

LONG GetRowBytesForSubtype(REFGUID subtype, LONG width) {
  return RowBytes(!IsRgbSubtype(subtype), width, SubtypeToBitCount(subtype));
}

LONG GetRowBytes(const AM_MEDIA_TYPE* type) {
  VideoFields fields;
  if (!ReadVideoFields(type, fields)) return 0;
  // Takes the bitmap's width, not that of rcTarget, so a row can be longer than GetVideoWidth
  // suggests.
  return GetRowBytesForSubtype(type->subtype, fields.bitmap->biWidth);
}

ULONG GetImageSize(const AM_MEDIA_TYPE* type) {
  const bool exactHeader = (type->formattype == FORMAT_VideoInfo && type->cbFormat == sizeof(VIDEOINFOHEADER)) ||
                           (type->formattype == FORMAT_VideoInfo2 && type->cbFormat == sizeof(VIDEOINFOHEADER2));
  if (!exactHeader || !type->pbFormat) return type->lSampleSize;
  return static_cast<ULONG>(ToLong(std::int64_t{GetVideoHeight(type)} * GetRowBytes(type)));
}

}  // namespace ryxcommon::DS
