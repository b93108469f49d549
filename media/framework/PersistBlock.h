#pragma once
// The IPersistStream behaviour of the processing filters: one fixed-size block of settings and a
// dirty flag. Each filter lays its settings out in the block field by field, in a layout of its
// own that stored graphs keep, and answers its IPersistStream methods through a PersistBlock.
#include <functional>

#include "platform/dshow/StorageInterfaces.h"

namespace ryxcommon::DS {

class PersistBlock {
 public:
  // store writes the settings into a block of `size` bytes; restore reads them from one.
  PersistBlock(ULONG size, std::function<void(BYTE*)> store, std::function<void(const BYTE*)> restore)
      : m_size(size), m_store(std::move(store)), m_restore(std::move(restore)) {}

  // S_OK when dirty, else S_FALSE.
  HRESULT IsDirty() const { return m_dirty ? S_OK : S_FALSE; }
  // Reads the block and marks the settings dirty; the stream's result. The settings change only
  // when the whole block arrived.
  HRESULT Load(IStream* stream);
  // Writes the block; a successful write with clearDirty clears the flag. The stream's result.
  HRESULT Save(IStream* stream, BOOL clearDirty);
  HRESULT GetSizeMax(ULARGE_INTEGER* size) const;

  void SetDirty(bool dirty) { m_dirty = dirty; }

 private:
  const ULONG m_size;
  std::function<void(BYTE*)> m_store;
  std::function<void(const BYTE*)> m_restore;
  bool m_dirty = false;
};

}  // namespace ryxcommon::DS
