#include "media/framework/PcmMediaType.h"

#include <cstring>

#include "platform/dshow/Guids.h"

namespace ryxcommon::DS {

MediaType PcmMediaType(WORD channels, DWORD samplesPerSecond, WORD bitsPerSample) {
  MediaType type(MediaTypeRecord{MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, sizeof(WAVEFORMATEX), TRUE});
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
  return reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
}

}  // namespace ryxcommon::DS
