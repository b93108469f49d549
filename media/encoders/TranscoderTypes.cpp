/*
 * Checks, builds and copies media types that carry a wave format. AudioWave is the gate: CopyOut
 * and the pins' OfferTypes treat a type it rejects as no type, which is how a cleared pin is
 * recognised.
 */
#include "media/encoders/TranscoderTypes.h"

#include <cstring>

#include "media/framework/MediaTypeFunctions.h"
#include "platform/dshow/Guids.h"

namespace RyxTranscoder {

using ryxcommon::DS::MediaType;

const WAVEFORMATEX* AudioWave(const AM_MEDIA_TYPE& type) {
  if (type.majortype != MEDIATYPE_Audio || type.formattype != FORMAT_WaveFormatEx || !type.pbFormat ||
      type.cbFormat < sizeof(WAVEFORMATEX))
    return nullptr;
  // Points into the type's own block, so it is valid only as long as that block.
  return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
}

MediaType AudioMediaType(REFGUID subtype, const WAVEFORMATEX& wave, ULONG formatSize, LONG sampleSize) {
  MediaType type;
  type.majortype = MEDIATYPE_Audio;
  type.subtype = subtype;
  type.bFixedSizeSamples = TRUE;
  type.bTemporalCompression = FALSE;
  type.lSampleSize = sampleSize;
  type.formattype = FORMAT_WaveFormatEx;
  if (BYTE* block = ryxcommon::DS::AllocFormatBuffer(&type, formatSize, true)) {
    // formatSize must be at least sizeof wave; a 30-byte block gets 18 copied bytes and 12 zeros.
    std::memset(block, 0, formatSize);
    std::memcpy(block, &wave, sizeof wave);
  }
  return type;
}

HRESULT CopyOut(const MediaType& source, AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  *type = AM_MEDIA_TYPE{};
  if (!AudioWave(source)) return VFW_E_NOT_CONNECTED;
  ryxcommon::DS::CopyMediaType(&source, type, false);
  return type->pbFormat ? S_OK : E_OUTOFMEMORY;
}

}  // namespace RyxTranscoder
