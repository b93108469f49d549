#pragma once
// The media types of the PCM-to-MP3 transcoder: 16-bit PCM in, MPEG Layer III out, mono or
// stereo, and the capability table through which the engine picks the bit rate.
#include <vector>

#include "media/encoders/TranscoderTypes.h"
#include "media/framework/MediaType.h"
#include "platform/dshow/Formats.h"

namespace MP3Trans {

constexpr int kPreferredMediaTypeCount = 10;
constexpr int kCapabilityCount = 107;
constexpr WORD kCodecDelay = 1201;

bool SupportedRate(DWORD rate);

// Tag 1, 1 or 2 channels, 16 bits, block align 2 x channels, a supported rate (the subtype too
// when asked).
bool IsPcm(const AM_MEDIA_TYPE& type, bool checkSubtype);
// Tag 85 with a block of at least 30 bytes and cbSize 12, 1 or 2 channels, a supported rate.
bool IsMp3(const AM_MEDIA_TYPE& type);

// The connection types: PCM with an 18-byte block, MP3 with the 30-byte block.
ryxcommon::DS::MediaType PcmType(WORD channels, DWORD rate);
ryxcommon::DS::MediaType Mp3Type(WORD channels, DWORD rate, DWORD bytesPerSecond);
// Mono PCM at 44100, 22050, 11025, 5512 and 8000 Hz, then mono MP3 at the same rates.
std::vector<ryxcommon::DS::MediaType> PreferredTypes();

struct Capability {
  WORD channels;
  DWORD rate;
  DWORD bitRate;  // bit/s
};
// The kCapabilityCount triples in index order.
const std::vector<Capability>& Capabilities();

}  // namespace MP3Trans
