#include "media/framework/CFileStream.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>

#include "platform/win32/WideString.h"

namespace RyxFlvSDK {

CFileStream::~CFileStream() { Close(); }

HRESULT CFileStream::Open(const char16_t* path, const char16_t* mode) {
  if (!path || !mode) return E_FAIL;
  Close();
  m_file = std::fopen(Utf16ToUtf8(path).c_str(), Utf16ToUtf8(mode).c_str());
  if (!m_file) return E_FAIL;
  // Every write is flushed anyway; unbuffered, a failed write is seen by the write that made it.
  std::setvbuf(m_file, nullptr, _IONBF, 0);
  return S_OK;
}

HRESULT CFileStream::Close() {
  if (m_file) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  return S_OK;
}

// Reports what was read, also a short tail at the end of the file.
HRESULT CFileStream::Read(void* buffer, ULONG count, ULONG* read) {
  if (!m_file) return E_FAIL;
  if (!buffer) return STG_E_INVALIDFUNCTION;
  const size_t got = std::fread(buffer, 1, count, m_file);
  if (read) *read = ULONG(got);
  return got < count ? S_FALSE : S_OK;
}

HRESULT CFileStream::Write(const void* bytes, ULONG count, ULONG* written) {
  if (!m_file) return E_FAIL;
  if (!bytes) return STG_E_INVALIDFUNCTION;
  size_t put = std::fwrite(bytes, 1, count, m_file);
  // fwrite may only have buffered the bytes: a failed flush means they never reached the file.
  if (std::fflush(m_file) != 0) put = 0;
  if (written) *written = ULONG(put);
  return put < count ? S_FALSE : S_OK;
}

HRESULT CFileStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) {
  if (!m_file) return E_FAIL;
  if ((origin == STREAM_SEEK_SET && move.QuadPart < 0) || (origin == STREAM_SEEK_END && move.QuadPart > 0))
    return STG_E_INVALIDFUNCTION;
  // The STREAM_SEEK_ origins have the values of SEEK_SET, SEEK_CUR and SEEK_END.
  if (origin > STREAM_SEEK_END || fseeko(m_file, off_t(move.QuadPart), int(origin)) != 0) return STG_E_INVALIDFUNCTION;
  if (position) position->QuadPart = uint64_t(ftello(m_file));
  return S_OK;
}

HRESULT CFileStream::SetSize(ULARGE_INTEGER size) {
  if (!m_file) return E_FAIL;
  if (std::fflush(m_file) != 0 || ftruncate(fileno(m_file), off_t(size.QuadPart)) != 0) return STG_E_INVALIDFUNCTION;
  return S_OK;
}

}  // namespace RyxFlvSDK
