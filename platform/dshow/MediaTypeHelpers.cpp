/*
 * Manages the memory and the pUnk reference that an AM_MEDIA_TYPE record owns. A copy takes over
 * the head fields first, then adds a reference for the new pUnk, and last resizes and fills the
 * format block. cbFormat is kept in step with the block, so a failed allocation leaves a record
 * with no block and size 0.
 */
#include "platform/dshow/MediaTypeHelpers.h"

#include <cstring>

#include "platform/com/TaskMemory.h"

BYTE* AllocFormatBuffer(AM_MEDIA_TYPE* type, ULONG size, bool zero) {
  // A block of 40 bytes is kept when 40 are asked for, replaced when 88 are, and just freed when 0
  // are.
  if (type->pbFormat && (size == 0 || size != type->cbFormat)) {
    CoTaskMemFree(type->pbFormat);
    type->pbFormat = nullptr;
    type->cbFormat = 0;
  }
  if (!type->pbFormat && size != 0) {
    type->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(size));
    if (type->pbFormat && zero) std::memset(type->pbFormat, 0, size);
    type->cbFormat = type->pbFormat ? size : 0;
  }
  return type->pbFormat;
}

void FreeMediaType(AM_MEDIA_TYPE* type) {
  CoTaskMemFree(type->pbFormat);
  if (type->pUnk) type->pUnk->Release();
  *type = AM_MEDIA_TYPE{};
}

void DeleteMediaType(AM_MEDIA_TYPE** record) {
  if (*record) {
    FreeMediaType(*record);
    CoTaskMemFree(*record);
  }
  *record = nullptr;
}

namespace {

// Everything before cbFormat.
void CopyHead(const AM_MEDIA_TYPE* source, AM_MEDIA_TYPE* destination) {
  destination->majortype = source->majortype;
  destination->subtype = source->subtype;
  destination->bFixedSizeSamples = source->bFixedSizeSamples;
  destination->bTemporalCompression = source->bTemporalCompression;
  destination->lSampleSize = source->lSampleSize;
  destination->formattype = source->formattype;
  destination->pUnk = source->pUnk;
}

}  // namespace

void CopyMediaType(const AM_MEDIA_TYPE* source, AM_MEDIA_TYPE* destination, bool assign) {
  if (source == destination) return;
  IUnknown* replaced = nullptr;
  if (assign) {
    if (!source->pbFormat || source->cbFormat != destination->cbFormat)
      FreeMediaType(destination);
    else
      replaced = destination->pUnk;  // the block stays, but the old reference must go
    CopyHead(source, destination);
  } else {
    CopyHead(source, destination);
    // Raw memory may hold a stray pointer here, which AllocFormatBuffer would try to free, so both
    // fields are cleared before it runs.
    destination->cbFormat = 0;
    destination->pbFormat = nullptr;
  }
  if (destination->pUnk) destination->pUnk->AddRef();
  if (replaced) replaced->Release();
  if (source->pbFormat && AllocFormatBuffer(destination, source->cbFormat, false))
    std::memcpy(destination->pbFormat, source->pbFormat, source->cbFormat);
}

bool IsPartiallySpecified(const AM_MEDIA_TYPE* type) {
  return type->majortype == GUID_NULL || type->subtype == GUID_NULL || type->formattype == GUID_NULL;
}
