#pragma once
// The media type of 16-bit-style PCM audio: MEDIATYPE_Audio, MEDIASUBTYPE_PCM, fixed-size samples
// of one block, FORMAT_WaveFormatEx with an 18-byte WAVEFORMATEX (tag 1, cbSize 0).
#include "media/framework/MediaType.h"
#include "platform/dshow/Formats.h"

namespace ryxcommon::DS {

MediaType PcmMediaType(WORD channels, DWORD samplesPerSecond, WORD bitsPerSample);

// The type's WAVEFORMATEX, or null when it has no block of at least 18 bytes of that kind.
const WAVEFORMATEX* GetWaveFormat(const AM_MEDIA_TYPE& type);

// The older family's PCM pins keep a format buffer of this many bytes: room for WAVEFORMATEX and
// its extensible form.
constexpr ULONG kPcmFormatBuffer = 40;

// A copy whose format block holds at most kPcmFormatBuffer bytes.
MediaType CappedPcmCopy(const AM_MEDIA_TYPE& source);
// MEDIATYPE_Audio / PCM, fixed-size samples, no format: what an unconfigured pin offers.
MediaType PreferredPcmType();
// MEDIATYPE_Audio / PCM, fixed-size samples of one block, a kPcmFormatBuffer-byte wave format
// from `format` (tag 1, cbSize 0).
MediaType PcmFormatBufferType(const WAVEFORMATEX& format);
// A pin's answer from its format: a copy with its own block, else a zeroed record and
// VFW_E_NOT_CONNECTED.
HRESULT TypeFromPcmFormat(const MediaType& source, AM_MEDIA_TYPE* type);

}  // namespace ryxcommon::DS
