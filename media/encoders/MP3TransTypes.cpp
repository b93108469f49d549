/*
 * Recognises and builds the PCM and MP3 types used for connecting, and expands a compact list of
 * groups into the capability table. The checks look at the wave format field by field, while the
 * builders fill one in from channels and rate. Both the rate check and the preferred list read
 * kRates, so a rate added there appears in both.
 */
#include "media/encoders/MP3TransTypes.h"

#include "platform/dshow/Guids.h"

namespace MP3Trans {

using ryxcommon::DS::MediaType;
using RyxTranscoder::AudioWave;

namespace {

constexpr DWORD kRates[] = {44100, 22050, 11025, 5512, 8000};
constexpr GUID kMp3Subtype = GuidFromText("{00000055-0000-0010-8000-00AA00389B71}");

// Writes the low byte first and one byte at a time, so the target needs no alignment.
void PutLe(BYTE* at, DWORD value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = BYTE(value >> (8 * i));
}

struct CapabilityGroup {
  WORD channels;
  std::vector<DWORD> bitRates;
  std::vector<DWORD> rates;
};

std::vector<Capability> BuildCapabilities() {
  const std::vector<DWORD> high = {32000, 44100, 48000};
  const std::vector<CapabilityGroup> groups = {
      {1, {8000}, {8000, 11025}},
      {1, {16000, 18000, 20000}, {11025, 12000, 16000}},
      {1, {24000, 32000}, {16000, 22050, 24000}},
      {1, {40000, 48000}, {22050, 24000, 32000}},
      {1, {56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000, 320000}, high},
      {2, {16000, 18000, 20000}, {8000, 11025, 12000}},
      {2, {24000, 32000}, {11025, 12000, 16000}},
      {2, {40000, 48000}, {16000, 22050, 24000}},
      {2, {56000, 64000}, {22050, 24000}},
      {2, {80000}, {22050, 44100, 32000}},
      {2, {96000}, {32000, 44100}},
      {2, {112000, 128000, 160000, 192000, 224000, 256000, 320000}, high},
  };
  std::vector<Capability> table;
  // The nesting fixes the index order: group, then bit rate, then sample rate. Index 0 is mono
  // 8000 bit/s at 8000 Hz, index 1 the same at 11025 Hz, index 2 is 16000 bit/s at 11025 Hz.
  // Reordering groups changes what an index means.
  for (const CapabilityGroup& group : groups)
    for (DWORD bitRate : group.bitRates)
      for (DWORD rate : group.rates) table.push_back({group.channels, rate, bitRate});
  return table;
}

}  // namespace

bool SupportedRate(DWORD rate) {
  for (DWORD supported : kRates)
    if (rate == supported) return true;
  // 48000 passes the check but stays out of kRates, so PreferredTypes does not offer it.
  return rate == 48000;
}

bool IsPcm(const AM_MEDIA_TYPE& type, bool checkSubtype) {
  const WAVEFORMATEX* wave = AudioWave(type);
  if (!wave || (checkSubtype && type.subtype != MEDIASUBTYPE_PCM)) return false;
  return wave->wFormatTag == WAVE_FORMAT_PCM && (wave->nChannels == 1 || wave->nChannels == 2) &&
         wave->wBitsPerSample == 16 && wave->nBlockAlign == 2 * wave->nChannels && SupportedRate(wave->nSamplesPerSec);
}

bool IsMp3(const AM_MEDIA_TYPE& type) {
  const WAVEFORMATEX* wave = AudioWave(type);
  return wave && type.cbFormat >= sizeof(MPEGLAYER3WAVEFORMAT) && wave->wFormatTag == WAVE_FORMAT_MPEGLAYER3 &&
         wave->cbSize == MPEGLAYER3_WFX_EXTRA_BYTES && (wave->nChannels == 1 || wave->nChannels == 2) &&
         SupportedRate(wave->nSamplesPerSec);
}

MediaType PcmType(WORD channels, DWORD rate) {
  // Two bytes per 16-bit value: stereo at 44100 Hz gives align 4 and 176400 bytes per second.
  const WORD align = WORD(2 * channels);
  return RyxTranscoder::AudioMediaType(MEDIASUBTYPE_PCM,
                                       WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, 16, 0},
                                       sizeof(WAVEFORMATEX), align);
}

MediaType Mp3Type(WORD channels, DWORD rate, DWORD bytesPerSecond) {
  MediaType type = RyxTranscoder::AudioMediaType(
      kMp3Subtype,
      WAVEFORMATEX{WAVE_FORMAT_MPEGLAYER3, channels, rate, bytesPerSecond, 1, 0, MPEGLAYER3_WFX_EXTRA_BYTES},
      sizeof(MPEGLAYER3WAVEFORMAT), 1);
  // The MP3 fields follow directly after the 18-byte WAVEFORMATEX. Without a format block they are
  // skipped and the type is returned as it is.
  if (BYTE* extra = type.pbFormat ? type.pbFormat + sizeof(WAVEFORMATEX) : nullptr) {
    PutLe(extra, MPEGLAYER3_ID_MPEG, 2);
    PutLe(extra + 2, MPEGLAYER3_FLAG_PADDING_OFF, 4);
    PutLe(extra + 6, 1, 2);  // nBlockSize
    PutLe(extra + 8, 1, 2);  // nFramesPerBlock
    PutLe(extra + 10, kCodecDelay, 2);
  }
  return type;
}

std::vector<MediaType> PreferredTypes() {
  std::vector<MediaType> types;
  for (DWORD rate : kRates) types.push_back(PcmType(1, rate));
  // The byte rate is left at 0 here because no bit rate has been chosen yet.
  for (DWORD rate : kRates) types.push_back(Mp3Type(1, rate, 0));
  return types;
}

const std::vector<Capability>& Capabilities() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<Capability> table = BuildCapabilities();
  return table;
}

}  // namespace MP3Trans
