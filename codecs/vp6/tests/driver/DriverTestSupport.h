/*
 * Gives tests short calls for driver messages, so they exercise the codec by its message interface
 * alone. The id returned by the open is passed to every later call until the close, and settings
 * travel as a flat byte record addressed by offset. Compressing goes through a call object that
 * owns the headers and buffers its parameter record points into; run it first, then read the
 * flags, sizes and bytes it holds.
 */
#pragma once
// Helpers for tests that reach the codec through Vp6DriverProc: opening instances, the filter's
// settings record, picture headers and compress records.

#include <cstdint>
#include <cstring>
#include <vector>

#include "codecs/vp6/Vp6CodecInstance.h"
#include "codecs/vp6/Vp6DriverProc.h"

namespace vp6::test {

inline LRESULT Send(DWORD_PTR id, UINT message, LPARAM p1 = 0, LPARAM p2 = 0) {
  return Vp6DriverProc(id, nullptr, message, p1, p2);
}
template <typename T>
LPARAM P(T* pointer) {
  return reinterpret_cast<LPARAM>(pointer);
}

// DRV_OPEN with an ICOPEN as the VP6 encoder filter fills it.
inline DWORD_PTR OpenCodec(DWORD flags = ICMODE_COMPRESS, FOURCC handler = MakeFourCC('V', 'P', '6', '2')) {
  ICOPEN open{};
  // The size is written as nine 4-byte fields, not as sizeof, which would grow with 64-bit
  // pointers.
  open.dwSize = 36;
  open.fccType = MakeFourCC('v', 'i', 'd', 'c');
  open.fccHandler = handler;
  open.dwFlags = flags;
  return static_cast<DWORD_PTR>(Send(0, DRV_OPEN, 0, P(&open)));
}
inline LRESULT CloseCodec(DWORD_PTR id) { return Send(id, DRV_CLOSE); }
// The id is the address of the instance itself, so this holds only between a successful open and
// the close; an id of 0 must not get here.
inline Vp6CodecInstance& Instance(DWORD_PTR id) { return *reinterpret_cast<Vp6CodecInstance*>(id); }

inline void PutWord(std::vector<std::uint8_t>& record, std::size_t offset, std::int32_t value) {
  // Copying bytes avoids any alignment demand on the offset. Nothing checks the range, so offset +
  // 4 must lie within the record.
  std::memcpy(record.data() + offset, &value, 4);
}
inline std::int32_t GetWord(const std::vector<std::uint8_t>& record, std::size_t offset) {
  std::int32_t v;
  std::memcpy(&v, record.data() + offset, 4);
  return v;
}

// The 4,108-byte record the VP6 encoder filter sends, with its initial values.
inline std::vector<std::uint8_t> FilterRecord(int width, int height, int streams = 1, int partitions = 1,
                                              int rateNumerator = 30, int rateDenominator = 1) {
  std::vector<std::uint8_t> r(4108, 0);
  PutWord(r, 0, static_cast<std::int32_t>(MakeFourCC('V', 'P', '6', '2')));
  PutWord(r, 4, 1);
  PutWord(r, 12, width);
  PutWord(r, 16, height);
  PutWord(r, 20, streams);
  PutWord(r, 24, partitions);
  // Four tables of ten words each, filled alike for all entries; the first covers offsets 28 to 64
  // and the next starts at 68.
  for (int k = 0; k < 10; ++k) {
    PutWord(r, 28 + 4 * k, 300);
    PutWord(r, 68 + 4 * k, 45);
    PutWord(r, 1816 + 4 * k, 30);
    PutWord(r, 1856 + 4 * k, 54);
  }
  PutWord(r, 108, rateNumerator);
  PutWord(r, 112, rateDenominator);
  const std::pair<std::size_t, int> fields[] = {
      {116, 360}, {120, (width + height) * 2 / 10}, {124, 1}, {128, 70}, {132, 8}, {136, 360}, {152, 1}, {156, 1},
      {160, 1}, {164, 1}, {172, -999}, {176, 7}, {188, 200}, {192, 200}, {196, 20}, {208, 30}, {228, 4}, {232, 95},
      {236, 100}, {240, 200}, {244, 1}, {248, 70}, {252, 200}, {256, 10}, {264, 1}, {268, 1}, {272, 7}, {1812, 1},
      {1980, 5}, {2020, 4}, {2060, 1000}};
  for (const auto& [offset, value] : fields) PutWord(r, offset, value);
  // Eight bytes are the seven characters and their terminating zero.
  std::memcpy(r.data() + 276, "vp6.fpf", 8);
  return r;
}
inline LRESULT SetState(DWORD_PTR id, std::vector<std::uint8_t>& record) {
  return Send(id, ICM_SETSTATE, P(record.data()), static_cast<LPARAM>(record.size()));
}

inline BITMAPINFOHEADER Header(int width, int height, DWORD compression, int bits) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof(BITMAPINFOHEADER);
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  h.biCompression = compression;
  return h;
}

// Output headers and buffers for every stream, and the compress record over them.
struct CompressCall {
  BITMAPINFOHEADER input;
  std::vector<BITMAPINFOHEADER> outputHeaders;
  std::vector<std::vector<std::uint8_t>> outputs;
  DWORD flags = 0;
  DWORD ckid = 0;
  Vp6CompressParams params{};

  // The parameter record holds pointers to this object's own members and vector elements. Copying
  // the object or resizing its vectors would leave them pointing at the wrong storage.
  CompressCall(const BITMAPINFOHEADER& in, int streams) : input(in), outputHeaders(streams), outputs(streams) {
    // The height may be negative for top-down pictures, hence the absolute value. At 176x144 each
    // buffer gets 50688 + 4096 = 54784 bytes.
    const std::size_t bound = 2 * static_cast<std::size_t>(in.biWidth) * std::abs(in.biHeight) + 4096;
    params.streamCount = static_cast<DWORD>(streams);
    for (int k = 0; k < streams; ++k) {
      outputHeaders[k] = in;
      outputHeaders[k].biCompression = MakeFourCC('V', 'P', '6', '2');
      outputs[k].assign(bound, 0);
      params.lpbiOutput[k] = &outputHeaders[k];
      params.lpOutput[k] = outputs[k].data();
    }
    params.lpbiInput = &input;
    params.lpckid = &ckid;
    params.lpdwFlags = &flags;
  }
  LRESULT Run(DWORD_PTR id, const void* picture, DWORD inFlags = 0) {
    params.lpInput = const_cast<void*>(picture);
    // The same word carries flags in and out, so it is set again on each run to clear the previous
    // frame's result.
    flags = inFlags;
    return Send(id, ICM_COMPRESS, P(&params), sizeof(Vp6CompressParams));
  }
  // Copies the bytes out, so the frame outlives the next run, which reuses the buffer. The length
  // is the size in the output header after the last run.
  std::vector<std::uint8_t> Frame(int k) const {
    return {outputs[k].begin(), outputs[k].begin() + outputHeaders[k].biSizeImage};
  }
};

}  // namespace vp6::test
