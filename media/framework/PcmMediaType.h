#pragma once
// The media type of 16-bit-style PCM audio: MEDIATYPE_Audio, MEDIASUBTYPE_PCM, fixed-size samples
// of one block, FORMAT_WaveFormatEx with an 18-byte WAVEFORMATEX (tag 1, cbSize 0).
#include "media/framework/MediaType.h"
#include "platform/dshow/Formats.h"

namespace ryxcommon::DS {

MediaType PcmMediaType(WORD channels, DWORD samplesPerSecond, WORD bitsPerSample);

// The type's WAVEFORMATEX, or null when it has no block of at least 18 bytes of that kind.
const WAVEFORMATEX* GetWaveFormat(const AM_MEDIA_TYPE& type);

}  // namespace ryxcommon::DS
