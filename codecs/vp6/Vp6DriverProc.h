#pragma once
// The codec's one entry, with the message numbering of an installable video compressor.

#include "platform/win32/Vfw.h"

namespace vp6 {

inline constexpr int kMaxOutputStreams = 10;

// ICM_COMPRESS's record (p2 is its size). The codec's own extension of the platform's compress
// record: thirty-one 32-bit words (124 bytes) on 32-bit Windows; with native pointers it is larger
// on 64-bit, and this definition is the one place that says how large.
struct Vp6CompressParams {
  DWORD dwFlags;      // ICCOMPRESS_KEYFRAME forces a key frame
  DWORD streamCount;  // 1..10
  LPBITMAPINFOHEADER lpbiOutput[kMaxOutputStreams];  // biSizeImage receives the bytes produced
  LPVOID lpOutput[kMaxOutputStreams];
  LPBITMAPINFOHEADER lpbiInput;
  LPVOID lpInput;
  DWORD* lpckid;     // optional
  DWORD* lpdwFlags;  // in: AVIIF_KEYFRAME forces a key frame; out: AVIIF_KEYFRAME for a key frame
  LONG lFrameNum;
  DWORD dwFrameSize;
  DWORD dwQuality;
  LPBITMAPINFOHEADER lpbiPrev;
  LPVOID lpPrev;
};
static_assert(sizeof(void*) != 8 || sizeof(Vp6CompressParams) == 232, "native 64-bit layout");

// The codec's private messages.
inline constexpr UINT VP6_SET_REFERENCE_FRAME = 0x4081;
inline constexpr UINT VP6_SET_SCALING = 0x4082;
inline constexpr UINT VP6_RECOVERY_FRAME = 0x4083;
inline constexpr UINT VP6_GET_PREVIEW_FRAME = 0x4084;
inline constexpr UINT VP6_SET_POSTPROC_CPU = 0x408E;
inline constexpr UINT VP6_SET_POSTPROC_LEVEL = 0x4092;
inline constexpr UINT VP6_SET_ALPHA = 0x4094;
inline constexpr UINT VP6_GET_ALPHA = 0x4095;
inline constexpr UINT VP6_FORCE_ALPHA = 0x4096;
inline constexpr UINT VP6_SET_FRAME_TIME = 0x4097;
inline constexpr UINT VP6_GET_CODED_PERCENT = 0x4098;

// The driver id is the instance's address (0 before DRV_OPEN); the driver handle is not used.
LRESULT Vp6DriverProc(DWORD_PTR driverId, HDRVR driver, UINT message, LPARAM p1, LPARAM p2);

// The process-wide set-up count (for tests of interleaved opens and closes).
int Vp6GlobalSetupCount();

}  // namespace vp6
