/*
 * Moves data between callers and a fixed memory block, tracked by a start, an end and a current
 * position. Read and Write share Transfer, Seek places the position, and CopyTo hands the rest of
 * the block straight to another stream. The position stays between start and end, the end
 * included, so its distance to the end is the number of bytes left.
 */
#include "media/framework/CBufStream.h"

#include <algorithm>
#include <cstring>

namespace RyxFlvSDK {

// The block is borrowed and must outlive the stream.
CBufStream::CBufStream(uint8_t* start, uint32_t size)
    : StreamBase(1), m_start(start), m_end(start + size), m_position(start) {}

// Moves at most count bytes between the block at the position and the caller; the block never grows.
HRESULT CBufStream::Transfer(void* outside, const void* inside, ULONG count, ULONG* done) {
  // With 2 bytes left and a count of 4, n is 2 and the answer is S_FALSE.
  const ULONG n = ULONG(std::min<size_t>(count, size_t(m_end - m_position)));
  // A read sets outside and a write leaves it null, which picks the direction of the copy.
  if (n) std::memcpy(outside ? outside : m_position, outside ? m_position : inside, n);
  m_position += n;
  if (done) *done = n;
  return n < count ? S_FALSE : S_OK;
}

HRESULT CBufStream::Read(void* buffer, ULONG count, ULONG* read) { return Transfer(buffer, nullptr, count, read); }

HRESULT CBufStream::Write(const void* bytes, ULONG count, ULONG* written) {
  return Transfer(nullptr, bytes, count, written);
}

HRESULT CBufStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  const int64_t size = m_end - m_start;
  const int64_t current = m_position - m_start;
  const int64_t delta = move.QuadPart;
  int64_t target;
  switch (origin) {
    case STREAM_SEEK_SET:
      if (delta < 0 || delta > size) return STG_E_INVALIDFUNCTION;
      target = delta;
      break;
    case STREAM_SEEK_CUR:
      // Comparing delta with the distances to both ends, before any addition, keeps a huge delta
      // from overflowing.
      if (delta < -current || delta > size - current) return STG_E_INVALIDFUNCTION;
      target = current + delta;
      break;
    case STREAM_SEEK_END:
      if (delta > 0 || delta < -size) return STG_E_INVALIDFUNCTION;
      target = size + delta;
      break;
    default:
      return STG_E_INVALIDFUNCTION;
  }
  m_position = m_start + target;
  if (position) position->QuadPart = uint64_t(target);
  return S_OK;
}

HRESULT CBufStream::CopyTo(IStream* destination, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) {
  if (read) read->QuadPart = 0;
  if (written) written->QuadPart = 0;
  if (!destination) return E_POINTER;
  if (destination == static_cast<IStream*>(this)) return STG_E_INVALIDPOINTER;
  ULONG amount = ULONG(m_end - m_position);
  if ((count.QuadPart >> 32) == 0 && count.QuadPart < amount) amount = ULONG(count.QuadPart);
  ULONG done = 0;
  const HRESULT hr = destination->Write(m_position, amount, &done);
  // A destination that reports more than it was given must not push the position past the end.
  done = std::min(done, amount);
  m_position += done;
  if (read) read->QuadPart = done;
  if (written) written->QuadPart = done;
  return hr;
}

}  // namespace RyxFlvSDK
