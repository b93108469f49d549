/*
 * Checks the functions that sort media subtype GUIDs into classes and give their compression code
 * and bit count. One table drives the class test: each row is run through all six functions. The
 * other tests cover how a subtype is built from a four-character code or a number, and how such a
 * subtype is recognised by the part of the GUID that does not vary.
 */
#include "media/framework/Subtypes.h"

#include <gtest/gtest.h>

namespace ryxcommon::DS {
namespace {

// One subtype with the answer expected from each function; the four flags may all be false, as for
// PCM.
struct SubtypeCase {
  const char* name;
  GUID subtype;
  DWORD compression;
  WORD bitCount;
  bool rgb, packedYuv, planarYuv, compressed;
};

// Four space characters, the compression expected for a subtype that is neither RGB nor one of the
// listed codes; RGB rows expect 0 instead.
constexpr DWORD kFourSpaces = 0x20202020;

// The last rows hold the edge cases. VP61 and dvsd count as compressed yet have no compression or
// bit count of their own, unlike VP62. MEDIATYPE_Video is a major type, but its GUID has the same
// tail as a four-character subtype, so it counts as compressed too. PCM shares that tail and still
// does not.
const SubtypeCase kCases[] = {
    {"ARGB32", MEDIASUBTYPE_ARGB32, 0, 32, true, false, false, false},
    {"RGB32", MEDIASUBTYPE_RGB32, 0, 32, true, false, false, false},
    {"RGB24", MEDIASUBTYPE_RGB24, 0, 24, true, false, false, false},
    {"ARGB1555", MEDIASUBTYPE_ARGB1555, 0, 16, true, false, false, false},
    {"RGB555", MEDIASUBTYPE_RGB555, 0, 16, true, false, false, false},
    {"RGB565", MEDIASUBTYPE_RGB565, 0, 16, true, false, false, false},
    {"RGB8", MEDIASUBTYPE_RGB8, 0, 8, true, false, false, false},
    {"RGB4", MEDIASUBTYPE_RGB4, 0, 4, true, false, false, false},
    {"RGB1", MEDIASUBTYPE_RGB1, 0, 1, true, false, false, false},
    {"YUY2", MEDIASUBTYPE_YUY2, MAKEFOURCC('Y', 'U', 'Y', '2'), 16, false, true, false, false},
    {"UYVY", MEDIASUBTYPE_UYVY, MAKEFOURCC('U', 'Y', 'V', 'Y'), 16, false, true, false, false},
    {"YVYU", MEDIASUBTYPE_YVYU, MAKEFOURCC('Y', 'V', 'Y', 'U'), 16, false, true, false, false},
    {"I420", MEDIASUBTYPE_I420, MAKEFOURCC('I', '4', '2', '0'), 12, false, false, true, false},
    {"IYUV", MEDIASUBTYPE_IYUV, MAKEFOURCC('I', 'Y', 'U', 'V'), 12, false, false, true, false},
    {"YV12", MEDIASUBTYPE_YV12, MAKEFOURCC('Y', 'V', '1', '2'), 12, false, false, true, false},
    {"Y12I", FourccSubtype("Y12I"), MAKEFOURCC('Y', '1', '2', 'I'), 12, false, false, true, false},
    {"YVU9", MEDIASUBTYPE_YVU9, MAKEFOURCC('Y', 'V', 'U', '9'), 9, false, false, true, false},
    {"VP62", FourccSubtype("VP62"), MAKEFOURCC('V', 'P', '6', '2'), 12, false, false, false, true},
    {"FLV4", FourccSubtype("FLV4"), MAKEFOURCC('F', 'L', 'V', '4'), 12, false, false, false, true},
    {"FLV5", FourccSubtype("FLV5"), MAKEFOURCC('F', 'L', 'V', '5'), 12, false, false, false, true},
    {"FLV7", FourccSubtype("FLV7"), MAKEFOURCC('F', 'L', 'V', '7'), 12, false, false, false, true},
    {"PCM", MEDIASUBTYPE_PCM, kFourSpaces, 0, false, false, false, false},
    {"GUID_NULL", GUID_NULL, kFourSpaces, 0, false, false, false, false},
    {"VP61", FourccSubtype("VP61"), kFourSpaces, 0, false, false, false, true},
    {"dvsd", MEDIASUBTYPE_dvsd, kFourSpaces, 0, false, false, false, true},
    {"MEDIATYPE_Video", MEDIATYPE_Video, kFourSpaces, 0, false, false, false, true},
};

TEST(Subtypes, ClassesCompressionAndBitCountFollowTheTables) {
  for (const SubtypeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SubtypeToCompression(c.subtype), c.compression);
    EXPECT_EQ(SubtypeToBitCount(c.subtype), c.bitCount);
    EXPECT_EQ(IsRgbSubtype(c.subtype), c.rgb);
    EXPECT_EQ(IsPackedYuvSubtype(c.subtype), c.packedYuv);
    EXPECT_EQ(IsPlanarYuvSubtype(c.subtype), c.planarYuv);
    EXPECT_EQ(IsCompressedSubtype(c.subtype), c.compressed);
  }
}

TEST(Subtypes, FourccSubtypeTakesCharactersOrAWaveFormatTag) {
  EXPECT_EQ(FourccSubtype("I420"), MEDIASUBTYPE_I420);
  EXPECT_EQ(FourccSubtype(MAKEFOURCC('Y', 'V', '1', '2')), MEDIASUBTYPE_YV12);
  // PCM's wave format tag is 1, and its subtype is that number in Data1 followed by the common
  // tail.
  EXPECT_EQ(FourccSubtype(1), MEDIASUBTYPE_PCM);
  EXPECT_EQ(FourccSubtype(0x55).Data1, 0x55u);
}

TEST(Subtypes, IsFourccSubtypeLooksOnlyAtTheTail) {
  // Data1 takes no part in the check, so its extreme values pass as well.
  EXPECT_TRUE(IsFourccSubtype(FourccSubtype(0x00000000)));
  EXPECT_TRUE(IsFourccSubtype(FourccSubtype(0xFFFFFFFF)));
  EXPECT_TRUE(IsFourccSubtype(FourccSubtype(0x01020304)));
  EXPECT_TRUE(IsFourccSubtype(MEDIATYPE_Video));
  EXPECT_FALSE(IsFourccSubtype(MEDIASUBTYPE_RGB24));
  EXPECT_FALSE(IsFourccSubtype(MEDIASUBTYPE_NM));
  GUID lastByteDiffers = MEDIASUBTYPE_I420;
  // Flips one bit in the GUID's last byte, so a comparison that stops short of the end would be
  // noticed.
  lastByteDiffers.Data4[7] ^= 1;
  EXPECT_FALSE(IsFourccSubtype(lastByteDiffers));
  GUID data3Differs = MEDIASUBTYPE_I420;
  data3Differs.Data3 = 0x0011;
  EXPECT_FALSE(IsFourccSubtype(data3Differs));
}

}  // namespace
}  // namespace ryxcommon::DS
