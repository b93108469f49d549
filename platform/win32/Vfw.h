#pragma once
// The Video for Windows names of an installable video compressor, declared with their published
// values and layouts. No codec manager exists here: programs call a codec's driver procedure
// directly.

#include <cstddef>
#include <cstdint>

#include "platform/win32/BitmapInfo.h"
#include "platform/win32/Types.h"

using HDRVR = void*;
using FOURCC = DWORD;
using LPBITMAPINFOHEADER = BITMAPINFOHEADER*;

constexpr FOURCC MakeFourCC(char a, char b, char c, char d) {
  return static_cast<FOURCC>(static_cast<std::uint8_t>(a)) | (static_cast<FOURCC>(static_cast<std::uint8_t>(b)) << 8) |
         (static_cast<FOURCC>(static_cast<std::uint8_t>(c)) << 16) |
         (static_cast<FOURCC>(static_cast<std::uint8_t>(d)) << 24);
}

// Driver messages.
inline constexpr UINT DRV_LOAD = 1;
inline constexpr UINT DRV_ENABLE = 2;
inline constexpr UINT DRV_OPEN = 3;
inline constexpr UINT DRV_CLOSE = 4;
inline constexpr UINT DRV_DISABLE = 5;
inline constexpr UINT DRV_FREE = 6;
inline constexpr UINT DRV_USER = 0x4000;

// Compressor messages.
inline constexpr UINT ICM_USER = DRV_USER;
inline constexpr UINT ICM_RESERVED = 0x5000;
inline constexpr UINT ICM_GETSTATE = ICM_RESERVED + 0;
inline constexpr UINT ICM_SETSTATE = ICM_RESERVED + 1;
inline constexpr UINT ICM_GETINFO = ICM_RESERVED + 2;
inline constexpr UINT ICM_CONFIGURE = ICM_RESERVED + 10;
inline constexpr UINT ICM_ABOUT = ICM_RESERVED + 11;
inline constexpr UINT ICM_COMPRESS_GET_FORMAT = ICM_USER + 4;
inline constexpr UINT ICM_COMPRESS_GET_SIZE = ICM_USER + 5;
inline constexpr UINT ICM_COMPRESS_QUERY = ICM_USER + 6;
inline constexpr UINT ICM_COMPRESS_BEGIN = ICM_USER + 7;
inline constexpr UINT ICM_COMPRESS = ICM_USER + 8;
inline constexpr UINT ICM_COMPRESS_END = ICM_USER + 9;
inline constexpr UINT ICM_DECOMPRESS_GET_FORMAT = ICM_USER + 10;
inline constexpr UINT ICM_DECOMPRESS_QUERY = ICM_USER + 11;
inline constexpr UINT ICM_DECOMPRESS_BEGIN = ICM_USER + 12;
inline constexpr UINT ICM_DECOMPRESS = ICM_USER + 13;
inline constexpr UINT ICM_DECOMPRESS_END = ICM_USER + 14;
inline constexpr UINT ICM_DECOMPRESSEX_BEGIN = ICM_USER + 60;
inline constexpr UINT ICM_DECOMPRESSEX_QUERY = ICM_USER + 61;
inline constexpr UINT ICM_DECOMPRESSEX = ICM_USER + 62;
inline constexpr UINT ICM_DECOMPRESSEX_END = ICM_USER + 63;
inline constexpr UINT ICM_COMPRESS_FRAMES_INFO = ICM_USER + 70;

// Results.
inline constexpr LRESULT ICERR_OK = 0;
inline constexpr LRESULT ICERR_UNSUPPORTED = -1;
inline constexpr LRESULT ICERR_BADFORMAT = -2;
inline constexpr LRESULT ICERR_MEMORY = -3;
inline constexpr LRESULT ICERR_INTERNAL = -4;
inline constexpr LRESULT ICERR_BADFLAGS = -5;
inline constexpr LRESULT ICERR_BADPARAM = -6;
inline constexpr LRESULT ICERR_BADSIZE = -7;
inline constexpr LRESULT ICERR_BADHANDLE = -8;
inline constexpr LRESULT ICERR_ERROR = -100;

inline constexpr DWORD AVIIF_KEYFRAME = 0x10;
inline constexpr DWORD ICCOMPRESS_KEYFRAME = 0x1;
inline constexpr DWORD ICMODE_COMPRESS = 1;
inline constexpr DWORD ICMODE_DECOMPRESS = 2;

// DRV_OPEN's second parameter. On 64-bit the LRESULT and the two pointers are 8 bytes, so the record
// is 48 bytes instead of 36; fccHandler and dwFlags keep their offsets 8 and 16.
struct ICOPEN {
  DWORD dwSize;
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwVersion;
  DWORD dwFlags;
  LRESULT dwError;
  LPVOID pV1Reserved;
  LPVOID pV2Reserved;
  DWORD dnDevNode;
};
static_assert(offsetof(ICOPEN, fccHandler) == 8 && offsetof(ICOPEN, dwFlags) == 16);

struct ICINFO {
  DWORD dwSize;
  DWORD fccType;
  DWORD fccHandler;
  DWORD dwFlags;
  DWORD dwVersion;
  DWORD dwVersionICM;
  WCHAR szName[16];
  WCHAR szDescription[128];
  WCHAR szDriver[128];
};
static_assert(sizeof(ICINFO) == 568);

// ICDECOMPRESS flags.
inline constexpr DWORD ICDECOMPRESS_HURRYUP = 0x80000000;
inline constexpr DWORD ICDECOMPRESS_UPDATE = 0x40000000;
inline constexpr DWORD ICDECOMPRESS_PREROLL = 0x20000000;

// ICM_DECOMPRESS's first parameter.
struct ICDECOMPRESS {
  DWORD dwFlags;
  LPBITMAPINFOHEADER lpbiInput;
  LPVOID lpInput;
  LPBITMAPINFOHEADER lpbiOutput;
  LPVOID lpOutput;
  DWORD ckid;
};

// Pointer-sized members make it 72 bytes on 64-bit (the 32-bit record is 60).
struct ICDECOMPRESSEX {
  DWORD dwFlags;
  LPBITMAPINFOHEADER lpbiSrc;
  LPVOID lpSrc;
  LPBITMAPINFOHEADER lpbiDst;
  LPVOID lpDst;
  int xDst, yDst, dxDst, dyDst;
  int xSrc, ySrc, dxSrc, dySrc;
};
