/*
 * Accepts PCM, MP3, AAC and Nellymoser audio and reduces the connection's wave format to a flags
 * byte, a stored format, a codec and a packet count. ReceiveConnection maps the subtype to a
 * format tag with ExpectedTag, has FlagsFor validate the block and build the byte, normalises the
 * block and only then commits the state, which ForgetConnection resets. QueryAccept applies a
 * separate set of checks, so a change to the accepted formats concerns both paths. Samples, end of
 * stream and flushes are passed on to the audio methods of the filter's output pin.
 */
#include "flvmuxlib/InpinAudio.h"

#include <cstring>

#include "flvmuxlib/Filter.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/Subtypes.h"

namespace RyxFlvMux {

using ryxcommon::DS::FilterLock;
using ryxcommon::DS::FourccSubtype;
using ryxcommon::DS::MediaType;

const GUID InpinAudio::MEDIASUBTYPE_AAC = FourccSubtype(0x00FF);
const GUID InpinAudio::MEDIASUBTYPE_NM = GuidFromText("{F5DD902B-28A4-4EAC-9080-CF6DF517DB51}");

namespace {

constexpr WORD kTagMp3 = 0x55;
constexpr WORD kTagAac = 0xFF;
constexpr WORD kTagNellymoser = 0xFFFF;
constexpr ULONG kWaveSize = sizeof(WAVEFORMATEX);

const WAVEFORMATEX& WaveOf(const AM_MEDIA_TYPE& type) { return *reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat); }

// The format tag a subtype stands for; 0 for one the pin does not take.
WORD ExpectedTag(REFGUID subtype) {
  // This subtype is a GUID of its own with no tag inside, so it is matched before the fourcc test
  // and stands for the extensible form.
  if (subtype == InpinAudio::MEDIASUBTYPE_NM) return WAVE_FORMAT_EXTENSIBLE;
  if (!ryxcommon::DS::IsFourccSubtype(subtype)) return 0;
  const DWORD tag = subtype.Data1;
  // The tag is compared at its full 32 bits before it is narrowed, so 0x10055 is not mistaken for
  // 0x55.
  return (tag == WAVE_FORMAT_PCM || tag == kTagMp3 || tag == kTagAac || tag == kTagNellymoser) ? WORD(tag) : 0;
}

GUID SubFormatOf(const AM_MEDIA_TYPE& type) {
  GUID subFormat;
  // Copied rather than cast, as the block need not be aligned for a GUID. The caller must have
  // checked that the block holds a whole WAVEFORMATEXTENSIBLE.
  std::memcpy(&subFormat, type.pbFormat + offsetof(WAVEFORMATEXTENSIBLE, SubFormat), sizeof(GUID));
  return subFormat;
}

// Describes a type without a format block. The constructor lists such types, and ReceiveConnection
// starts from one and attaches the block.
MediaType AudioType(REFGUID subtype) {
  MediaType type;
  type.majortype = MEDIATYPE_Audio;
  type.subtype = subtype;
  type.bFixedSizeSamples = TRUE;
  type.bTemporalCompression = FALSE;
  type.lSampleSize = 0;
  type.formattype = FORMAT_None;
  return type;
}

}  // namespace

InpinAudio::InpinAudio(Filter* filter) : Inpin(filter, u"audio") {
  // The Nellymoser form with tag 0xFFFF is not listed, though ReceiveConnection takes it and turns
  // it into the MEDIASUBTYPE_NM form.
  m_mediaTypes = {AudioType(MEDIASUBTYPE_PCM), AudioType(FourccSubtype(kTagMp3)), AudioType(MEDIASUBTYPE_NM),
                  AudioType(MEDIASUBTYPE_AAC)};
}

// Builds the first byte of an FLV audio tag: codec in the high four bits, then two bits of rate,
// one of sample size and one for stereo. MP3 at 44100 Hz, 16 bits, stereo gives 0x20 + 0x0C + 0x02
// + 0x01 = 0x2F. The output is written only on success.
HRESULT InpinAudio::FlagsFor(const AM_MEDIA_TYPE& type, WORD expectedTag, BYTE* flags) {
  if (type.formattype != FORMAT_WaveFormatEx || type.cbFormat < kWaveSize || !type.pbFormat)
    return VFW_E_TYPE_NOT_ACCEPTED;
  const WAVEFORMATEX& wave = WaveOf(type);
  if (wave.wFormatTag != expectedTag) return VFW_E_TYPE_NOT_ACCEPTED;
  const bool nellymoser = expectedTag == kTagNellymoser || expectedTag == WAVE_FORMAT_EXTENSIBLE;
  BYTE value = 0;
  switch (expectedTag) {
    case WAVE_FORMAT_PCM:
      if (wave.cbSize != 0) return VFW_E_TYPE_NOT_ACCEPTED;
      break;
    case kTagMp3:
      // 30 is the 18 bytes of WAVEFORMATEX plus at most 12 extra, so the later copy of 18 + cbSize
      // bytes stays inside the block.
      if (wave.cbSize > 12 || type.cbFormat < 30) return VFW_E_TYPE_NOT_ACCEPTED;
      value = 0x20;
      break;
    case kTagAac:
      // The stored format holds at most 40 bytes.
      if (kWaveSize + wave.cbSize > InpinAudio::kMaxFormatSize || type.cbFormat < kWaveSize + wave.cbSize)
        return VFW_E_TYPE_NOT_ACCEPTED;
      value = 0xA0;
      break;
    case kTagNellymoser:
      if (wave.cbSize != 0) return VFW_E_TYPE_NOT_ACCEPTED;
      break;
    default:  // WAVE_FORMAT_EXTENSIBLE
      // The size tests come first because SubFormatOf reads up to the end of a
      // WAVEFORMATEXTENSIBLE.
      if (wave.cbSize != 22 || type.cbFormat < sizeof(WAVEFORMATEXTENSIBLE) ||
          SubFormatOf(type) != InpinAudio::MEDIASUBTYPE_NM)
        return VFW_E_TYPE_NOT_ACCEPTED;
  }
  // FLV has a separate codec number for Nellymoser at 8000 Hz; at other rates the codec number is
  // shared and the rate bits set below tell them apart.
  if (nellymoser) value = wave.nSamplesPerSec == 8000 ? 0x50 : 0x60;

  if (type.subtype == InpinAudio::MEDIASUBTYPE_AAC) {
    // For AAC the rate bits are fixed and nSamplesPerSec is not checked, since a player takes the
    // real rate from the AAC configuration.
    value |= 0x0C;
  } else {
    switch (wave.nSamplesPerSec) {
      case 5512: break;
      case 8000:
        // The two rate bits cannot express 8000 Hz, so they stay 0 and the rate is refused for
        // PCM.
        if (expectedTag != kTagMp3 && !nellymoser) return VFW_E_TYPE_NOT_ACCEPTED;
        break;
      case 11025: value |= 0x04; break;
      case 22050: value |= 0x08; break;
      case 44100: value |= 0x0C; break;
      default: return VFW_E_TYPE_NOT_ACCEPTED;
    }
  }
  switch (wave.wBitsPerSample) {
    case 0:
      // Compressed formats may leave the depth at 0 and are then flagged as 16-bit; PCM needs a
      // real depth.
      if (expectedTag == WAVE_FORMAT_PCM) return VFW_E_TYPE_NOT_ACCEPTED;
      value |= 0x02;
      break;
    case 8: break;
    case 16: value |= 0x02; break;
    default: return VFW_E_TYPE_NOT_ACCEPTED;
  }
  switch (wave.nChannels) {
    case 1:
      // AAC is flagged as stereo even when mono, so with 16 bits both channel counts give 0xAF.
      if (expectedTag == kTagAac) value |= 0x01;
      break;
    case 2:
      if (nellymoser) return VFW_E_TYPE_NOT_ACCEPTED;
      value |= 0x01;
      break;
    default: return VFW_E_TYPE_NOT_ACCEPTED;
  }
  *flags = value;
  return S_OK;
}

HRESULT InpinAudio::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (!connector || !type) return E_POINTER;
  FilterLock lock(m_owner);
  if (IsConnected()) return VFW_E_ALREADY_CONNECTED;
  if (!Stopped()) return VFW_E_NOT_STOPPED;
  if (type->majortype != MEDIATYPE_Audio) return VFW_E_TYPE_NOT_ACCEPTED;
  const WORD tag = ExpectedTag(type->subtype);
  BYTE flags = 0;
  // Success also proves that the block is present and large enough, which the reads and copies
  // below depend on.
  if (tag == 0 || FlagsFor(*type, tag, &flags) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;

  const WAVEFORMATEX& wave = WaveOf(*type);
  std::array<BYTE, kMaxFormatSize> stored{};
  ULONG storedSize = kWaveSize;
  GUID subtype = type->subtype;
  Codec codec = Codec::kPcm;
  const char16_t* name = u"PCM";
  int packetsPerBody = 1;
  switch (tag) {
    case WAVE_FORMAT_PCM:
      std::memcpy(stored.data(), &wave, kWaveSize);
      break;
    case kTagMp3:
      storedSize = kWaveSize + wave.cbSize;
      std::memcpy(stored.data(), type->pbFormat, storedSize);
      codec = Codec::kMp3;
      name = u"MP3";
      break;
    case kTagAac:
      storedSize = kWaveSize + wave.cbSize;
      std::memcpy(stored.data(), type->pbFormat, storedSize);
      // SubFormat lies at bytes 24 to 39, so a two-byte configuration at bytes 18 and 19 is left
      // intact. With that length storedSize is 20: the GUID is kept in m_format but is not part of
      // the connection type.
      std::memcpy(stored.data() + offsetof(WAVEFORMATEXTENSIBLE, SubFormat), &MEDIASUBTYPE_AAC, sizeof(GUID));
      codec = Codec::kAac;
      name = u"AAC";
      break;
    default: {  // both Nellymoser forms become the extensible one
      WAVEFORMATEXTENSIBLE nellymoser{};
      nellymoser.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
      nellymoser.Format.nChannels = 1;
      nellymoser.Format.nSamplesPerSec = wave.nSamplesPerSec;
      // A block packs 256 samples into 64 bytes, a quarter of a byte per sample; 22050 Hz gives
      // 5512 after integer division.
      nellymoser.Format.nAvgBytesPerSec = wave.nSamplesPerSec / 4;
      nellymoser.Format.nBlockAlign = 64;
      nellymoser.Format.wBitsPerSample = 0;
      nellymoser.Format.cbSize = 22;
      nellymoser.Samples.wSamplesPerBlock = 256;
      nellymoser.dwChannelMask = 4;  // front centre
      nellymoser.SubFormat = MEDIASUBTYPE_NM;
      std::memcpy(stored.data(), &nellymoser, sizeof(nellymoser));
      storedSize = sizeof(nellymoser);
      subtype = MEDIASUBTYPE_NM;
      codec = Codec::kNellymoser;
      name = u"Nellymoser";
      const DWORD rate = wave.nSamplesPerSec;
      // With 256 samples per packet, two packets at 22050 Hz and four at 44100 Hz last about 23
      // ms, the same as one at 11025 Hz.
      packetsPerBody = (rate == 5512 || rate == 8000 || rate == 11025) ? 1 : rate == 22050 ? 2 : 4;
    }
  }

  MediaType connection = AudioType(subtype);
  connection.formattype = FORMAT_WaveFormatEx;
  BYTE* block = ryxcommon::DS::AllocFormatBuffer(&connection, storedSize, false);
  // The allocation is the last step that can fail and comes before the members are set, so a
  // failure leaves the pin unconnected and unchanged.
  if (!block) return E_OUTOFMEMORY;
  std::memcpy(block, stored.data(), storedSize);

  m_format = stored;
  m_flags = flags;
  m_codec = codec;
  m_packetsPerBody = packetsPerBody;
  CompleteConnection(connector, connection);
  SetName(name);
  return S_OK;
}

// Called by Disconnect with the filter mutex held; it restores the unconnected values, including
// the pin name that ReceiveConnection replaced with the codec's.
void InpinAudio::ForgetConnection() {
  m_codec = Codec::kNone;
  m_flags = 0;
  m_format.fill(0);
  m_packetsPerBody = 1;
  SetName(u"audio");
}

// Answers from the type alone, without the lock or the pin's state, and by its own rules instead
// of FlagsFor's: MP3 needs a cbSize of exactly 12, and 8000 Hz passes only for Nellymoser.
HRESULT InpinAudio::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  if (type->majortype != MEDIATYPE_Audio) return S_FALSE;
  WORD tag = 0;
  const bool anyFormat = type->subtype == GUID_NULL || type->subtype == MEDIASUBTYPE_None;
  if (!anyFormat) {
    tag = ExpectedTag(type->subtype);
    if (tag == 0 || tag == kTagAac) return S_FALSE;
  }
  // Without a format block there is nothing more to check, so the subtype decides alone.
  // ReceiveConnection, by contrast, insists on a complete block.
  if (type->formattype == GUID_NULL || type->formattype == FORMAT_None) return S_OK;
  if (type->formattype != FORMAT_WaveFormatEx || type->cbFormat < kWaveSize || !type->pbFormat) return S_FALSE;
  const WAVEFORMATEX& wave = WaveOf(*type);
  // Any format: the block's own tag decides, among those the subtypes allow.
  if (anyFormat) tag = wave.wFormatTag;
  if (wave.wFormatTag != tag) return S_FALSE;
  const bool nellymoser = tag == kTagNellymoser || tag == WAVE_FORMAT_EXTENSIBLE;
  switch (tag) {
    case WAVE_FORMAT_PCM:
    case kTagNellymoser:
      if (wave.cbSize != 0) return S_FALSE;
      break;
    case WAVE_FORMAT_EXTENSIBLE:
      if (type->cbFormat < sizeof(WAVEFORMATEXTENSIBLE) || wave.cbSize != 22) return S_FALSE;
      break;
    case kTagMp3:
      if (type->cbFormat < 30 || wave.cbSize != 12) return S_FALSE;
      break;
    // A wildcard subtype can bring in any tag from the block, so tags not handled above, 0xFF
    // among them, end here.
    default: return S_FALSE;
  }
  const WORD bits = wave.wBitsPerSample;
  if (!(bits == 8 || bits == 16 || (bits == 0 && (tag == kTagMp3 || nellymoser)))) return S_FALSE;
  if (!(wave.nChannels == 1 || (wave.nChannels == 2 && !nellymoser))) return S_FALSE;
  const DWORD rate = wave.nSamplesPerSec;
  if (!(rate == 5512 || rate == 11025 || rate == 22050 || rate == 44100 || (rate == 8000 && nellymoser)))
    return S_FALSE;
  return S_OK;
}

HRESULT InpinAudio::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  FilterLock lock(m_owner);
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  // The base method takes the filter lock again while it is held here, so this relies on the lock
  // being reentrant.
  const HRESULT hr = Inpin::GetAllocatorRequirements(properties);
  // PCM gets at least three buffers: a configured 0, 1 or 2 becomes 3, while 5 stays 5. For other
  // codecs the configured count goes out as it is.
  if (m_codec == Codec::kPcm && properties->cBuffers <= 2) properties->cBuffers = 3;
  return hr;
}

// The result goes back to upstream unchanged, and ReceiveMultiple ends its batch on anything other
// than S_OK from here.
HRESULT InpinAudio::Receive(IMediaSample* sample) { return m_owner->Output().EnqAudio(sample); }
HRESULT InpinAudio::EndOfStream() { return m_owner->Output().AudioEndOfStream(); }
HRESULT InpinAudio::BeginFlush() { return m_owner->Output().AudioBeginFlush(); }
HRESULT InpinAudio::EndFlush() { return m_owner->Output().AudioEndFlush(); }

}  // namespace RyxFlvMux
