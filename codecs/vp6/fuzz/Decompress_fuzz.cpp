// Arbitrary source data through the decompress messages of Vp6DriverProc, as an outside program
// sends them. Byte 0: bit 0 alpha (every frame then carries the 3-byte colour size), bit 1 the
// pre-roll flag on odd frames, bits 2-3 post-processing level 0, 6, 8 or 250; byte 1: the
// destination format; bytes 2 and 3: the source's width and height in macroblocks (1..16). Then
// frames, each two bytes of length (most significant first) and its bytes. Every result is 0 or
// negative, and nothing is read or written outside the buffers.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codecs/vp6/Vp6Decompress.h"
#include "codecs/vp6/Vp6DriverProc.h"

namespace {

struct Format {
  DWORD compression;
  WORD bits;
  int bytesPerPixel;  // 0: planar 4:2:0
};
constexpr Format kFormats[] = {{MakeFourCC('Y', 'V', '1', '2'), 12, 0}, {MakeFourCC('I', '4', '2', '0'), 12, 0},
                               {MakeFourCC('Y', 'U', 'Y', '2'), 16, 2}, {MakeFourCC('U', 'Y', 'V', 'Y'), 16, 2},
                               {BI_RGB, 24, 3},
                               {BI_RGB, 32, 4},
                               {BI_RGB, 16, 2}};
constexpr int kLevels[] = {0, 6, 8, 250};

LRESULT Send(DWORD_PTR id, UINT message, LPARAM p1 = 0, LPARAM p2 = 0) {
  return vp6::Vp6DriverProc(id, nullptr, message, p1, p2);
}
template <typename T>
LPARAM P(T* p) {
  return reinterpret_cast<LPARAM>(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const bool alpha = data[0] & 1, preroll = data[0] & 2;
  const int level = kLevels[(data[0] >> 2) & 3];
  const Format& format = kFormats[data[1] % std::size(kFormats)];
  const int width = 16 * (1 + data[2] % 16), height = 16 * (1 + data[3] % 16);
  ICOPEN open{};
  open.dwFlags = ICMODE_DECOMPRESS;
  open.fccHandler = MakeFourCC('V', 'P', '6', '2');
  const auto id = static_cast<DWORD_PTR>(Send(0, DRV_OPEN, 0, P(&open)));
  if (id == 0) std::abort();
  std::int32_t on = alpha ? 1 : 0;
  Send(id, vp6::VP6_SET_ALPHA, P(&on));
  Send(id, vp6::VP6_SET_POSTPROC_CPU, 0);
  Send(id, vp6::VP6_SET_POSTPROC_LEVEL, level);
  BITMAPINFOHEADER source{};
  source.biSize = sizeof(source);
  source.biWidth = width;
  source.biHeight = height;
  source.biPlanes = 1;
  source.biBitCount = 24;
  source.biCompression = MakeFourCC('V', 'P', '6', '2');
  BITMAPINFOHEADER destination = source;
  destination.biCompression = format.compression;
  destination.biBitCount = format.bits;
  const std::size_t rowBytes = format.bytesPerPixel ? ((width * format.bytesPerPixel + 3) & ~3) : width;
  std::vector<std::uint8_t> out(format.bytesPerPixel ? rowBytes * height : rowBytes * height * 3 / 2);
  ICDECOMPRESSEX ex = vp6::WholePictureRecord(0, &source, nullptr, &destination, out.data());
  if (Send(id, ICM_DECOMPRESSEX_BEGIN, P(&ex), sizeof(ex)) != ICERR_OK) std::abort();
  std::size_t at = 4;
  for (int frame = 0; at + 2 <= size; ++frame) {
    const std::size_t length = std::min<std::size_t>((data[at] << 8) | data[at + 1], size - at - 2);
    // A copy of exactly the frame, so reads past it are seen by the sanitiser.
    std::vector<std::uint8_t> bytes(data + at + 2, data + at + 2 + length);
    at += 2 + length;
    source.biSizeImage = static_cast<DWORD>(bytes.size());
    ex.lpSrc = bytes.empty() ? nullptr : bytes.data();
    ex.dwFlags = preroll && frame % 2 ? ICDECOMPRESS_PREROLL : 0;
    if (Send(id, ICM_DECOMPRESSEX, P(&ex), sizeof(ex)) > 0) std::abort();
  }
  if (Send(id, ICM_DECOMPRESSEX_END) != ICERR_OK) std::abort();
  Send(id, DRV_CLOSE);
  return 0;
}
