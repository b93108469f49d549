/*
 * Writes boxes in two passes: a dry run of the body gives the length, SetSize picks the header
 * form, and then header and body go out. WriteBody must therefore return the same length with and
 * without a stream. The position noted by a real write is what the rewrite methods seek to later.
 */
#include "media/filewriters/Box.h"

namespace Tolquin_New {

namespace {
constexpr uint32_t kUuid = Fourcc("uuid");
}  // namespace

uint32_t Box::GetHeaderSize() { return (m_size32 == 1 ? 16 : 8) + (m_type == kUuid ? 16 : 0); }

void Box::SetSize(uint64_t bodySize) {
  // Drops a 64-bit form left by an earlier call, so that GetHeaderSize counts the short header
  // first.
  m_size32 = 8;
  const uint64_t total = GetHeaderSize() + bodySize;
  // The size field is read as a signed 32-bit number: totals from 2^31 on take the 64-bit form.
  if (total <= uint64_t(INT32_MAX)) {
    m_size32 = uint32_t(total);
    m_size64 = 0;
    return;
  }
  m_size32 = 1;
  // The header is asked for again because size 1 makes it 8 bytes longer.
  m_size64 = GetHeaderSize() + bodySize;
}

uint32_t Box::WriteHeader(Tolquin::IVWriteStream* stream) {
  if (stream) {
    stream->WriteUInt32(m_size32);
    stream->WriteFourcc(m_type);
    if (m_size32 == 1) stream->WriteUInt64(m_size64);
    if (m_type == kUuid) stream->Write(uint32_t(m_userType.size()), m_userType.data());
  }
  // The qualified call avoids the override: FullBox adds its own 4 bytes to this result, and a
  // virtual call would count them twice.
  return Box::GetHeaderSize();
}

uint64_t Box::Write(Tolquin::IVWriteStream* stream) {
  const uint64_t body = WriteBody(nullptr);
  SetSize(body);
  // A dry run leaves the recorded position alone.
  if (stream) stream->GetPosition(&m_position);
  const uint32_t header = WriteHeader(stream);
  return header + (stream ? WriteBody(stream) : body);
}

void Box::Rewrite(Tolquin::IVWriteStream* stream) {
  RewriteField(stream, 0, [this](Tolquin::IVWriteStream* s) { Write(s); });
}

void Box::RewriteField(Tolquin::IVWriteStream* stream, uint64_t offset,
                       const std::function<void(Tolquin::IVWriteStream*)>& write) {
  const uint64_t position = m_position;
  RewriteAt(stream, position + offset, write);
  // A whole rewrite records the same position again.
  m_position = position;
}

void Box::RewriteAt(Tolquin::IVWriteStream* stream, uint64_t position,
                    const std::function<void(Tolquin::IVWriteStream*)>& write) {
  uint64_t back = 0;
  stream->GetPosition(&back);
  stream->SetPosition(position);
  write(stream);
  stream->SetPosition(back);
}

uint32_t FullBox::WriteHeader(Tolquin::IVWriteStream* stream) {
  const uint32_t length = Box::WriteHeader(stream) + 4;
  if (stream) {
    stream->WriteUInt8(m_version);
    // The 24 flag bits go out as 8 and then 16: 0x010203 becomes 01, then 0203.
    stream->WriteUInt8(uint8_t(m_flags >> 16));
    stream->WriteUInt16(uint16_t(m_flags));
  }
  return length;
}

uint64_t FreeSpaceBox::WriteBody(Tolquin::IVWriteStream* stream) {
  if (stream) stream->WriteZeros(m_payload);
  return m_payload;
}

}  // namespace Tolquin_New
