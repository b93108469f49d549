#pragma once

#include <cstdint>

#include "media/framework/StreamBase.h"

namespace RyxFlvSDK {

// An IStream over a caller's memory block that never grows; the count starts at 1.
class CBufStream final : public StreamBase {
 public:
  CBufStream(uint8_t* start, uint32_t size);

  HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
  HRESULT Write(const void* bytes, ULONG count, ULONG* written) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) override;
  HRESULT CopyTo(IStream* destination, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override;

 private:
  HRESULT Transfer(void* outside, const void* inside, ULONG count, ULONG* done);

  uint8_t* m_start;
  uint8_t* m_end;
  uint8_t* m_position;
};

}  // namespace RyxFlvSDK
