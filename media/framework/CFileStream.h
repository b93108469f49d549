#pragma once

#include <cstdio>

#include "media/framework/StreamBase.h"

namespace RyxFlvSDK {

// An IStream over a C file, the sink of the FLV file writer; the count starts at 0.
class CFileStream final : public StreamBase {
 public:
  CFileStream() : StreamBase(0) {}
  ~CFileStream() override;

  // Opens path with an fopen mode ("wb", "rb", ...); E_FAIL for a null path or when it fails.
  HRESULT Open(const char16_t* path, const char16_t* mode);
  HRESULT Close();

  HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
  HRESULT Write(const void* bytes, ULONG count, ULONG* written) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
  // Cuts or extends the file to `size` bytes; the position stays where it was.
  HRESULT SetSize(ULARGE_INTEGER size) override;

 private:
  std::FILE* m_file = nullptr;
};

}  // namespace RyxFlvSDK
