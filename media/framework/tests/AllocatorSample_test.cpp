/*
 * Checks the samples that an Allocator hands out: reference counting, times, flags, the attached
 * media type and the AM_SAMPLE2_PROPERTIES block. The fixture commits a pool of one buffer and
 * takes that buffer before each test, so a test begins with a fresh sample in hand. Releasing it
 * and calling GetBuffer again sends the same buffer through the pool, which shows the state that
 * is wiped on the way. The property block is read and written through a cast to the concrete
 * sample class, because QueryInterface refuses IMediaSample2.
 */
#include "media/framework/AllocatorSample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AllocatorOwner.h"
#include "CountingUnknown.h"
#include "media/framework/MediaType.h"
#include "media/framework/MediaTypeFunctions.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/Guids.h"

namespace RyxFlvSDK {
namespace {

// Members are destroyed in reverse order, so the sample is released while the allocator it returns
// to, and the owner that allocator counts on, still exist. Keep sample declared last.
class SampleTest : public ::testing::Test {
 protected:
  // The order is fixed: Commit fails until a size is set, and GetBuffer fails until the pool is
  // committed. The request is one buffer of 100 bytes, alignment 1, no prefix.
  void SetUp() override {
    ALLOCATOR_PROPERTIES request{1, 100, 1, 0};
    ASSERT_EQ(allocator.SetProperties(&request, nullptr), S_OK);
    ASSERT_EQ(allocator.Commit(), S_OK);
    ASSERT_EQ(allocator.GetBuffer(&sample.p(), nullptr, nullptr, 0), S_OK);
  }
  // The cast is valid only because sample came from an Allocator; an IMediaSample from elsewhere
  // would make it undefined.
  IMediaSample2* Sample2() { return static_cast<Allocator::Sample*>(sample.get()); }

  AllocatorOwner owner;
  Allocator allocator{&owner};
  ComPtr<IMediaSample> sample;
};

TEST_F(SampleTest, AnswersIUnknownAndIMediaSampleOnly) {
  ComPtr<IMediaSample> same;
  EXPECT_EQ(sample->QueryInterface(IID_IMediaSample, same.ppv()), S_OK);
  EXPECT_EQ(same.get(), sample.get());
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(sample->QueryInterface(IID_IUnknown, unknown.ppv()), S_OK);
  // Starts non-null so that the null check below proves that a failed query clears the out
  // pointer.
  void* other = this;
  EXPECT_EQ(sample->QueryInterface(IID_IMediaSample2, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(sample->QueryInterface(IID_IMediaSample, nullptr), E_POINTER);
}

TEST_F(SampleTest, LastReleaseReturnsTheBufferToThePool) {
  EXPECT_EQ(sample->AddRef(), 2u);
  EXPECT_EQ(sample->Release(), 1u);
  // Detach gives up the pointer without releasing it, so the count is still 1 and the Release
  // below is the last one. Afterwards raw serves only as an address to compare.
  IMediaSample* raw = sample.Detach();
  EXPECT_EQ(raw->Release(), 0u);
  EXPECT_EQ(owner.references, 0);
  ComPtr<IMediaSample> again;
  // With AM_GBF_NOWAIT the pool neither grows nor waits, so success means that the single buffer
  // really came back.
  EXPECT_EQ(allocator.GetBuffer(&again.p(), nullptr, nullptr, AM_GBF_NOWAIT), S_OK);
  EXPECT_EQ(again.get(), raw);
}

TEST_F(SampleTest, TimesStartUnsetAndAStartAloneGivesStartPlusOne) {
  REFERENCE_TIME start = -1, stop = -1;
  EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
  REFERENCE_TIME newStart = 1000;
  ASSERT_EQ(sample->SetTime(&newStart, nullptr), S_OK);
  // A start without a stop is told apart by the return code: the stop reads as start + 1, here
  // 1000 + 1 = 1001, but the result is VFW_S_NO_STOP_TIME instead of S_OK.
  EXPECT_EQ(sample->GetTime(&start, &stop), VFW_S_NO_STOP_TIME);
  EXPECT_EQ(start, 1000);
  EXPECT_EQ(stop, 1001);
  REFERENCE_TIME newStop = 5000;
  ASSERT_EQ(sample->SetTime(&newStart, &newStop), S_OK);
  EXPECT_EQ(sample->GetTime(&start, &stop), S_OK);
  EXPECT_EQ(stop, 5000);
  EXPECT_EQ(sample->GetTime(nullptr, nullptr), S_OK);
  // A null start clears both times, whatever was set before.
  ASSERT_EQ(sample->SetTime(nullptr, nullptr), S_OK);
  EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
}

TEST_F(SampleTest, MediaTimesFollowTheSameRules) {
  LONGLONG start = -1, stop = -1;
  EXPECT_EQ(sample->GetMediaTime(&start, &stop), VFW_E_MEDIA_TIME_NOT_SET);
  LONGLONG newStart = 7;
  ASSERT_EQ(sample->SetMediaTime(&newStart, nullptr), S_OK);
  // Media times differ from GetTime here: a start alone also gets a stop of start + 1 (7 becomes
  // 8), yet the result is plain S_OK.
  EXPECT_EQ(sample->GetMediaTime(&start, &stop), S_OK);
  EXPECT_EQ(start, 7);
  EXPECT_EQ(stop, 8);
  LONGLONG newStop = 9;
  ASSERT_EQ(sample->SetMediaTime(&newStart, &newStop), S_OK);
  EXPECT_EQ(sample->GetMediaTime(nullptr, &stop), S_OK);
  EXPECT_EQ(stop, 9);
}

TEST_F(SampleTest, FlagsAndLengthAreClearedWhenTheBufferComesBack) {
  EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
  EXPECT_EQ(sample->IsPreroll(), S_FALSE);
  EXPECT_EQ(sample->IsDiscontinuity(), S_FALSE);
  sample->SetSyncPoint(TRUE);
  // Any non-zero BOOL counts as true, so 2 must read back as S_OK just like TRUE.
  sample->SetPreroll(2);
  sample->SetDiscontinuity(TRUE);
  sample->SetActualDataLength(500);  // not checked against the size
  REFERENCE_TIME time = 1;
  sample->SetTime(&time, &time);
  sample->SetMediaTime(&time, &time);
  EXPECT_EQ(sample->IsSyncPoint(), S_OK);
  EXPECT_EQ(sample->IsPreroll(), S_OK);
  EXPECT_EQ(sample->IsDiscontinuity(), S_OK);
  EXPECT_EQ(sample->GetActualDataLength(), 500);

  // The release must come before GetBuffer. With the only buffer still out, the allocator would
  // grow by a new one, and the checks below would pass without testing the reset.
  sample.Reset();
  ASSERT_EQ(allocator.GetBuffer(&sample.p(), nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
  EXPECT_EQ(sample->IsPreroll(), S_FALSE);
  EXPECT_EQ(sample->IsDiscontinuity(), S_FALSE);
  EXPECT_EQ(sample->GetActualDataLength(), 0);
  EXPECT_EQ(sample->GetTime(nullptr, nullptr), VFW_E_SAMPLE_TIME_NOT_SET);
  EXPECT_EQ(sample->GetMediaTime(nullptr, nullptr), VFW_E_MEDIA_TIME_NOT_SET);
}

TEST_F(SampleTest, AttachedMediaTypeIsCopiedInAndOut) {
  // A non-null junk address, never dereferenced, so that the null check proves that GetMediaType
  // clears the pointer when no type is attached.
  AM_MEDIA_TYPE* out = reinterpret_cast<AM_MEDIA_TYPE*>(this);
  EXPECT_EQ(sample->GetMediaType(&out), S_FALSE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(sample->GetMediaType(nullptr), E_POINTER);

  ryxcommon::DS::MediaType type(MEDIASUBTYPE_I420, 320, 240, 0);
  ASSERT_EQ(sample->SetMediaType(&type), S_OK);
  ASSERT_EQ(sample->GetMediaType(&out), S_OK);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->subtype, MEDIASUBTYPE_I420);
  ASSERT_EQ(out->cbFormat, 88u);
  // A different address with equal bytes shows that the format block is copied deeply. The caller
  // owns the returned type and has to free it with DeleteMediaType.
  EXPECT_NE(out->pbFormat, type.pbFormat);
  EXPECT_EQ(std::memcmp(out->pbFormat, type.pbFormat, 88), 0);
  ryxcommon::DS::DeleteMediaType(&out);

  ASSERT_EQ(sample->SetMediaType(nullptr), S_OK);
  EXPECT_EQ(sample->GetMediaType(&out), S_FALSE);
}

TEST_F(SampleTest, SetMediaTypeRefusesPUnkAndAMissingBlock) {
  CountingUnknown unknown;
  AM_MEDIA_TYPE withUnknown{};
  withUnknown.pUnk = &unknown;
  EXPECT_EQ(sample->SetMediaType(&withUnknown), E_INVALIDARG);
  AM_MEDIA_TYPE sizeWithoutBlock{};
  sizeWithoutBlock.cbFormat = 88;
  EXPECT_EQ(sample->SetMediaType(&sizeWithoutBlock), E_INVALIDARG);
  AM_MEDIA_TYPE* out = nullptr;
  // The two refused calls left nothing attached, so a rejected type has no partial effect.
  EXPECT_EQ(sample->GetMediaType(&out), S_FALSE);
}

TEST_F(SampleTest, PooledBufferLosesItsMediaType) {
  ryxcommon::DS::MediaType type(MEDIASUBTYPE_YV12, 32, 32, 0);
  ASSERT_EQ(sample->SetMediaType(&type), S_OK);
  sample.Reset();
  ASSERT_EQ(allocator.GetBuffer(&sample.p(), nullptr, nullptr, 0), S_OK);
  AM_MEDIA_TYPE* out = nullptr;
  EXPECT_EQ(sample->GetMediaType(&out), S_FALSE);
}

TEST_F(SampleTest, GetPropertiesReportsTheSampleState) {
  sample->SetSyncPoint(TRUE);
  sample->SetDiscontinuity(TRUE);
  sample->SetActualDataLength(42);
  REFERENCE_TIME start = 100, stop = 200;
  sample->SetTime(&start, &stop);
  ryxcommon::DS::MediaType type(MEDIASUBTYPE_I420, 16, 16, 0);
  sample->SetMediaType(&type);

  AM_SAMPLE2_PROPERTIES properties{};
  ASSERT_EQ(Sample2()->GetProperties(sizeof properties, reinterpret_cast<BYTE*>(&properties)), S_OK);
  EXPECT_EQ(properties.cbData, sizeof(AM_SAMPLE2_PROPERTIES));
  // The flags are assembled from separate state: the sync point gives SPLICEPOINT, start and stop
  // give one validity flag each, and an attached type gives TYPECHANGED. Preroll was not set, so
  // its flag is missing from the exact match.
  EXPECT_EQ(properties.dwSampleFlags, AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_DATADISCONTINUITY | AM_SAMPLE_TIMEVALID |
                                          AM_SAMPLE_STOPVALID | AM_SAMPLE_TYPECHANGED);
  EXPECT_EQ(properties.tStart, 100);
  EXPECT_EQ(properties.tStop, 200);
  EXPECT_EQ(properties.lActual, 42);
  ASSERT_NE(properties.pMediaType, nullptr);
  EXPECT_EQ(properties.pMediaType->subtype, MEDIASUBTYPE_I420);
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  EXPECT_EQ(properties.pbBuffer, data);
  EXPECT_EQ(properties.cbBuffer, sample->GetSize());
  EXPECT_EQ(Sample2()->GetProperties(sizeof properties, nullptr), E_POINTER);
}

TEST_F(SampleTest, GetPropertiesWritesOnlyWholeFieldsWithinTheSize) {
  REFERENCE_TIME start = 5;
  sample->SetTime(&start, nullptr);
  std::vector<BYTE> buffer(sizeof(AM_SAMPLE2_PROPERTIES), 0xCC);
  // tStart lies at offset 16, so size is 20. The four 4-byte fields before it fit and are written;
  // tStart needs bytes 16 to 23 and is left out whole.
  const DWORD size = offsetof(AM_SAMPLE2_PROPERTIES, tStart) + 4;  // cuts tStart in half
  ASSERT_EQ(Sample2()->GetProperties(size, buffer.data()), S_OK);
  AM_SAMPLE2_PROPERTIES properties;
  std::memcpy(&properties, buffer.data(), sizeof properties);
  // cbData holds the size of the full structure, not the 20 bytes that were asked for.
  EXPECT_EQ(properties.cbData, sizeof(AM_SAMPLE2_PROPERTIES));
  EXPECT_EQ(properties.dwSampleFlags, AM_SAMPLE_TIMEVALID);
  // The 0xCC fill must survive from tStart to the end, including the 4 bytes of tStart that lay
  // within the size.
  for (std::size_t i = offsetof(AM_SAMPLE2_PROPERTIES, tStart); i < buffer.size(); ++i)
    ASSERT_EQ(buffer[i], 0xCC) << "byte " << i;
}

TEST_F(SampleTest, NegativeTimesAreNotReportedAsValid) {
  REFERENCE_TIME start = -10, stop = -5;
  sample->SetTime(&start, &stop);
  AM_SAMPLE2_PROPERTIES properties{};
  ASSERT_EQ(Sample2()->GetProperties(sizeof properties, reinterpret_cast<BYTE*>(&properties)), S_OK);
  // The times were stored through SetTime, but a start of -10 and a stop of -5 raise neither
  // validity flag.
  EXPECT_EQ(properties.dwSampleFlags & (AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID), 0u);
}

TEST_F(SampleTest, SetPropertiesTakesTimesOnlyWithTheirFlags) {
  REFERENCE_TIME start = 1, stop = 2;
  sample->SetTime(&start, &stop);
  AM_SAMPLE2_PROPERTIES properties{};
  // Without AM_SAMPLE_TIMEVALID the tStart of 50 is ignored, and the times 1 and 2 set earlier are
  // erased rather than kept.
  properties.dwSampleFlags = AM_SAMPLE_PREROLL;
  properties.tStart = 50;
  properties.lActual = 10;
  ASSERT_EQ(Sample2()->SetProperties(sizeof properties, reinterpret_cast<const BYTE*>(&properties)), S_OK);
  EXPECT_EQ(sample->GetTime(nullptr, nullptr), VFW_E_SAMPLE_TIME_NOT_SET);
  EXPECT_EQ(sample->IsPreroll(), S_OK);
  EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
  EXPECT_EQ(sample->GetActualDataLength(), 10);

  // tStart still holds 50 from the first call, so the sample ends up with 50 and 80. PREROLL is
  // gone from the flags while SPLICEPOINT is new.
  properties.dwSampleFlags = AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID;
  properties.tStop = 80;
  ASSERT_EQ(Sample2()->SetProperties(sizeof properties, reinterpret_cast<const BYTE*>(&properties)), S_OK);
  REFERENCE_TIME gotStart = 0, gotStop = 0;
  EXPECT_EQ(sample->GetTime(&gotStart, &gotStop), S_OK);
  EXPECT_EQ(gotStart, 50);
  EXPECT_EQ(gotStop, 80);
  EXPECT_EQ(sample->IsSyncPoint(), S_OK);
  EXPECT_EQ(Sample2()->SetProperties(sizeof properties, nullptr), E_POINTER);
}

TEST_F(SampleTest, SetPropertiesKeepsTheTypeOnlyWithTypeChanged) {
  ryxcommon::DS::MediaType type(MEDIASUBTYPE_I420, 16, 16, 0);
  sample->SetMediaType(&type);
  AM_SAMPLE2_PROPERTIES properties{};
  // pMediaType is null here, so TYPECHANGED alone keeps the type already attached. Clearing the
  // flag in the second call drops it.
  properties.dwSampleFlags = AM_SAMPLE_TYPECHANGED;
  Sample2()->SetProperties(sizeof properties, reinterpret_cast<const BYTE*>(&properties));
  AM_MEDIA_TYPE* out = nullptr;
  ASSERT_EQ(sample->GetMediaType(&out), S_OK);
  ryxcommon::DS::DeleteMediaType(&out);
  properties.dwSampleFlags = 0;
  Sample2()->SetProperties(sizeof properties, reinterpret_cast<const BYTE*>(&properties));
  EXPECT_EQ(sample->GetMediaType(&out), S_FALSE);
}

TEST_F(SampleTest, SetPropertiesReadsNothingBeyondTheSize) {
  sample->SetActualDataLength(3);
  AM_SAMPLE2_PROPERTIES properties{};
  properties.dwSampleFlags = AM_SAMPLE_SPLICEPOINT;
  properties.lActual = 99;
  // The size is 8 and ends just before dwSampleFlags, so neither the flags nor lActual may be read
  // and the length of 3 stays.
  ASSERT_EQ(Sample2()->SetProperties(offsetof(AM_SAMPLE2_PROPERTIES, dwSampleFlags),
                                     reinterpret_cast<const BYTE*>(&properties)),
            S_OK);
  EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
  EXPECT_EQ(sample->GetActualDataLength(), 3);
}

}  // namespace
}  // namespace RyxFlvSDK
