/*
 * Checks an array of sample pointers that is itself carried as the bytes of a media sample. Real
 * samples from an allocator stand in its slots, and their reference counts show which slots
 * AddRefAll and ReleaseAll touched. The array does not manage references by itself, so each
 * AddRefAll has to be matched by one ReleaseAll, even when that is called on a copy loaded from a
 * buffer.
 */
#include "media/framework/InterfaceArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "AllocatorOwner.h"
#include "platform/com/ComPtr.h"

namespace {

class InterfaceArrayTest : public ::testing::Test {
 protected:
  void Commit(LONG count, LONG size, LONG align, LONG prefix) {
    ALLOCATOR_PROPERTIES request{count, size, align, prefix};
    ASSERT_EQ(allocator.SetProperties(&request, nullptr), S_OK);
    ASSERT_EQ(allocator.Commit(), S_OK);
  }
  // The caller gets one reference. Taking more samples than Commit() asked for would wait for one
  // to come back.
  ComPtr<IMediaSample> Take() {
    ComPtr<IMediaSample> sample;
    EXPECT_EQ(allocator.GetBuffer(&sample.p(), nullptr, nullptr, 0), S_OK);
    return sample;
  }
  // The count a sample's next Release would leave.
  static ULONG References(IMediaSample* sample) {
    sample->AddRef();
    return sample->Release();
  }

  AllocatorOwner owner;
  RyxFlvSDK::Allocator allocator{&owner};
};

TEST_F(InterfaceArrayTest, StartsEmpty) {
  const InterfaceArray array;
  EXPECT_EQ(array.count, 0);
  for (IMediaSample* slot : array.samples) EXPECT_EQ(slot, nullptr);
}

TEST_F(InterfaceArrayTest, AddRefAllAndReleaseAllTouchTheLiveSlotsOnly) {
  Commit(3, 16, 1, 0);
  ComPtr<IMediaSample> a = Take(), b = Take(), c = Take();
  InterfaceArray array;
  array.samples[0] = a;
  array.samples[1] = b;
  array.samples[2] = c;
  // The third slot is filled but lies beyond the count, so its sample must stay at one reference.
  array.count = 2;
  array.AddRefAll();
  EXPECT_EQ(References(a), 2u);
  EXPECT_EQ(References(b), 2u);
  EXPECT_EQ(References(c), 1u);
  array.ReleaseAll();
  EXPECT_EQ(References(a), 1u);
  EXPECT_EQ(References(b), 1u);
}

TEST_F(InterfaceArrayTest, CountBeyondTheSlotsStopsAtTheLastSlot) {
  Commit(1, 16, 1, 0);
  ComPtr<IMediaSample> a = Take();
  InterfaceArray array;
  // The slots are plain pointers, so filling them adds no reference.
  for (IMediaSample*& slot : array.samples) slot = a;
  // The count exceeds the slots on purpose: 1000 must be cut to kSlots, giving kSlots references
  // plus the one held by a.
  array.count = 1000;
  array.AddRefAll();
  EXPECT_EQ(References(a), 1u + InterfaceArray::kSlots);
  array.ReleaseAll();
  EXPECT_EQ(References(a), 1u);
}

TEST_F(InterfaceArrayTest, BundleSampleCarriesTheArrayMarkedInItsPrefixByte) {
  Commit(2, sizeof(InterfaceArray), 16, 1);
  ComPtr<IMediaSample> picture = Take();
  {
    ComPtr<IMediaSample> bundle = Take();
    BYTE* data = nullptr;
    ASSERT_EQ(bundle->GetPointer(&data), S_OK);
    // A prefix of 1 puts the flag byte on the 16-byte boundary and the data one byte after it, so
    // data itself is not aligned for pointers.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data - 1) % 16, 0u) << "flag byte on the alignment boundary";
    data[-1] = 0;
    EXPECT_FALSE(InterfaceArray::HasReferenceFlag(data));
    InterfaceArray::SetReferenceFlag(data);
    EXPECT_TRUE(InterfaceArray::HasReferenceFlag(data));
    EXPECT_EQ(data[-1], InterfaceArray::kReferenceFlag);

    InterfaceArray array;
    array.samples[0] = picture;
    array.count = 1;
    array.AddRefAll();
    array.Store(data);
    bundle->SetActualDataLength(sizeof(InterfaceArray));
    EXPECT_EQ(References(picture), 2u);

    InterfaceArray received = InterfaceArray::Load(data);  // what every holder of a bundle does
    EXPECT_EQ(received.count, 1);
    EXPECT_EQ(received.samples[0], picture.get());
    // The loaded copy gives back the reference taken by AddRefAll() before the store. The buffer's
    // bytes own nothing.
    received.ReleaseAll();
  }
  EXPECT_EQ(References(picture), 1u);
}

}  // namespace
