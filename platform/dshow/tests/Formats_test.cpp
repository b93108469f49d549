/*
 * Compares the size and field offsets of the media format structures, as this build lays them out,
 * with the numbers of the Windows ABI. Two macros fill a constant table in which each row pairs
 * the compiler's value with the expected one, and a single test walks the table. No structure is
 * ever instantiated: the values come from sizeof and offsetof, so a failure points at a
 * declaration or its packing, not at run-time code. A new structure is covered by adding rows to
 * the table.
 */
#include "platform/dshow/Formats.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "platform/dshow/TimecodeInterfaces.h"
#include "platform/dshow/Types.h"

namespace {

// One row of the table: a measured number, the number it must equal, and a label for the failure
// message.
struct Layout {
  const char* name;
  // Filled by sizeof or offsetof, so it follows the declaration and the packing in force where the
  // structure was declared.
  std::size_t actual;
  // Written by hand as a literal. Computing it from the same declaration would make the comparison
  // pass whatever the layout.
  std::size_t windows;
};

// The size row catches padding at the end, which offsets cannot show. WAVEFORMATEX has its last
// field, two bytes long, at offset 16 and must be 18 bytes; with ordinary 4-byte alignment it
// would be rounded up to 20.
#define LV_SIZE(T, bytes) Layout{"sizeof " #T, sizeof(T), bytes}
// A wrong offset shows where a layout first goes astray. In VIDEOINFOHEADER two 16-byte rectangles
// and two 4-byte rates put AvgTimePerFrame at 40, and its 8 bytes put bmiHeader at 48.
#define LV_AT(T, field, bytes) Layout{#T "::" #field, offsetof(T, field), bytes}

// Sizes and offsets of the Windows definitions; blocks are exchanged with other components byte
// for byte, so every field must sit where Windows puts it.
const Layout kLayouts[] = {
    LV_SIZE(GUID, 16),
    LV_SIZE(RECT, 16),
    LV_SIZE(SIZE, 8),

    LV_SIZE(BITMAPINFOHEADER, 40),
    LV_AT(BITMAPINFOHEADER, biWidth, 4),
    LV_AT(BITMAPINFOHEADER, biHeight, 8),
    LV_AT(BITMAPINFOHEADER, biPlanes, 12),
    LV_AT(BITMAPINFOHEADER, biBitCount, 14),
    LV_AT(BITMAPINFOHEADER, biCompression, 16),
    LV_AT(BITMAPINFOHEADER, biSizeImage, 20),
    LV_AT(BITMAPINFOHEADER, biXPelsPerMeter, 24),
    LV_AT(BITMAPINFOHEADER, biYPelsPerMeter, 28),
    LV_AT(BITMAPINFOHEADER, biClrUsed, 32),
    LV_AT(BITMAPINFOHEADER, biClrImportant, 36),

    LV_SIZE(VIDEOINFOHEADER, 88),
    LV_AT(VIDEOINFOHEADER, rcSource, 0),
    LV_AT(VIDEOINFOHEADER, rcTarget, 16),
    LV_AT(VIDEOINFOHEADER, dwBitRate, 32),
    LV_AT(VIDEOINFOHEADER, dwBitErrorRate, 36),
    LV_AT(VIDEOINFOHEADER, AvgTimePerFrame, 40),
    LV_AT(VIDEOINFOHEADER, bmiHeader, 48),

    LV_SIZE(VIDEOINFOHEADER2, 112),
    LV_AT(VIDEOINFOHEADER2, rcTarget, 16),
    LV_AT(VIDEOINFOHEADER2, AvgTimePerFrame, 40),
    LV_AT(VIDEOINFOHEADER2, dwInterlaceFlags, 48),
    LV_AT(VIDEOINFOHEADER2, dwCopyProtectFlags, 52),
    LV_AT(VIDEOINFOHEADER2, dwPictAspectRatioX, 56),
    LV_AT(VIDEOINFOHEADER2, dwPictAspectRatioY, 60),
    LV_AT(VIDEOINFOHEADER2, dwControlFlags, 64),
    LV_AT(VIDEOINFOHEADER2, dwReserved2, 68),
    LV_AT(VIDEOINFOHEADER2, bmiHeader, 72),

    LV_SIZE(MPEG2VIDEOINFO, 136),
    LV_AT(MPEG2VIDEOINFO, dwStartTimeCode, 112),
    LV_AT(MPEG2VIDEOINFO, cbSequenceHeader, 116),
    LV_AT(MPEG2VIDEOINFO, dwProfile, 120),
    LV_AT(MPEG2VIDEOINFO, dwLevel, 124),
    LV_AT(MPEG2VIDEOINFO, dwFlags, 128),
    LV_AT(MPEG2VIDEOINFO, dwSequenceHeader, 132),

    LV_SIZE(DVINFO, 32),
    LV_AT(DVINFO, dwDVAAuxCtl, 4),
    LV_AT(DVINFO, dwDVVAuxSrc, 16),
    LV_AT(DVINFO, dwDVVAuxCtl, 20),
    LV_AT(DVINFO, dwDVReserved, 24),

    LV_SIZE(TIMECODE, 8),
    LV_AT(TIMECODE, wFrameFract, 2),
    LV_AT(TIMECODE, dwFrames, 4),

    LV_SIZE(TIMECODE_SAMPLE, 24),
    LV_AT(TIMECODE_SAMPLE, timecode, 8),
    LV_AT(TIMECODE_SAMPLE, dwUser, 16),
    LV_AT(TIMECODE_SAMPLE, dwFlags, 20),

    LV_SIZE(WAVEFORMATEX, 18),
    LV_AT(WAVEFORMATEX, nChannels, 2),
    LV_AT(WAVEFORMATEX, nSamplesPerSec, 4),
    LV_AT(WAVEFORMATEX, nAvgBytesPerSec, 8),
    LV_AT(WAVEFORMATEX, nBlockAlign, 12),
    LV_AT(WAVEFORMATEX, wBitsPerSample, 14),
    LV_AT(WAVEFORMATEX, cbSize, 16),

    LV_SIZE(WAVEFORMATEXTENSIBLE, 40),
    LV_AT(WAVEFORMATEXTENSIBLE, Samples, 18),
    LV_AT(WAVEFORMATEXTENSIBLE, dwChannelMask, 20),
    LV_AT(WAVEFORMATEXTENSIBLE, SubFormat, 24),

    LV_SIZE(ALLOCATOR_PROPERTIES, 16),
    LV_AT(ALLOCATOR_PROPERTIES, cbBuffer, 4),
    LV_AT(ALLOCATOR_PROPERTIES, cbAlign, 8),
    LV_AT(ALLOCATOR_PROPERTIES, cbPrefix, 12),

    LV_SIZE(VIDEO_STREAM_CONFIG_CAPS, 128),
    LV_AT(VIDEO_STREAM_CONFIG_CAPS, VideoStandard, 16),
    LV_AT(VIDEO_STREAM_CONFIG_CAPS, InputSize, 20),
    LV_AT(VIDEO_STREAM_CONFIG_CAPS, MinCroppingSize, 28),
    LV_AT(VIDEO_STREAM_CONFIG_CAPS, MaxCroppingSize, 36),
    LV_AT(VIDEO_STREAM_CONFIG_CAPS, CropGranularityX, 44),
    LV_AT(VIDEO_STREAM_CONFIG_CAPS, CropAlignY, 56),
    LV_AT(VIDEO_STREAM_CONFIG_CAPS, MinOutputSize, 60),
    LV_AT(VIDEO_STREAM_CONFIG_CAPS, MaxOutputSize, 68),
    LV_AT(VIDEO_STREAM_CONFIG_CAPS, OutputGranularityX, 76),
    LV_AT(VIDEO_STREAM_CONFIG_CAPS, ShrinkTapsY, 96),
    LV_AT(VIDEO_STREAM_CONFIG_CAPS, MinFrameInterval, 104),
    LV_AT(VIDEO_STREAM_CONFIG_CAPS, MaxFrameInterval, 112),
    LV_AT(VIDEO_STREAM_CONFIG_CAPS, MinBitsPerSecond, 120),
    LV_AT(VIDEO_STREAM_CONFIG_CAPS, MaxBitsPerSecond, 124),

    LV_SIZE(AUDIO_STREAM_CONFIG_CAPS, 52),
    LV_AT(AUDIO_STREAM_CONFIG_CAPS, MinimumChannels, 16),
    LV_AT(AUDIO_STREAM_CONFIG_CAPS, MinimumBitsPerSample, 28),
    LV_AT(AUDIO_STREAM_CONFIG_CAPS, MinimumSampleFrequency, 40),
    LV_AT(AUDIO_STREAM_CONFIG_CAPS, SampleFrequencyGranularity, 48),
};

#undef LV_SIZE
#undef LV_AT

// Limited to records without pointers because their numbers are the same in 32-bit and 64-bit
// builds; a pointer member would need an expected value for each.
TEST(Formats, PointerFreeRecordsHaveTheWindowsLayout) {
  // EXPECT lets the loop go on after a mismatch, so one run lists all the wrong rows. The name is
  // streamed because the two numbers alone would not tell which row failed.
  for (const Layout& layout : kLayouts) EXPECT_EQ(layout.actual, layout.windows) << layout.name;
}

}  // namespace
