/*
 * Tests the class that wraps a media type record and owns its format block and pUnk reference.
 * Constructors are checked through the header they write into the block, then assignment and
 * copying through block addresses and reference counts. Equality and partial matching are compared
 * with each other's rules in mind: the first needs the same GUIDs and format bytes, the second
 * lets null GUIDs in the pattern stand for anything. The last test hands a copy out as a raw
 * record, which the caller has to free.
 */
#include "media/framework/MediaType.h"

#include <gtest/gtest.h>

#include <vector>

#include "CountingUnknown.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/Subtypes.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/Guids.h"

namespace ryxcommon::DS {
namespace {

TEST(MediaType, DefaultIsEmptyWithFormatNone) {
  const MediaType type;
  EXPECT_EQ(type.majortype, GUID_NULL);
  EXPECT_EQ(type.subtype, GUID_NULL);
  // The empty format is FORMAT_None, not GUID_NULL. The difference matters in matching, where only
  // GUID_NULL is a wildcard.
  EXPECT_EQ(type.formattype, FORMAT_None);
  EXPECT_EQ(type.cbFormat, 0u);
  EXPECT_EQ(type.pbFormat, nullptr);
  EXPECT_EQ(type.pUnk, nullptr);
}

TEST(MediaType, InitVideoBuildsAnUncompressedVideoInfoType) {
  const MediaType type(MEDIASUBTYPE_I420, 640, 480, 333333);
  EXPECT_EQ(type.majortype, MEDIATYPE_Video);
  EXPECT_EQ(type.subtype, MEDIASUBTYPE_I420);
  EXPECT_EQ(type.formattype, FORMAT_VideoInfo);
  EXPECT_EQ(type.bFixedSizeSamples, TRUE);
  EXPECT_EQ(type.bTemporalCompression, FALSE);
  // I420 takes 12 bits per pixel: 640 * 480 * 12 / 8 = 460800 bytes.
  EXPECT_EQ(type.lSampleSize, 460800u);
  ASSERT_EQ(type.cbFormat, 88u);
  const VIDEOINFOHEADER* header = GetVideoInfoHeader(&type);
  EXPECT_EQ(header->AvgTimePerFrame, 333333);
  EXPECT_EQ(header->bmiHeader.biSize, 40u);
  EXPECT_EQ(header->bmiHeader.biWidth, 640);
  EXPECT_EQ(header->bmiHeader.biHeight, 480);
  EXPECT_EQ(header->bmiHeader.biPlanes, 1);
  EXPECT_EQ(header->bmiHeader.biBitCount, 12);
  EXPECT_EQ(header->bmiHeader.biCompression, MAKEFOURCC('I', '4', '2', '0'));
  EXPECT_EQ(header->bmiHeader.biSizeImage, 460800u);
}

TEST(MediaType, InitVideoKeepsTheHeightSignAndCountsRgbRowsPadded) {
  const MediaType type(MEDIASUBTYPE_RGB24, 641, -10, 0);
  const VIDEOINFOHEADER* header = GetVideoInfoHeader(&type);
  EXPECT_EQ(header->bmiHeader.biHeight, -10);
  EXPECT_EQ(header->bmiHeader.biCompression, BI_RGB);
  // A row of 641 pixels takes 1923 bytes and is padded to a multiple of 4, 1924. Ten rows give
  // 19240; the negative height counts by its magnitude.
  EXPECT_EQ(type.lSampleSize, 19240u);
}

TEST(MediaType, FrameTooLargeForA32BitSizeGetsSizeZero) {
  // 65536 * 65536 * 4 bytes is 2^34, beyond what the 32-bit size fields hold, so both report 0.
  const MediaType type(MEDIASUBTYPE_RGB32, 65536, 65536, 0);
  EXPECT_EQ(type.lSampleSize, 0u);
  EXPECT_EQ(GetVideoInfoHeader(&type)->bmiHeader.biSizeImage, 0u);
}

TEST(MediaType, RecordConstructionFillsTheBitmapHeaderOnlyForVideoInfo) {
  // The trailing TRUE marks the type as temporally compressed, and its samples are then not of a
  // fixed size. The bitmap header is still filled from the subtype's four characters.
  const MediaType compressed(MediaTypeRecord{MEDIATYPE_Video, FourccSubtype("VP62"), FORMAT_VideoInfo, 88, TRUE});
  EXPECT_EQ(compressed.bTemporalCompression, TRUE);
  EXPECT_EQ(compressed.bFixedSizeSamples, FALSE);
  const BITMAPINFOHEADER* bitmap = GetBitmapInfoHeader(&compressed);
  EXPECT_EQ(bitmap->biSize, 40u);
  EXPECT_EQ(bitmap->biCompression, MAKEFOURCC('V', 'P', '6', '2'));
  EXPECT_EQ(bitmap->biBitCount, 12);

  const MediaType other(MediaTypeRecord{MEDIATYPE_Video, MEDIASUBTYPE_I420, FORMAT_VideoInfo2, 112, TRUE});
  // The block is large enough, but for FORMAT_VideoInfo2 the bitmap header is left zeroed for the
  // caller to fill.
  EXPECT_EQ(GetBitmapInfoHeader(&other)->biSize, 0u);

  const MediaType tooShort(MediaTypeRecord{MEDIATYPE_Video, MEDIASUBTYPE_I420, FORMAT_VideoInfo, 20, TRUE});
  EXPECT_EQ(tooShort.cbFormat, 20u);  // kept as asked; the header does not fit, so it is not written
}

TEST(MediaType, SelfAssignmentChangesNothing) {
  MediaType type(MEDIASUBTYPE_YV12, 320, 240, 0);
  BYTE* block = type.pbFormat;
  // The alias names the same object, so source and destination share one block. Freeing it before
  // the copy would lose the format.
  MediaType& alias = type;
  type = alias;
  EXPECT_EQ(type.pbFormat, block);
  EXPECT_EQ(type.cbFormat, 88u);
  EXPECT_EQ(GetVideoWidth(&type), 320);
}

TEST(MediaType, AssignmentReusesASameSizeBlockOnly) {
  const MediaType small(MEDIASUBTYPE_I420, 640, 480, 0);
  MediaType destination(MEDIASUBTYPE_RGB24, 320, 240, 0);
  BYTE* block = destination.pbFormat;
  destination = small;
  // The picture sizes and subtypes differ, but both blocks are 88 bytes long, and only the block
  // length decides whether it is reused.
  EXPECT_EQ(destination.pbFormat, block);
  EXPECT_TRUE(destination == small);

  const MediaType large(MediaTypeRecord{MEDIATYPE_Video, MEDIASUBTYPE_I420, FORMAT_VideoInfo2, 112, TRUE});
  destination = large;
  EXPECT_EQ(destination.cbFormat, 112u);
  // A new block is needed here, and it must be a copy: sharing the source's would free it twice.
  EXPECT_NE(destination.pbFormat, large.pbFormat);
  EXPECT_TRUE(destination == large);
}

TEST(MediaType, CopiesAndDestructionKeepPUnkReferencesBalanced) {
  CountingUnknown unknown;
  {
    MediaType type(MEDIASUBTYPE_I420, 64, 64, 0);
    unknown.AddRef();
    type.pUnk = &unknown;
    // The vector holds three copies, so with the original the count is 1 + 3 = 4. Assigning to
    // other makes it 5.
    std::vector<MediaType> list(3, type);
    EXPECT_EQ(unknown.references, 4);
    MediaType other(MEDIASUBTYPE_YV12, 64, 64, 0);
    other = type;
    EXPECT_EQ(unknown.references, 5);
    other = type;  // same-size blocks: the old reference goes
    EXPECT_EQ(unknown.references, 5);
  }
  // The five owners are gone at the end of the block, and each has given back its reference.
  EXPECT_EQ(unknown.references, 0);
}

TEST(MediaType, EqualityComparesGuidsAndFormatBytes) {
  const MediaType a(MEDIASUBTYPE_I420, 640, 480, 0);
  MediaType b(MEDIASUBTYPE_I420, 640, 480, 0);
  EXPECT_TRUE(a == b);
  // The GUIDs stay equal and one header field changes, so only the comparison of the format bytes
  // can tell the two apart.
  GetVideoInfoHeader(&b)->dwBitRate = 1;
  EXPECT_TRUE(a != b);
  // Two types without a format block are equal, so the comparison has to cope with null blocks.
  EXPECT_TRUE(MediaType() == MediaType());
  MediaType audio;
  audio.majortype = MEDIATYPE_Audio;
  EXPECT_TRUE(audio != MediaType());
}

TEST(MediaType, MatchesPartialTreatsNullGuidsAsWildcards) {
  // Sets the format GUID as well, since a default type has FORMAT_None there, which would not act
  // as a wildcard.
  const auto type = [](REFGUID major, REFGUID sub, REFGUID format) {
    MediaType t;
    t.majortype = major;
    t.subtype = sub;
    t.formattype = format;
    return t;
  };
  const MediaType candidate = type(MEDIATYPE_Video, MEDIASUBTYPE_I420, FORMAT_VideoInfo2);
  struct Case {
    const char* name;
    MediaType pattern;
    bool matches;
  } const cases[] = {
      {"all wildcards", type(GUID_NULL, GUID_NULL, GUID_NULL), true},
      {"exact", type(MEDIATYPE_Video, MEDIASUBTYPE_I420, FORMAT_VideoInfo2), true},
      {"VideoInfo matches VideoInfo2", type(MEDIATYPE_Video, MEDIASUBTYPE_I420, FORMAT_VideoInfo), true},
      {"other major type", type(MEDIATYPE_Audio, GUID_NULL, GUID_NULL), false},
      {"other subtype", type(GUID_NULL, MEDIASUBTYPE_YV12, GUID_NULL), false},
      {"other format", type(GUID_NULL, GUID_NULL, FORMAT_MPEG2Video), false},
      {"FORMAT_None is no wildcard", type(GUID_NULL, GUID_NULL, FORMAT_None), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.pattern.MatchesPartial(candidate), c.matches) << c.name;
  // The two video header formats match in this direction too, with VideoInfo2 in the pattern and
  // VideoInfo in the candidate.
  EXPECT_TRUE(type(GUID_NULL, GUID_NULL, FORMAT_VideoInfo2)
                  .MatchesPartial(type(MEDIATYPE_Video, MEDIASUBTYPE_I420, FORMAT_VideoInfo)));
}

TEST(MediaType, CopyToNewRecordGivesACopyThatDeleteMediaTypeFrees) {
  const MediaType type(MEDIASUBTYPE_YUY2, 176, 144, 0);
  AM_MEDIA_TYPE* record = type.CopyToNewRecord();
  ASSERT_NE(record, nullptr);
  MediaType copy;
  // Copies the raw record into a MediaType so that operator== can compare it. The assign form is
  // used because copy is already a live object.
  CopyMediaType(record, &copy, true);
  EXPECT_TRUE(copy == type);
  EXPECT_NE(record->pbFormat, type.pbFormat);
  // The caller owns the record and its separate block, and this frees both without touching type.
  DeleteMediaType(&record);
  EXPECT_EQ(record, nullptr);
}

}  // namespace
}  // namespace ryxcommon::DS
