/*
 * Classifies media types as PCM or Nellymoser and builds the standard form of each from a kind and
 * a rate. The strict checks decide whether a type is acceptable, while KindOf and RateOf read back
 * types already accepted. Since TypeOf rebuilds a type from those two values, the pins can
 * negotiate with them alone.
 */
#include "media/encoders/NMTransTypes.h"

#include <cstddef>

#include "media/framework/MediaTypeFunctions.h"
#include "platform/dshow/Guids.h"

namespace RyxNMTrans {

using ryxcommon::DS::MediaType;
using RyxTranscoder::AudioMediaType;

namespace {

// PreferredTypes follows this order for both kinds, so changing it changes which type is offered
// first.
constexpr DWORD kRates[] = {44100, 22050, 11025, 5512, 8000};
// The wave-format-tag subtype of the older form.
constexpr GUID kOlderNellymoserSubtype = GuidFromText("{0000FFFF-0000-0010-8000-00AA00389B71}");

const WAVEFORMATEXTENSIBLE* Extensible(const AM_MEDIA_TYPE& type) {
  // An 18-byte block would be read past its end through the larger struct, hence null.
  if (type.cbFormat < sizeof(WAVEFORMATEXTENSIBLE)) return nullptr;
  return reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(type.pbFormat);
}

}  // namespace

bool SupportedRate(DWORD rate) {
  for (DWORD supported : kRates)
    if (rate == supported) return true;
  return false;
}

bool IsMonoPcm(const AM_MEDIA_TYPE& type, bool checkSubtype) {
  const WAVEFORMATEX* wave = AudioWave(type);
  if (!wave || (checkSubtype && type.subtype != MEDIASUBTYPE_PCM)) return false;
  return wave->wFormatTag == WAVE_FORMAT_PCM && wave->nChannels == 1 && wave->wBitsPerSample == 16 &&
         wave->nBlockAlign == 2;
}

bool IsNellymoser(const AM_MEDIA_TYPE& type, bool cbSizeAtLeast, bool checkSubtype) {
  const WAVEFORMATEX* wave = AudioWave(type);
  if (!wave || wave->nChannels != 1) return false;
  // The older form is settled by its subtype alone; neither flag affects it.
  if (wave->wFormatTag == kOlderNellymoserTag) return type.subtype == kOlderNellymoserSubtype;
  const WAVEFORMATEXTENSIBLE* extensible = Extensible(type);
  if (!extensible || wave->wFormatTag != WAVE_FORMAT_EXTENSIBLE) return false;
  if (checkSubtype && type.subtype != MEDIASUBTYPE_NM) return false;
  // 22 is what the 40-byte extensible structure adds to the 18-byte WAVEFORMATEX.
  const bool sizeOk = cbSizeAtLeast ? wave->cbSize >= 22 : wave->cbSize == 22;
  return sizeOk && extensible->SubFormat == MEDIASUBTYPE_NM;
}

MediaType PcmType(DWORD rate, ULONG formatSize) {
  // cbSize stays 0 even when the block is 40 bytes, so the format still reads as plain PCM.
  return AudioMediaType(MEDIASUBTYPE_PCM, WAVEFORMATEX{WAVE_FORMAT_PCM, 1, rate, rate * 2, 2, 16, 0}, formatSize, 2);
}

MediaType NellymoserType(DWORD rate) {
  // 64 bytes for 256 samples is a quarter byte per sample: 44100 Hz gives 11025 bytes per second.
  MediaType type = AudioMediaType(MEDIASUBTYPE_NM, WAVEFORMATEX{WAVE_FORMAT_EXTENSIBLE, 1, rate, rate / 4, 64, 0, 22},
                             kConnectionFormatSize, 64);
  if (type.pbFormat) {
    WAVEFORMATEXTENSIBLE* extensible = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(type.pbFormat);
    extensible->Samples.wSamplesPerBlock = 256;
    extensible->dwChannelMask = 4;
    extensible->SubFormat = MEDIASUBTYPE_NM;
  }
  return type;
}

MediaType TypeOf(Kind kind, DWORD rate) {
  if (kind == Kind::kPcm) return PcmType(rate);
  if (kind == Kind::kNellymoser) return NellymoserType(rate);
  // kNone yields an empty type, in which RateOf and KindOf find no wave format.
  return MediaType();
}

std::vector<MediaType> PreferredTypes() {
  std::vector<MediaType> types;
  for (DWORD rate : kRates) types.push_back(PcmType(rate, sizeof(WAVEFORMATEX)));
  for (DWORD rate : kRates) types.push_back(NellymoserType(rate));
  return types;
}

Kind KindOf(const AM_MEDIA_TYPE& type) {
  const WAVEFORMATEX* wave = AudioWave(type);
  if (!wave) return Kind::kNone;
  // Only the tag is examined, so every extensible format counts as Nellymoser. Use IsNellymoser
  // for a type that has not been checked yet.
  if (wave->wFormatTag == WAVE_FORMAT_PCM) return Kind::kPcm;
  if (wave->wFormatTag == WAVE_FORMAT_EXTENSIBLE || wave->wFormatTag == kOlderNellymoserTag) return Kind::kNellymoser;
  return Kind::kNone;
}

DWORD RateOf(const AM_MEDIA_TYPE& type) {
  const WAVEFORMATEX* wave = AudioWave(type);
  // 0 stands for no audio format and matches no supported rate.
  return wave ? wave->nSamplesPerSec : 0;
}

Kind Opposite(Kind kind) {
  if (kind == Kind::kPcm) return Kind::kNellymoser;
  if (kind == Kind::kNellymoser) return Kind::kPcm;
  return Kind::kNone;
}

// Anything other than kPcm, kNone included, gets the Nellymoser name.
const char16_t* DisplayName(Kind kind) { return kind == Kind::kPcm ? u"PCM" : u"Nellymoser"; }

}  // namespace RyxNMTrans
