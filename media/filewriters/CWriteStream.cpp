/*
 * Collects writes in a buffer whose `used` bytes belong at baseOffset, so the position is the sum
 * of the two. The integer writers end in Write, which passes full buffers on through Flush and
 * PutToPort. Port errors do not come back from these calls but set `failed`, which stays set. Open
 * and Close touch neither buffer nor offset: the position outlives a reopening, and buffered bytes
 * must be flushed before Close.
 */
#include "media/filewriters/CWriteStream.h"

#include <algorithm>
#include <cstring>

namespace Tolquin {

struct CWriteStream::State {
  int32_t references = 0;
  uint8_t buffer[kBufferSize];
  uint32_t used = 0;
  CPort* port = nullptr;
  uint64_t baseOffset = 0;
  int32_t openResult = -1;
  bool failed = false;
};

CWriteStream::CWriteStream(CPort* port, const char16_t* path) : m_state(new State), m_path(path) {
  m_state->port = port;
}

CWriteStream::~CWriteStream() { Flush(false); }

int32_t CWriteStream::AddRef() { return ++m_state->references; }

// The count starts at 0, so only a stream that had AddRef called on it deletes itself here, when
// the count falls back to exactly 0.
int32_t CWriteStream::Release() {
  const int32_t left = --m_state->references;
  if (left == 0) delete this;
  return left;
}

int32_t CWriteStream::Open() {
  if (IsOpen()) return 0;
  if (!m_state->port) return 1;
  const int32_t result = m_state->port->Open(m_path);
  if (result != 0) return 1;
  m_state->openResult = result;
  return 0;
}

int32_t CWriteStream::Close() {
  if (!IsOpen()) return 0;
  if (!m_state->port) return 8;
  m_state->port->Close();
  m_state->openResult = -1;
  return 0;
}

bool CWriteStream::IsOpen() { return m_state->openResult != -1; }

bool CWriteStream::HasFailed() const { return m_state->failed; }

int32_t CWriteStream::GetPosition(uint64_t* position) {
  if (!position) return kPortNullArgument;
  *position = m_state->baseOffset + m_state->used;
  return 0;
}

void CWriteStream::SetPosition(uint64_t position) {
  uint64_t current = 0;
  GetPosition(&current);
  if (position == current) return;
  // The buffered bytes belong at the old base offset and must leave before it changes.
  Flush(true);
  m_state->baseOffset = position;
}

void CWriteStream::WriteUInt16(uint16_t value) {
  const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
  Write(2, bytes);
}

void CWriteStream::WriteUInt32(uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) WriteUInt8(uint8_t(value >> shift));
}

void CWriteStream::WriteUInt32Swapped(uint32_t value) {
  uint8_t bytes[4];
  std::memcpy(bytes, &value, 4);
  std::reverse(bytes, bytes + 4);
  Write(4, bytes);
}

void CWriteStream::WriteUInt64(uint64_t value) {
  WriteUInt32(uint32_t(value >> 32));
  WriteUInt32(uint32_t(value));
}

void CWriteStream::WriteZeros(uint64_t count) {
  static const uint8_t kZeros[kBufferSize] = {};
  while (count > 0) {
    const uint32_t chunk = uint32_t(std::min<uint64_t>(count, kBufferSize));
    Write(chunk, kZeros);
    count -= chunk;
  }
}

void CWriteStream::PutToPort(uint32_t count, const uint8_t* data) {
  if (count == 0) return;
  if (!m_state->port || m_state->port->WriteAt(m_state->baseOffset, count, data) != 0) m_state->failed = true;
  // The offset advances after a failed write too, so later positions still match what the caller
  // has counted.
  m_state->baseOffset += count;
}

void CWriteStream::Write(uint32_t count, const void* data) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  State& state = *m_state;
  while (count > 0) {
    const uint32_t room = kBufferSize - state.used;
    if (count <= room) {
      std::memcpy(state.buffer + state.used, bytes, count);
      state.used += count;
      return;
    }
    std::memcpy(state.buffer + state.used, bytes, room);
    state.used = kBufferSize;
    bytes += room;
    count -= room;
    Flush(false);
    // With 4000 bytes buffered and 5000 to write, 96 fill the buffer and the other 4904 go
    // straight to the port. The buffer is empty by then, so baseOffset is already their place. A
    // remainder of 2048 or less is buffered instead.
    if (count > kBufferSize / 2) {
      PutToPort(count, bytes);
      return;
    }
  }
}

void CWriteStream::Flush(bool sync) {
  PutToPort(m_state->used, m_state->buffer);
  m_state->used = 0;
  if (sync && m_state->port) m_state->port->Flush();
}

}  // namespace Tolquin
