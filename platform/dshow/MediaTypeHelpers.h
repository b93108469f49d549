#pragma once
// The graph layer's helpers for AM_MEDIA_TYPE records and their format blocks. A record owns its
// block (CoTaskMemAlloc) and holds one reference on pUnk when that is set. Records are passed by
// pointer; CopyMediaType takes the source first.
#include "platform/dshow/Types.h"

// Keeps a block of the asked size as it is (even when zeroing is asked); otherwise frees the
// block and, for a size above 0, allocates a new one. Returns the block (null on failure, with
// cbFormat 0).
BYTE* AllocFormatBuffer(AM_MEDIA_TYPE* type, ULONG size, bool zero);

// Frees the block, releases pUnk and zeroes the whole record.
void FreeMediaType(AM_MEDIA_TYPE* type);

// Frees a CoTaskMemAlloc record with its contents; always leaves *record null.
void DeleteMediaType(AM_MEDIA_TYPE** record);

// Copies source into destination. The assign form keeps the destination's block when both blocks
// have the same size; the construct form treats the destination as raw memory.
void CopyMediaType(const AM_MEDIA_TYPE* source, AM_MEDIA_TYPE* destination, bool assign);

// True when the major type, subtype or format type is GUID_NULL.
bool IsPartiallySpecified(const AM_MEDIA_TYPE* type);
