/*
 * Walks the pin and media type enumerators of small test filters and checks their results at the
 * end of the list, after a clone and after a change of version. The alive counter passed to each
 * filter shows whether references are balanced: it has to return to 0 once filters and enumerators
 * are released.
 */
#include "media/framework/Enumerators.h"

#include <gtest/gtest.h>

#include "FilterTestKit.h"
#include "media/framework/MediaTypeFunctions.h"

namespace lvtest {
namespace {

class EnumPinsTest : public ::testing::Test {
 protected:
  ComPtr<IEnumPins> Fresh() {
    ComPtr<IEnumPins> pins;
    EXPECT_EQ(filter->EnumPins(&pins.p()), S_OK);
    return pins;
  }

  LONG alive = 0;
  // Declared after alive, so that the filter is destroyed first and the counter it points to is
  // still there.
  ComPtr<PassThroughTransform> filter = PassThroughTransform::Create(&alive);
};

TEST_F(EnumPinsTest, HandsOutThePinsInOrderWithAReference) {
  ComPtr<IEnumPins> pins = Fresh();
  IPin* got[3] = {};
  ULONG fetched = 99;
  // Asking for three of two pins hands out both and returns S_FALSE; each pin carries a reference
  // that the caller releases.
  EXPECT_EQ(pins->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(got[0], static_cast<IPin*>(filter->GetPin(0)));
  EXPECT_EQ(got[1], static_cast<IPin*>(filter->GetPin(1)));
  got[0]->Release();
  got[1]->Release();
  EXPECT_EQ(pins->Next(1, got, nullptr), S_FALSE);
  EXPECT_EQ(pins->Reset(), S_OK);
  EXPECT_EQ(pins->Next(1, got, nullptr), S_OK);
  got[0]->Release();

  // The enumerator keeps the filter alive.
  filter.Reset();
  EXPECT_EQ(alive, 1);
  pins.Reset();
  EXPECT_EQ(alive, 0);
}

TEST_F(EnumPinsTest, ArgumentChecks) {
  ComPtr<IEnumPins> pins = Fresh();
  IPin* got[2] = {};
  ULONG fetched = 99;
  EXPECT_EQ(pins->Next(1, nullptr, &fetched), E_POINTER);
  EXPECT_EQ(pins->Next(0, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 0u);
  // Without a fetched count the caller could not tell how many of several pins it got, so a null
  // pointer is accepted for a single pin only.
  EXPECT_EQ(pins->Next(2, got, nullptr), E_INVALIDARG);
  EXPECT_EQ(pins->Clone(nullptr), E_POINTER);
  EXPECT_EQ(filter->EnumPins(nullptr), E_POINTER);
  void* other = &fetched;
  EXPECT_EQ(pins->QueryInterface(IID_IEnumMediaTypes, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  ComPtr<IEnumPins> same;
  EXPECT_EQ(pins->QueryInterface(IID_IEnumPins, same.ppv()), S_OK);
  EXPECT_EQ(same.get(), pins.get());
}

TEST_F(EnumPinsTest, SkipPastTheEnd) {
  struct Case {
    ULONG first, second;
    HRESULT firstResult, secondResult;
  };
  // There are two pins, so skipping 2 lands exactly on the end and still succeeds, while 3 goes
  // past it. The last case guards against overflow: a 32-bit position of 0xFFFFFFFF plus 1 would
  // wrap to 0 and look valid.
  for (const Case& c : {Case{2, 0, S_OK, S_OK}, Case{3, 1, S_FALSE, S_FALSE}, Case{1, 1, S_OK, S_OK},
                        Case{1, 2, S_OK, S_FALSE}, Case{0xFFFFFFFF, 1, S_FALSE, S_FALSE}}) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    ComPtr<IEnumPins> pins = Fresh();
    EXPECT_EQ(pins->Skip(c.first), c.firstResult);
    EXPECT_EQ(pins->Skip(c.second), c.secondResult);
  }
}

TEST_F(EnumPinsTest, CloneKeepsThePosition) {
  ComPtr<IEnumPins> pins = Fresh();
  ASSERT_EQ(pins->Skip(1), S_OK);
  ComPtr<IEnumPins> copy;
  ASSERT_EQ(pins->Clone(&copy.p()), S_OK);
  ComPtr<IPin> pin;
  ASSERT_EQ(copy->Next(1, &pin.p(), nullptr), S_OK);
  EXPECT_EQ(pin.get(), static_cast<IPin*>(filter->GetPin(1)));
}

TEST_F(EnumPinsTest, AVersionChangeIsReportedUntilReset) {
  ComPtr<IEnumPins> pins = Fresh();
  filter->BumpVersion();
  IPin* pin = nullptr;
  EXPECT_EQ(pins->Next(1, &pin, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(pins->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
  // Starts non-null to show that a failed Clone clears the pointer.
  IEnumPins* copy = pins.get();
  EXPECT_EQ(pins->Clone(&copy), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(copy, nullptr);
  // The version is checked before the count, so even a request for zero pins fails here, though it
  // succeeds on an enumerator in step.
  EXPECT_EQ(pins->Next(0, &pin, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(pins->Reset(), S_OK);
  EXPECT_EQ(pins->Next(1, &pin, nullptr), S_OK);
  pin->Release();
}

TEST(EnumMediaTypesTest, HandsOutNewRecordsOfTheOfferedTypes) {
  // The inner block releases the filters and enumerators before the counter is checked.
  LONG alive = 0;
  {
    ComPtr<TestSource> source = TestSource::Create(&alive, {SmallVideo()});
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(source->GetPin(0)->EnumMediaTypes(&types.p()), S_OK);
    AM_MEDIA_TYPE* got[2] = {};
    ULONG fetched = 0;
    EXPECT_EQ(types->Next(2, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    EXPECT_EQ(got[0]->subtype, MEDIASUBTYPE_RGB32);
    ASSERT_EQ(got[0]->cbFormat, sizeof(VIDEOINFOHEADER));
    EXPECT_NE(got[0]->pbFormat, source->GetPin(0)->ConnectionType().pbFormat);
    ryxcommon::DS::DeleteMediaType(&got[0]);

    // For media types the version of the pin counts.
    source->GetPin(0)->BumpVersion();
    EXPECT_EQ(types->Next(1, got, nullptr), VFW_E_ENUM_OUT_OF_SYNC);
    EXPECT_EQ(types->Reset(), S_OK);
    EXPECT_EQ(types->Skip(1), S_OK);
    EXPECT_EQ(types->Next(1, got, nullptr), S_FALSE);
    EXPECT_EQ(source->GetPin(0)->EnumMediaTypes(nullptr), E_POINTER);
  }
  EXPECT_EQ(alive, 0);
}

TEST(EnumMediaTypesTest, AShrunkListEndsTheWalkQuietly) {
  LONG alive = 0;
  {
    ComPtr<PassThroughTransform> transform = PassThroughTransform::Create(&alive);
    ComPtr<TestSource> source = TestSource::Create(&alive, {SmallVideo()});
    ASSERT_EQ(source->GetPin(0)->Connect(transform->GetPin(0), nullptr), S_OK);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(transform->GetPin(1)->EnumMediaTypes(&types.p()), S_OK);
    // The output pin has no types left to offer once the input is disconnected. The enumerator was
    // made before that, yet it reports a plain end of the list, not VFW_E_ENUM_OUT_OF_SYNC.
    ASSERT_EQ(transform->GetPin(0)->Disconnect(), S_OK);
    AM_MEDIA_TYPE* got = nullptr;
    ULONG fetched = 9;
    EXPECT_EQ(types->Next(1, &got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    // Disconnect undoes one side only, so the source's pin has to let go of its peer too, or the
    // filters would stay alive.
    source->GetPin(0)->Disconnect();
  }
  EXPECT_EQ(alive, 0);
}

}  // namespace
}  // namespace lvtest
