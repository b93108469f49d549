/*
 * Declares the sequential and seekable COM stream interfaces, their IIDs and two storage error
 * codes. IStream extends ISequentialStream, so its slots follow Read and Write; reordering methods
 * in either one would send binary callers to the wrong function.
 */
#pragma once

// The COM byte-stream interfaces, in their Windows slot order, with the structured-storage codes
// the streams return.
#include "platform/com/Unknown.h"

struct STATSTG;  // Stat is not supported by our streams; only the pointer type is needed

// The origins for IStream::Seek, whose parameter is a plain DWORD, so other values can reach an
// implementation.
enum STREAM_SEEK : DWORD {
  STREAM_SEEK_SET = 0,
  STREAM_SEEK_CUR = 1,
  STREAM_SEEK_END = 2,
};

constexpr HRESULT STG_E_INVALIDFUNCTION = HRESULT(0x80030001);
constexpr HRESULT STG_E_INVALIDPOINTER = HRESULT(0x80030009);

struct ISequentialStream : public IUnknown {
  // A short read can still return a success code, so callers must look at the count in read.
  virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
  virtual HRESULT Write(const void* bytes, ULONG count, ULONG* written) = 0;

 protected:
  ~ISequentialStream() = default;
};

struct IStream : public ISequentialStream {
  // The move is signed, so offsets from the current position or the end can go backwards.
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
  virtual HRESULT CopyTo(IStream* destination, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD type) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD type) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
  virtual HRESULT Clone(IStream** out) = 0;

 protected:
  ~IStream() = default;
};

LV_DECLARE_UUID(ISequentialStream, "{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");
LV_DECLARE_UUID(IStream, "{0000000C-0000-0000-C000-000000000046}");
inline constexpr IID IID_ISequentialStream = uuidof<ISequentialStream>();
inline constexpr IID IID_IStream = uuidof<IStream>();
