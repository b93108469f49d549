/*
 * Reads and writes a growing byte vector through the IStream interface. Read and Write share one
 * position, so a test that reads back what it wrote must Seek to 0 first.
 */
#include "media/framework/testsupport/MemoryStream.h"

#include <algorithm>
#include <cstring>

namespace lvtest {

HRESULT MemoryStream::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
    *ppv = static_cast<IStream*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT MemoryStream::Read(void* buffer, ULONG size, ULONG* read) {
  if (!buffer) return E_POINTER;
  // Seek may leave the position past the end; the test keeps the unsigned subtraction from
  // wrapping.
  const std::size_t left = m_bytes.size() > m_position ? m_bytes.size() - m_position : 0;
  const std::size_t taken = std::min<std::size_t>(size, left);
  if (taken) std::memcpy(buffer, m_bytes.data() + m_position, taken);
  m_position += taken;
  if (read) *read = static_cast<ULONG>(taken);
  return taken == size ? S_OK : S_FALSE;
}

HRESULT MemoryStream::Write(const void* buffer, ULONG size, ULONG* written) {
  if (!buffer) return E_POINTER;
  if (written) *written = 0;
  // A scripted failure leaves both the bytes and the position as they were.
  if (FAILED(m_writeFailure)) return m_writeFailure;
  // A gap left by Seek is filled with zeros: with 4 bytes and position 10, writing 2 gives 12
  // bytes, of which 4 to 9 are zero.
  if (m_bytes.size() < m_position + size) m_bytes.resize(m_position + size);
  if (size) std::memcpy(m_bytes.data() + m_position, buffer, size);
  m_position += size;
  if (written) *written = size;
  return S_OK;
}

HRESULT MemoryStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) {
  if (origin != STREAM_SEEK_SET || move.QuadPart < 0) return E_NOTIMPL;
  m_position = static_cast<std::size_t>(move.QuadPart);
  if (newPosition) newPosition->QuadPart = m_position;
  return S_OK;
}

}  // namespace lvtest
