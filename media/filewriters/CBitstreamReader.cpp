/*
 * Parses an AAC configuration with one bit cursor that moves forward through the data. Reading
 * past the end sets a flag that is never cleared, so the parser can do many reads and test once.
 * ReadAudioSpecificConfig first tries an ADTS header and otherwise reads the configuration field
 * by field. Many fields are read only to move the cursor, because a trailing SBR extension is
 * found by its bit position.
 */
#include "media/filewriters/CBitstreamReader.h"

namespace {

// Ordered by the index in the stream, so entries must not be moved. Indexes 13 and 14 have no
// entry.
constexpr uint32_t kFrequencies[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                     22050, 16000, 12000, 11025, 8000,  7350};
constexpr uint32_t kSbr = 5;
constexpr uint32_t kSyncExtension = 0x2B7;

bool HasGaSpecificConfig(uint32_t type) {
  return (type >= 1 && type <= 4) || type == 6 || type == 7 || type == 17 || (type >= 19 && type <= 23);
}

bool ErrorResilient(uint32_t type) { return type == 17 || (type >= 19 && type <= 27); }

}  // namespace

// A read that runs out returns 0 and discards the bits it had gathered, with the cursor left at
// the end. From byte 0x12, reading 5 bits gives 00010, which is 2.
uint32_t CBitstreamReader::ReadBits(int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) {
    if (m_position >= m_size * 8) {
      m_overrun = true;
      return 0;
    }
    const uint8_t byte = m_data[m_position / 8];
    value = value << 1 | ((byte >> (7 - m_position % 8)) & 1u);
    ++m_position;
  }
  return value;
}

uint32_t CBitstreamReader::ReadObjectType() {
  const uint32_t type = ReadBits(5);
  // 31 is an escape: 6 more bits follow, giving types 32 to 95.
  return type == 31 ? 32 + ReadBits(6) : type;
}

uint32_t CBitstreamReader::ReadFrequency() {
  const uint32_t index = ReadBits(4);
  // Index 15 means the rate itself follows in 24 bits. Index 4 gives 44100, and an index without
  // an entry gives 0.
  if (index == 15) return ReadBits(24);
  return index < sizeof(kFrequencies) / sizeof(kFrequencies[0]) ? kFrequencies[index] : 0;
}

bool CBitstreamReader::ReadAdtsHeader(AudioConfig* config) {
  // Works on a fresh reader from the first bit and takes over its state only on success, so a
  // failed try leaves this reader where it was.
  CBitstreamReader peek(m_data, m_size);
  if (peek.ReadBits(12) != 0xFFF) return false;
  peek.ReadBits(1);  // MPEG version
  const uint32_t layer = peek.ReadBits(2);
  peek.ReadBits(1);  // protection absent
  const uint32_t profile = peek.ReadBits(2);
  const uint32_t index = peek.ReadBits(4);
  peek.ReadBits(1);  // private bit
  const uint32_t channels = peek.ReadBits(3);
  if (peek.Overrun() || layer != 0 || index >= sizeof(kFrequencies) / sizeof(kFrequencies[0])) return false;
  // ADTS stores the object type less one: profile 1 is type 2, AAC LC.
  config->objectType = profile + 1;
  config->samplingFrequency = kFrequencies[index];
  config->channelConfiguration = channels;
  *this = peek;
  return true;
}

void CBitstreamReader::SkipProgramConfigElement() {
  ReadBits(4);  // element instance tag
  ReadBits(2);  // object type
  ReadBits(4);  // sampling frequency index
  const uint32_t front = ReadBits(4), side = ReadBits(4), back = ReadBits(4);
  const uint32_t lfe = ReadBits(2), assoc = ReadBits(3), cc = ReadBits(4);
  for (int mixdown = 0; mixdown < 2; ++mixdown)
    if (ReadBits(1)) ReadBits(4);  // mono, then stereo mixdown element
  if (ReadBits(1)) ReadBits(3);    // matrix mixdown index and pseudo-surround flag
  // The widths differ by element kind: front, side, back and coupling entries take 5 bits, LFE and
  // associated data entries 4.
  for (uint32_t i = 0; i < front + side + back; ++i) ReadBits(5);
  for (uint32_t i = 0; i < lfe + assoc; ++i) ReadBits(4);
  for (uint32_t i = 0; i < cc; ++i) ReadBits(5);
  // Byte alignment counts from the start of the configuration, the reader's first bit.
  const std::size_t misalignment = m_position % 8;
  // At bit 13 the misalignment is 5, so 3 bits are skipped.
  if (misalignment) ReadBits(int(8 - misalignment));
  const uint32_t comment = ReadBits(8);
  // The overrun test ends the loop early when the comment length exceeds the data.
  for (uint32_t i = 0; i < comment && !m_overrun; ++i) ReadBits(8);
}

bool CBitstreamReader::ReadGaSpecificConfig(uint32_t objectType, uint32_t channelConfiguration) {
  ReadBits(1);                  // frame length flag
  if (ReadBits(1)) ReadBits(14);  // depends on core coder: core coder delay
  const uint32_t extension = ReadBits(1);
  // Channel configuration 0 means that the speaker layout is described in a program config element
  // here.
  if (channelConfiguration == 0) SkipProgramConfigElement();
  if (objectType == 6 || objectType == 20) ReadBits(3);  // layer number
  if (extension) {
    if (objectType == 22) {
      ReadBits(5);   // number of sub-frames
      ReadBits(11);  // layer length
    }
    if (objectType == 17 || objectType == 19 || objectType == 20 || objectType == 23) ReadBits(3);  // resilience
    ReadBits(1);  // extension flag 3
  }
  if (ErrorResilient(objectType)) {
    const uint32_t epConfig = ReadBits(2);
    // These two values bring further error protection data that is not parsed, so the
    // configuration is refused.
    if (epConfig == 2 || epConfig == 3) return false;
  }
  return !m_overrun;
}

// The bytes 12 10 give type 2, index 4 (44100 Hz) and 2 channels in 13 bits; the GA part takes the
// last 3.
bool CBitstreamReader::ReadAudioSpecificConfig(AudioConfig* config) {
  AudioConfig result;
  if (!ReadAdtsHeader(&result)) {
    result.objectType = ReadObjectType();
    result.samplingFrequency = ReadFrequency();
    result.channelConfiguration = ReadBits(4);
    // SBR announced up front: its output rate comes next, then the type of the core coder, which
    // replaces 5.
    if (result.objectType == kSbr) {
      result.sbr = true;
      result.extensionFrequency = ReadFrequency();
      result.objectType = ReadObjectType();
    }
    if (HasGaSpecificConfig(result.objectType)) {
      if (!ReadGaSpecificConfig(result.objectType, result.channelConfiguration)) return false;
    } else {
      return false;
    }
    // The 16 bits are the 11-bit sync word and the 5-bit object type. The tests consume bits from
    // left to right, so their order must stay as it is.
    if (!result.sbr && BitsLeft() >= 16 && ReadBits(11) == kSyncExtension && ReadObjectType() == kSbr &&
        ReadBits(1)) {
      result.sbr = true;
      result.extensionFrequency = ReadFrequency();
    }
  }
  const bool accepted = !m_overrun && (result.objectType == 1 || result.objectType == 2 || result.objectType == kSbr) &&
                        result.channelConfiguration <= 64;
  // The caller's record changes only on acceptance, and a null config just asks for the verdict.
  if (accepted && config) *config = result;
  return accepted;
}

void CBitstreamReader::Apply(const AudioConfig& config, uint32_t* rate, uint16_t* channels) {
  *rate = config.sbr ? config.extensionFrequency : config.samplingFrequency;
  // The caller must set the channel count beforehand, since other configurations do not write it.
  if (config.channelConfiguration == 1 || config.channelConfiguration == 2)
    *channels = uint16_t(config.channelConfiguration);
}
