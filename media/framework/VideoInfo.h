#pragma once
// Reading video geometry from a media type's format block, and row and image sizes.
//
// The geometry readers look at FORMAT_VideoInfo, FORMAT_VideoInfo2, FORMAT_MPEGVideo and
// FORMAT_MPEG2Video only, and only when the block is large enough for its header: a type from
// another pin may carry a short or missing block, which reads as 0.
#include "platform/dshow/Formats.h"
#include "platform/dshow/Types.h"

namespace ryxcommon::DS {

VIDEOINFOHEADER* GetVideoInfoHeader(const AM_MEDIA_TYPE* type);
VIDEOINFOHEADER2* GetVideoInfoHeader2(const AM_MEDIA_TYPE* type);
BYTE* GetFormatBuffer(const AM_MEDIA_TYPE* type);

// At offset 72 for FORMAT_VideoInfo2 and FORMAT_MPEG2Video, at 48 for every other format type;
// null when the block does not hold the whole header there.
BITMAPINFOHEADER* GetBitmapInfoHeader(const AM_MEDIA_TYPE* type);

// Width and height of rcTarget, or of the bitmap when rcTarget is empty (height without its sign).
LONG GetVideoWidth(const AM_MEDIA_TYPE* type);
LONG GetVideoHeight(const AM_MEDIA_TYPE* type);
REFERENCE_TIME GetAvgTimePerFrame(const AM_MEDIA_TYPE* type);

// Packed: (width x bits + 7) / 8. RGB (not packed): rows padded to 32 bits. 0 when the row does
// not fit in a LONG or the width is negative.
LONG RowBytes(bool packed, LONG width, int bits);
LONG GetRowBytesForSubtype(REFGUID subtype, LONG width);
LONG GetRowBytes(const AM_MEDIA_TYPE* type);

// Height x row bytes for an exact VIDEOINFOHEADER (88 bytes) or VIDEOINFOHEADER2 (112 bytes)
// block; otherwise the record's sample size. 0 when the product does not fit in a LONG.
ULONG GetImageSize(const AM_MEDIA_TYPE* type);

}  // namespace ryxcommon::DS
