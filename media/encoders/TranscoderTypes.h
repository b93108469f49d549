#pragma once
// Media-type helpers that the audio transcoders share.
#include "media/framework/MediaType.h"
#include "platform/dshow/Formats.h"

namespace RyxTranscoder {

// MEDIATYPE_Audio with FORMAT_WaveFormatEx and a format block of at least 18 bytes.
const WAVEFORMATEX* AudioWave(const AM_MEDIA_TYPE& type);

// A fixed-size audio type whose zeroed block of formatSize bytes starts with `wave`.
ryxcommon::DS::MediaType AudioMediaType(REFGUID subtype, const WAVEFORMATEX& wave, ULONG formatSize, LONG sampleSize);

// A pin's answer from a type: a copy with its own block, else a zeroed record and
// VFW_E_NOT_CONNECTED (E_OUTOFMEMORY when the copy fails).
HRESULT CopyOut(const ryxcommon::DS::MediaType& source, AM_MEDIA_TYPE* type);

}  // namespace RyxTranscoder
