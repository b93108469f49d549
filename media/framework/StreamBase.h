#pragma once

#include "platform/com/Stream.h"

namespace RyxFlvSDK {

// What the byte streams share: the interfaces they answer to, a count that never deletes (the
// creator owns the object), and the operations they do not support.
class StreamBase : public IStream {
 public:
  explicit StreamBase(ULONG initialRefs) : m_refs(initialRefs) {}
  virtual ~StreamBase() = default;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT SetSize(ULARGE_INTEGER size) override;
  HRESULT CopyTo(IStream* destination, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;
  HRESULT Commit(DWORD flags) override;
  HRESULT Revert() override;
  HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD type) override;
  HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD type) override;
  HRESULT Stat(STATSTG* stat, DWORD flags) override;
  HRESULT Clone(IStream** out) override;

 private:
  ULONG m_refs;
};

}  // namespace RyxFlvSDK
