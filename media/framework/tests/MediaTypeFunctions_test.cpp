/*
 * Tests the functions that allocate, copy, free and inspect raw media type records. The thread
 * through them is ownership: a record owns its format block and one reference on pUnk, so copying
 * must duplicate both and freeing must give both back. Pointer comparisons show whether a block
 * was kept or replaced, and a counting object shows whether the references balance.
 */
#include "media/framework/MediaTypeFunctions.h"

#include <gtest/gtest.h>

#include <cstring>

#include "CountingUnknown.h"
#include "platform/com/TaskMemory.h"
#include "platform/dshow/Guids.h"

namespace ryxcommon::DS {
namespace {

// A raw record as other components hand them over, freed on every path.
struct Record : AM_MEDIA_TYPE {
  // The record starts zeroed, so the destructor can free it even if a test fills in nothing.
  Record() : AM_MEDIA_TYPE{} {}
  ~Record() { FreeMediaType(this); }
  void Fill(ULONG size, BYTE value) {
    // The block is not zeroed because the next line fills it. The size must not be 0, as that
    // leaves pbFormat null.
    AllocFormatBuffer(this, size, false);
    std::memset(pbFormat, value, size);
  }
};

TEST(AllocFormatBuffer, KeepsABlockOfTheSameSizeAndReplacesOthers) {
  Record type;
  BYTE* first = AllocFormatBuffer(&type, 88, true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(type.cbFormat, 88u);
  for (ULONG i = 0; i < 88; ++i) ASSERT_EQ(first[i], 0);

  // A marker byte: it survives the next call only if the block is neither replaced nor cleared.
  first[0] = 7;
  EXPECT_EQ(AllocFormatBuffer(&type, 88, true), first);
  EXPECT_EQ(first[0], 7) << "a kept block is not zeroed again";

  BYTE* second = AllocFormatBuffer(&type, 112, true);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(type.cbFormat, 112u);
  EXPECT_EQ(second[111], 0);

  EXPECT_EQ(AllocFormatBuffer(&type, 0, true), nullptr);
  EXPECT_EQ(type.pbFormat, nullptr);
  EXPECT_EQ(type.cbFormat, 0u);
}

TEST(FreeMediaType, FreesTheBlockReleasesPUnkAndZeroesTheRecord) {
  CountingUnknown unknown;
  Record type;
  type.majortype = MEDIATYPE_Video;
  type.formattype = FORMAT_VideoInfo;
  type.lSampleSize = 99;
  type.Fill(88, 1);
  // The record takes over this reference, and FreeMediaType gives it back.
  unknown.AddRef();
  type.pUnk = &unknown;
  FreeMediaType(&type);
  EXPECT_EQ(unknown.references, 0);
  const AM_MEDIA_TYPE zero{};
  // Compares the whole record with a zeroed one. This also makes the second free in the destructor
  // harmless.
  EXPECT_EQ(std::memcmp(&type, &zero, sizeof zero), 0);
}

TEST(DeleteMediaType, FreesTheRecordAndAlwaysClearsThePointer) {
  // DeleteMediaType frees the record as well as its contents, so the record must come from the
  // task allocator and not from new.
  auto* record = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  *record = AM_MEDIA_TYPE{};
  AllocFormatBuffer(record, 40, true);
  DeleteMediaType(&record);
  EXPECT_EQ(record, nullptr);
  // A second call finds a null pointer and has nothing to do.
  DeleteMediaType(&record);
  EXPECT_EQ(record, nullptr);
}

TEST(CopyMediaType, ConstructFormCopiesTheRecordAndGivesItsOwnBlock) {
  CountingUnknown unknown;
  Record source;
  source.majortype = MEDIATYPE_Audio;
  source.subtype = MEDIASUBTYPE_PCM;
  source.formattype = FORMAT_WaveFormatEx;
  source.bFixedSizeSamples = TRUE;
  source.lSampleSize = 4;
  source.Fill(18, 0x5A);
  unknown.AddRef();
  source.pUnk = &unknown;

  Record destination;
  // With the last argument false the old contents must be ignored. Treating these bytes as a live
  // record would free a garbage pointer.
  std::memset(static_cast<AM_MEDIA_TYPE*>(&destination), 0xEE, sizeof(AM_MEDIA_TYPE));  // raw memory
  CopyMediaType(&source, &destination, false);
  EXPECT_EQ(destination.majortype, MEDIATYPE_Audio);
  EXPECT_EQ(destination.subtype, MEDIASUBTYPE_PCM);
  EXPECT_EQ(destination.formattype, FORMAT_WaveFormatEx);
  EXPECT_EQ(destination.bFixedSizeSamples, TRUE);
  EXPECT_EQ(destination.lSampleSize, 4u);
  EXPECT_EQ(destination.pUnk, &unknown);
  // One reference for the source and one for the destination.
  EXPECT_EQ(unknown.references, 2);
  ASSERT_EQ(destination.cbFormat, 18u);
  EXPECT_NE(destination.pbFormat, source.pbFormat);
  EXPECT_EQ(std::memcmp(destination.pbFormat, source.pbFormat, 18), 0);
}

TEST(CopyMediaType, AssignFormReusesASameSizeBlockAndKeepsReferencesBalanced) {
  CountingUnknown oldUnknown, newUnknown;
  Record source, destination;
  source.Fill(88, 1);
  newUnknown.AddRef();
  source.pUnk = &newUnknown;
  destination.Fill(88, 2);
  oldUnknown.AddRef();
  destination.pUnk = &oldUnknown;
  BYTE* kept = destination.pbFormat;

  // With true the destination is a live record: its 88-byte block fits and is overwritten in
  // place, while its old pUnk is released and the new one gains a reference.
  CopyMediaType(&source, &destination, true);
  EXPECT_EQ(destination.pbFormat, kept);
  EXPECT_EQ(destination.pbFormat[87], 1);
  EXPECT_EQ(destination.pUnk, &newUnknown);
  EXPECT_EQ(newUnknown.references, 2);
  EXPECT_EQ(oldUnknown.references, 0) << "the replaced pUnk keeps no reference";
}

TEST(CopyMediaType, AssignFormReplacesABlockOfAnotherSizeAndDropsOneForNoBlock) {
  Record source, destination;
  source.Fill(112, 3);
  destination.Fill(88, 4);
  CopyMediaType(&source, &destination, true);
  ASSERT_EQ(destination.cbFormat, 112u);
  EXPECT_EQ(destination.pbFormat[111], 3);

  Record empty;
  // A source without a format block must clear both the pointer and the size, or the destination
  // would keep stale bytes.
  CopyMediaType(&empty, &destination, true);
  EXPECT_EQ(destination.pbFormat, nullptr);
  EXPECT_EQ(destination.cbFormat, 0u);
}

TEST(IsPartiallySpecified, AnyNullGuidMakesATypePartial) {
  Record type;
  type.majortype = MEDIATYPE_Video;
  type.subtype = MEDIASUBTYPE_I420;
  type.formattype = FORMAT_VideoInfo;
  EXPECT_FALSE(IsPartiallySpecified(&type));
  // Blanks one GUID per pass and leaves the other two set, so each field is shown to be enough on
  // its own.
  for (GUID AM_MEDIA_TYPE::*field : {&AM_MEDIA_TYPE::majortype, &AM_MEDIA_TYPE::subtype, &AM_MEDIA_TYPE::formattype}) {
    Record partial;
    CopyMediaType(&type, &partial, false);
    partial.*field = GUID_NULL;
    EXPECT_TRUE(IsPartiallySpecified(&partial));
  }
}

}  // namespace
}  // namespace ryxcommon::DS
