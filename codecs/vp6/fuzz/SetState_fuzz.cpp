// ICM_SETSTATE records of any form and size: a record is applied whole or not at all, and the
// state read back afterwards is a valid record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs/vp6/Vp6DriverProc.h"

namespace {

using vp6::Vp6DriverProc;

LRESULT Send(DWORD_PTR id, UINT message, const void* p1, LPARAM p2) {
  return Vp6DriverProc(id, nullptr, message, reinterpret_cast<LPARAM>(p1), p2);
}

DWORD_PTR Open() {
  ICOPEN open{};
  open.dwSize = 36;
  open.fccHandler = MakeFourCC('V', 'P', '6', '2');
  open.dwFlags = ICMODE_COMPRESS;
  return static_cast<DWORD_PTR>(Vp6DriverProc(0, nullptr, DRV_OPEN, 0, reinterpret_cast<LPARAM>(&open)));
}

}  // namespace

// The first byte chooses the form (a raw record, or the bytes behind a binary or control header)
// and whether contexts exist; the rest is the record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int form = data[0] & 3;
  const bool begun = (data[0] & 4) != 0;
  std::vector<std::uint8_t> record;
  if (form == 1 || form == 2) {
    const std::uint32_t header[2] = {MakeFourCC('V', 'P', '6', '2'), form == 1 ? 1u : 0u};
    record.resize(8);
    std::memcpy(record.data(), header, 8);
  }
  record.insert(record.end(), data + 1, data + size);
  // Keep begun pictures small: every new size rebuilds the frame states.
  if (begun && form == 1 && record.size() >= 20) {
    record[13] = record[14] = record[15] = record[17] = record[18] = record[19] = 0;
    record[12] &= 0x7F;
    record[16] &= 0x7F;
  }
  const DWORD_PTR id = Open();
  if (id == 0) std::abort();
  if (begun) {
    BITMAPINFOHEADER in{};
    in.biSize = sizeof(in);
    in.biWidth = 32;
    in.biHeight = 32;
    in.biBitCount = 12;
    in.biCompression = MakeFourCC('I', '4', '2', '0');
    if (Send(id, ICM_COMPRESS_BEGIN, &in, 0) != 0) std::abort();
  }
  std::vector<std::uint8_t> before(4400), after(4400);
  Send(id, ICM_GETSTATE, before.data(), 4400);
  const LRESULT used = Send(id, ICM_SETSTATE, record.data(), static_cast<LPARAM>(record.size()));
  if (used < 0 || used > static_cast<LRESULT>(std::max<std::size_t>(record.size(), 4400))) std::abort();
  if (Send(id, ICM_GETSTATE, after.data(), 4400) != 0) std::abort();
  if (used == 0 && before != after) std::abort();  // nothing applied
  std::int32_t streams;
  std::memcpy(&streams, after.data() + 20, 4);
  if (streams < 1 || streams > 10) std::abort();
  Send(id, ICM_COMPRESS_END, nullptr, 0);
  Vp6DriverProc(id, nullptr, DRV_CLOSE, 0, 0);
  return 0;
}
