#pragma once
// The media types of the PCM/Nellymoser transcoder: mono 16-bit PCM and Nellymoser (the
// extensible form, or the older form with the format tag 0xFFFF), at the five rates.
#include "media/encoders/TranscoderTypes.h"
#include "media/framework/MediaType.h"
#include "platform/dshow/Formats.h"

namespace RyxNMTrans {

enum class Kind { kNone, kPcm, kNellymoser };

constexpr ULONG kConnectionFormatSize = 40;
constexpr int kPreferredMediaTypeCount = 10;
constexpr WORD kOlderNellymoserTag = 0xFFFF;

bool SupportedRate(DWORD rate);

using RyxTranscoder::AudioWave;

// Tag 1, mono, 16 bits, block align 2 (the subtype when asked).
bool IsMonoPcm(const AM_MEDIA_TYPE& type, bool checkSubtype);
// The extensible form (cbSize exactly 22 unless `cbSizeAtLeast`) or the older form; mono.
bool IsNellymoser(const AM_MEDIA_TYPE& type, bool cbSizeAtLeast, bool checkSubtype);

// The connection types, with a 40-byte format block (18 bytes for a preferred PCM type).
ryxcommon::DS::MediaType PcmType(DWORD rate, ULONG formatSize = kConnectionFormatSize);
ryxcommon::DS::MediaType NellymoserType(DWORD rate);
ryxcommon::DS::MediaType TypeOf(Kind kind, DWORD rate);
// PCM at the five rates, then Nellymoser at the same rates.
std::vector<ryxcommon::DS::MediaType> PreferredTypes();

Kind KindOf(const AM_MEDIA_TYPE& type);
DWORD RateOf(const AM_MEDIA_TYPE& type);
Kind Opposite(Kind kind);
const char16_t* DisplayName(Kind kind);

}  // namespace RyxNMTrans
