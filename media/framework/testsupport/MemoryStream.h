#pragma once
// An IStream over a byte vector for persistence tests: Read and Write at a position (Read gives
// S_FALSE when fewer bytes remain), Seek from the start; the rest E_NOTIMPL. Not counted: it
// lives on the test's stack. A write can be made to fail.
#include <atomic>
#include <vector>

#include "platform/dshow/StorageInterfaces.h"

namespace lvtest {

class MemoryStream final : public IStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return static_cast<ULONG>(++m_references); }
  ULONG Release() override { return static_cast<ULONG>(--m_references); }

  HRESULT Read(void* buffer, ULONG size, ULONG* read) override;
  HRESULT Write(const void* buffer, ULONG size, ULONG* written) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override;
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream**) override { return E_NOTIMPL; }

  const std::vector<BYTE>& Bytes() const { return m_bytes; }
  // Every later Write answers this and writes nothing (S_OK: writes work).
  void FailWrites(HRESULT failure) { m_writeFailure = failure; }

 private:
  std::vector<BYTE> m_bytes;
  std::size_t m_position = 0;
  HRESULT m_writeFailure = S_OK;
  std::atomic<LONG> m_references{0};
};

}  // namespace lvtest
