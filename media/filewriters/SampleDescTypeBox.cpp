/*
 * Writes the sample entries and sizes their padding. The constructors measure the optional codec
 * box with Write(nullptr) and take that size off the "skip" payload, so WriteEntryBody can simply
 * write both and still reach the same total. The base class writes the shared start of an entry
 * and leaves the rest to WriteEntryBody.
 */
#include "media/filewriters/SampleDescTypeBox.h"

#include <algorithm>

#include "media/filewriters/BoxFields.h"

namespace Tolquin_New {

uint64_t SampleDescTypeBox::WriteBody(Tolquin::IVWriteStream* stream) {
  const uint64_t fixed = BoxFields(stream).Zeros(6).U16(1).Length();
  return fixed + WriteEntryBody(stream);
}

uint64_t AVCConfigurationBox::WriteBody(Tolquin::IVWriteStream* stream) {
  return BoxFields(stream).Bytes(uint32_t(m_record.size()), m_record.data()).Length();
}

// The compressor name is cut to 31 bytes because its field is 32 bytes with a length byte in
// front.
VideoSampleDescBox::VideoSampleDescBox(uint32_t type, uint16_t width, uint16_t height, const std::string& compressor,
                                       const std::vector<uint8_t>& record)
    : SampleDescTypeBox(type), m_width(width), m_height(height), m_compressor(compressor.substr(0, 31)) {
  uint64_t used = 0;
  if (!record.empty()) {
    m_config = std::make_unique<AVCConfigurationBox>(record);
    used = m_config->Write(nullptr);
  }
  // A 40-byte record makes a 48-byte "avcC" and leaves 1032 - 48 = 984 bytes of skip. The
  // kLargestRecord limit keeps this unsigned subtraction from wrapping.
  m_skip.SetPayload(kConfigRoom - used);
}

uint64_t VideoSampleDescBox::WriteEntryBody(Tolquin::IVWriteStream* stream) {
  BoxFields fields(stream);
  fields.Zeros(16).U16(m_width).U16(m_height).U32(0x00480000).U32(0x00480000).U32(0).U16(1);
  // A 10-character name is written as the byte 10, the text and 21 zeros, so the fields after it
  // never move.
  fields.U8(uint8_t(m_compressor.size())).Text(m_compressor).Zeros(31 - m_compressor.size());
  fields.U16(0x0018).U16(0xFFFF);
  if (m_config) fields.Child(*m_config);
  return fields.Child(m_skip).Length();
}

AudioSampleDescBox::AudioSampleDescBox(uint32_t type, uint16_t channels, uint16_t sampleSize, uint32_t rate,
                                       const std::vector<uint8_t>* config)
    : SampleDescTypeBox(type), m_channels(channels), m_sampleSize(sampleSize), m_rate(rate) {
  // Without a config the skip keeps the full room; with one, the "esds" and the skip share it.
  uint64_t room = ESDSBox::FullSize();
  if (config) {
    m_esds = std::make_unique<ESDSBox>(*config);
    room -= m_esds->Write(nullptr);
  }
  m_skip.SetPayload(room);
}

uint64_t AudioSampleDescBox::WriteEntryBody(Tolquin::IVWriteStream* stream) {
  BoxFields fields(stream);
  // The rate is 16.16 fixed point: rates above 65535 Hz keep their low 16 bits.
  fields.Zeros(8).U16(m_channels).U16(m_sampleSize).U16(0).U16(0).U32(m_rate << 16);
  if (m_esds) fields.Child(*m_esds);
  return fields.Child(m_skip).Length();
}

}  // namespace Tolquin_New
