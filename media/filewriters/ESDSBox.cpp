#include "media/filewriters/ESDSBox.h"

#include <algorithm>

#include "media/filewriters/BoxFields.h"

namespace Tolquin_New {

uint64_t Descriptor::Write(Tolquin::IVWriteStream* stream) {
  const uint64_t body = WriteBody(nullptr);
  BoxFields(stream).U8(m_tag).U8(0x80).U8(0x80).U8(0x80).U8(uint8_t(body));
  return 5 + WriteBody(stream);
}

DecoderSpecificInfo::DecoderSpecificInfo(const std::vector<uint8_t>& config) : Descriptor(5) {
  if (config.size() <= kLength) std::copy(config.begin(), config.end(), m_bytes);
}

uint64_t DecoderSpecificInfo::WriteBody(Tolquin::IVWriteStream* stream) {
  return BoxFields(stream).Bytes(kLength, m_bytes).Length();
}

uint64_t DecoderConfigDescriptor::WriteBody(Tolquin::IVWriteStream* stream) {
  BoxFields fields(stream);
  // MPEG-4 audio; an audio stream, not upstream, reserved bit set; a 1536-byte buffer; bit rates
  // left open.
  fields.U8(0x40).U8(0x15).U24(1536).U32(0).U32(0);
  const uint64_t length = fields.Length();
  return length + m_info.Write(stream);
}

uint64_t SLConfigDescriptor::WriteBody(Tolquin::IVWriteStream* stream) { return BoxFields(stream).U8(2).Length(); }

uint64_t ESDescriptor::WriteBody(Tolquin::IVWriteStream* stream) {
  // ES ID 64; no stream dependence, URL or OCR stream; priority 16.
  const uint64_t fixed = BoxFields(stream).U16(64).U8(0x10).Length();
  const uint64_t decoder = m_decoder.Write(stream);
  return fixed + decoder + m_sync.Write(stream);
}

uint64_t ESDSBox::FullSize() {
  ESDSBox box({});
  return box.Write(nullptr);
}

}  // namespace Tolquin_New
