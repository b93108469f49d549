/*
 * Moves a filter's settings to and from a stream as one raw block of m_size bytes. The callbacks
 * given at construction define its layout, so they must stay within that size.
 */
#include "media/framework/PersistBlock.h"

#include <vector>

namespace ryxcommon::DS {

HRESULT PersistBlock::Load(IStream* stream) {
  if (!stream) return E_POINTER;
  std::vector<BYTE> block(m_size);
  ULONG read = 0;
  const HRESULT hr = stream->Read(block.data(), m_size, &read);
  // A stream can report success for a short read, so the byte count is tested as well.
  if (hr == S_OK && read == m_size) m_restore(block.data());
  m_dirty = true;
  return hr;
}

HRESULT PersistBlock::Save(IStream* stream, BOOL clearDirty) {
  if (!stream) return E_POINTER;
  std::vector<BYTE> block(m_size);
  m_store(block.data());
  const HRESULT hr = stream->Write(block.data(), m_size, nullptr);
  if (SUCCEEDED(hr) && clearDirty) m_dirty = false;
  return hr;
}

HRESULT PersistBlock::GetSizeMax(ULARGE_INTEGER* size) const {
  if (!size) return E_POINTER;
  size->QuadPart = m_size;
  return S_OK;
}

}  // namespace ryxcommon::DS
