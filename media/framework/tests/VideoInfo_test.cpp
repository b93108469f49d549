/*
 * Checks the helpers that read picture geometry, frame time and buffer sizes out of a DirectShow
 * media type. The tests build a type with a format block of a chosen size, write header fields
 * straight into that block and compare what the helpers return. Row sizes come first, then image
 * sizes built on them, then where the headers lie in the block, and last the formats and short
 * blocks that must read as zero.
 */
#include "media/framework/VideoInfo.h"

#include <gtest/gtest.h>

#include "media/framework/MediaType.h"
#include "platform/dshow/Guids.h"

namespace ryxcommon::DS {
namespace {

// Takes the block size apart from the format so that tests can pair a format with a block too
// short or too long for it.
MediaType Video(REFGUID format, DWORD blockSize, REFGUID subtype = MEDIASUBTYPE_RGB24) {
  return MediaType(MediaTypeRecord{MEDIATYPE_Video, subtype, format, blockSize, TRUE});
}

// Packed rows round up to whole bytes: 641 pixels of 12 bits are 7692 bits, so 962 bytes. RGB rows
// round up to 4 bytes: 641 pixels of 24 bits are 1923 bytes, padded to 1924, and 33 pixels of 1
// bit take 8. A zero or negative width gives 0, as does a result too large for a LONG.
TEST(VideoInfo, RowBytesPacksBytesOrPadsRgbRowsTo32Bits) {
  struct Case {
    bool packed;
    LONG width;
    int bits;
    LONG expected;
  } const cases[] = {
      {true, 640, 12, 960},  {true, 641, 12, 962},  {true, 1, 12, 2},          {true, 7, 1, 1},
      {false, 641, 24, 1924}, {false, 640, 24, 1920}, {false, 1, 8, 4},        {false, 33, 1, 8},
      {true, 0, 24, 0},      {true, 0x7FFFFFFF, 32, 0}, {false, -4, 32, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RowBytes(c.packed, c.width, c.bits), c.expected)
        << (c.packed ? "packed " : "rgb ") << c.width << "x" << c.bits;
}

TEST(VideoInfo, RowBytesForSubtypeUsesTheSubtypeClass) {
  EXPECT_EQ(GetRowBytesForSubtype(MEDIASUBTYPE_I420, 640), 960);
  EXPECT_EQ(GetRowBytesForSubtype(MEDIASUBTYPE_RGB24, 641), 1924);
  EXPECT_EQ(GetRowBytesForSubtype(MEDIASUBTYPE_YUY2, 641), 1282);  // packed: no padding
  EXPECT_EQ(GetRowBytesForSubtype(MEDIASUBTYPE_PCM, 641), 0);      // bit count 0
}

TEST(VideoInfo, ImageSizeOfA640x480I420FrameIs460800Bytes) {
  const MediaType type(MEDIASUBTYPE_I420, 640, 480, 333333);
  // 640 pixels of 12 bits make 960 bytes a row, times 480 rows.
  EXPECT_EQ(GetImageSize(&type), 460800u);
}

// The size is computed just for blocks of exactly 88 (VideoInfo) or 112 bytes (VideoInfo2). With
// longer blocks or the MPEG formats the picture size is ignored and lSampleSize is returned.
TEST(VideoInfo, ImageSizeNeedsAnExactHeaderBlockElseUsesTheSampleSize) {
  struct Case {
    GUID format;
    DWORD blockSize;
    bool computed;
  } const cases[] = {
      {FORMAT_VideoInfo, 88, true},   {FORMAT_VideoInfo, 96, false}, {FORMAT_VideoInfo2, 112, true},
      {FORMAT_VideoInfo2, 120, false}, {FORMAT_MPEGVideo, 88, false}, {FORMAT_MPEG2Video, 112, false},
  };
  for (const Case& c : cases) {
    MediaType type = Video(c.format, c.blockSize);
    BITMAPINFOHEADER* bitmap = GetBitmapInfoHeader(&type);
    ASSERT_NE(bitmap, nullptr);
    bitmap->biWidth = 641;
    bitmap->biHeight = 10;
    type.lSampleSize = 12345;
    // A row of 641 pixels at 24 bits is 1924 bytes with padding, times 10 rows. The test sets no
    // bit count, so the 24 comes from the RGB24 subtype.
    EXPECT_EQ(GetImageSize(&type), c.computed ? 19240u : 12345u) << c.blockSize;
  }
}

TEST(VideoInfo, BitmapHeaderSitsAfterTheVideoHeader) {
  const MediaType v1 = Video(FORMAT_VideoInfo, 88), v2 = Video(FORMAT_VideoInfo2, 112),
                  mpeg2 = Video(FORMAT_MPEG2Video, 136), wave = Video(FORMAT_WaveFormatEx, 88);
  // VIDEOINFOHEADER has 48 bytes before its bitmap header and VIDEOINFOHEADER2 has 72; an MPEG-2
  // block begins with the latter. Other formats fall back to 48 even when they are not video, so a
  // non-null pointer does not prove a video format.
  EXPECT_EQ(reinterpret_cast<BYTE*>(GetBitmapInfoHeader(&v1)), v1.pbFormat + 48);
  EXPECT_EQ(reinterpret_cast<BYTE*>(GetBitmapInfoHeader(&v2)), v2.pbFormat + 72);
  EXPECT_EQ(reinterpret_cast<BYTE*>(GetBitmapInfoHeader(&mpeg2)), mpeg2.pbFormat + 72);
  EXPECT_EQ(reinterpret_cast<BYTE*>(GetBitmapInfoHeader(&wave)), wave.pbFormat + 48);
  EXPECT_EQ(GetVideoInfoHeader(&v1), reinterpret_cast<VIDEOINFOHEADER*>(v1.pbFormat));
  EXPECT_EQ(GetVideoInfoHeader2(&v2), reinterpret_cast<VIDEOINFOHEADER2*>(v2.pbFormat));
  EXPECT_EQ(GetFormatBuffer(&v1), v1.pbFormat);
}

TEST(VideoInfo, GeometryComesFromTheTargetRectangleOrTheBitmap) {
  // An MPEG-1 video block begins with a VIDEOINFOHEADER, so both formats are read alike.
  for (const GUID& format : {FORMAT_VideoInfo, FORMAT_MPEGVideo}) {
    MediaType type = Video(format, 88);
    VIDEOINFOHEADER* header = GetVideoInfoHeader(&type);
    header->bmiHeader.biWidth = 320;
    header->bmiHeader.biHeight = 240;
    header->AvgTimePerFrame = 400000;
    EXPECT_EQ(GetVideoWidth(&type), 320);
    EXPECT_EQ(GetVideoHeight(&type), 240);
    EXPECT_EQ(GetAvgTimePerFrame(&type), 400000);
    header->bmiHeader.biHeight = -240;  // top-down
    EXPECT_EQ(GetVideoHeight(&type), 240);
    // A target rectangle that is not empty wins over the bitmap: 170 - 10 = 160 wide and 140 - 20
    // = 120 high. It has to be set last, because the checks above need it empty.
    header->rcTarget = {10, 20, 170, 140};
    EXPECT_EQ(GetVideoWidth(&type), 160);
    EXPECT_EQ(GetVideoHeight(&type), 120);
  }
  MediaType type2 = Video(FORMAT_VideoInfo2, 112);
  VIDEOINFOHEADER2* header2 = GetVideoInfoHeader2(&type2);
  header2->bmiHeader.biWidth = 720;
  header2->bmiHeader.biHeight = -576;
  header2->AvgTimePerFrame = 400000;
  EXPECT_EQ(GetVideoWidth(&type2), 720);
  EXPECT_EQ(GetVideoHeight(&type2), 576);
  EXPECT_EQ(GetAvgTimePerFrame(&type2), 400000);
  // 720 pixels of 3 bytes are 2160, already a multiple of 4.
  EXPECT_EQ(GetRowBytes(&type2), 2160);
}

TEST(VideoInfo, OtherFormatsAndShortBlocksReadAsZero) {
  struct Case {
    const char* name;
    GUID format;
    DWORD blockSize;
  } const cases[] = {
      {"wave format", FORMAT_WaveFormatEx, 88}, {"no format", FORMAT_None, 88},
      {"no block", FORMAT_VideoInfo, 0},        {"VideoInfo cut short", FORMAT_VideoInfo, 60},
      {"VideoInfo2 cut short", FORMAT_VideoInfo2, 88},
  };
  for (const Case& c : cases) {
    MediaType type = Video(c.format, c.blockSize);
    // Plants a width where the block has room, so that a zero result comes from the format or size
    // check and not from an empty header.
    if (type.cbFormat >= 88) GetVideoInfoHeader(&type)->bmiHeader.biWidth = 320;
    EXPECT_EQ(GetVideoWidth(&type), 0) << c.name;
    EXPECT_EQ(GetVideoHeight(&type), 0) << c.name;
    EXPECT_EQ(GetAvgTimePerFrame(&type), 0) << c.name;
    EXPECT_EQ(GetRowBytes(&type), 0) << c.name;
  }
}

}  // namespace
}  // namespace ryxcommon::DS
