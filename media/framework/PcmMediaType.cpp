/*
 * Builds, inspects and copies DirectShow media types whose format block is a WAVEFORMATEX for PCM
 * audio. The builders fill the record's fields first and then its block. The block's allocation
 * can fail, so its pointer is tested before data is copied in, and GetWaveFormat gives null for a
 * type left without one.
 */
#include "media/framework/PcmMediaType.h"

#include <cstring>

#include "media/framework/MediaTypeFunctions.h"
#include "platform/dshow/Guids.h"

namespace ryxcommon::DS {

MediaType PcmMediaType(WORD channels, DWORD samplesPerSecond, WORD bitsPerSample) {
  MediaType type(MediaTypeRecord{MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, sizeof(WAVEFORMATEX), TRUE});
  // A block holds one sample of each channel: 2 channels of 16 bits give 2 * 16 / 8 = 4 bytes,
  // which at 48,000 samples per second makes 192,000 bytes per second.
  const WORD blockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
  type.bFixedSizeSamples = TRUE;
  type.bTemporalCompression = FALSE;
  type.lSampleSize = blockAlign;
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = channels;
  format.nSamplesPerSec = samplesPerSecond;
  format.nAvgBytesPerSec = samplesPerSecond * blockAlign;
  format.nBlockAlign = blockAlign;
  format.wBitsPerSample = bitsPerSample;
  format.cbSize = 0;
  if (type.pbFormat) std::memcpy(type.pbFormat, &format, sizeof format);
  return type;
}

const WAVEFORMATEX* GetWaveFormat(const AM_MEDIA_TYPE& type) {
  if (type.formattype != FORMAT_WaveFormatEx || !type.pbFormat || type.cbFormat < sizeof(WAVEFORMATEX)) return nullptr;
  // The pointer leads into the type's own block, so it is valid only as long as that block.
  return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
}

MediaType CappedPcmCopy(const AM_MEDIA_TYPE& source) {
  MediaType copy;
  CopyMediaType(&source, &copy, true);
  if (copy.cbFormat > kPcmFormatBuffer) {
    MediaType capped = copy;
    BYTE* block = AllocFormatBuffer(&capped, kPcmFormatBuffer, false);
    // The bytes come from copy, which still has its full block: of 60 bytes the first 40 are kept.
    if (block) std::memcpy(block, copy.pbFormat, kPcmFormatBuffer);
    return capped;
  }
  return copy;
}

MediaType PreferredPcmType() {
  MediaType type;
  type.majortype = MEDIATYPE_Audio;
  type.subtype = MEDIASUBTYPE_PCM;
  type.bFixedSizeSamples = TRUE;
  return type;
}

MediaType PcmFormatBufferType(const WAVEFORMATEX& format) {
  MediaType type = PreferredPcmType();
  type.lSampleSize = format.nBlockAlign;
  type.formattype = FORMAT_WaveFormatEx;
  if (BYTE* block = AllocFormatBuffer(&type, kPcmFormatBuffer, true)) {
    // WAVEFORMATEX covers only the first 18 of the 40 bytes; clearing the block keeps the other 22
    // defined.
    std::memset(block, 0, kPcmFormatBuffer);
    const WAVEFORMATEX pcm{WAVE_FORMAT_PCM,        format.nChannels,   format.nSamplesPerSec,
                           format.nAvgBytesPerSec, format.nBlockAlign, format.wBitsPerSample, 0};
    std::memcpy(block, &pcm, sizeof pcm);
  }
  return type;
}

HRESULT TypeFromPcmFormat(const MediaType& source, AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  *type = AM_MEDIA_TYPE{};
  if (!GetWaveFormat(source)) return VFW_E_NOT_CONNECTED;
  CopyMediaType(&source, type, false);
  // The source is known to have a block here, so a null one means that the copy ran out of memory.
  return type->pbFormat ? S_OK : E_OUTOFMEMORY;
}

}  // namespace ryxcommon::DS
