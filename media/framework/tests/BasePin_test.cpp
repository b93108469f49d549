/*
 * Exercises the pins of a pass-through filter directly, with the input at index 0 and the output
 * at index 1, and checks the results and values that IPin calls give back. Most tests work on the
 * unconnected filter from the shared fixture; those that need a partner or a negotiated type first
 * call ConnectSourceToTransform. Pointers and strings obtained from a pin are given back inside
 * the test, because a pin's reference counts on its filter and a leftover one would keep the
 * filter alive.
 */
#include "media/framework/BasePin.h"

#include <gtest/gtest.h>

#include <string>

#include "FilterTestKit.h"
#include "media/framework/MediaTypeFunctions.h"
#include "platform/com/TaskMemory.h"

namespace lvtest {
namespace {

using ryxcommon::DS::BasePin;
using ryxcommon::DS::MediaType;

class BasePinTest : public FilterChainTest {
 protected:
  BasePin* Input() { return transform->GetPin(0); }
  BasePin* Output() { return transform->GetPin(1); }
};

TEST_F(BasePinTest, PinsAnswerTheirInterfacesAndCountOnTheFilter) {
  struct Case {
    BasePin* pin;
    IID iid;
    HRESULT expected;
  };
  const Case cases[] = {
      {Input(), IID_IUnknown, S_OK},           {Input(), IID_IPin, S_OK},
      {Input(), IID_IMemInputPin, S_OK},       {Input(), IID_IMediaSeeking, E_NOINTERFACE},
      {Output(), IID_IPin, S_OK},              {Output(), IID_IMediaSeeking, S_OK},
      {Output(), IID_IMemInputPin, E_NOINTERFACE}, {Output(), IID_IBaseFilter, E_NOINTERFACE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(&c - cases));
    // A non-null start value gives the null check below its meaning: a refused query has to clear
    // the pointer itself.
    void* answer = &alive;
    EXPECT_EQ(c.pin->QueryInterface(c.iid, &answer), c.expected);
    if (c.expected == S_OK)
      static_cast<IUnknown*>(answer)->Release();
    else
      EXPECT_EQ(answer, nullptr);
  }
  EXPECT_EQ(Input()->QueryInterface(IID_IPin, nullptr), E_POINTER);

}

TEST(BasePinLifeTest, APinKeepsItsFilterAlive) {
  LONG alive = 0;
  ComPtr<IPin> pin;
  {
    ComPtr<PassThroughTransform> filter = PassThroughTransform::Create(&alive);
    pin = filter->GetPin(1);
  }
  // The filter's own pointer ended with the inner scope, so only the pin's reference keeps the
  // count at 1. Resetting the pin drops the last reference and the count falls to 0.
  EXPECT_EQ(alive, 1);
  pin.Reset();
  EXPECT_EQ(alive, 0);
}

TEST_F(BasePinTest, PinInfoIdAndDirection) {
  PIN_INFO info{};
  ASSERT_EQ(Output()->QueryPinInfo(&info), S_OK);
  EXPECT_EQ(info.pFilter, static_cast<IBaseFilter*>(transform.get()));
  EXPECT_EQ(info.dir, PINDIR_OUTPUT);
  EXPECT_EQ(std::u16string(info.achName), u"Output");
  // QueryPinInfo adds a reference to pFilter, and the caller owns it.
  info.pFilter->Release();

  PIN_DIRECTION direction = PINDIR_OUTPUT;
  EXPECT_EQ(Input()->QueryDirection(&direction), S_OK);
  EXPECT_EQ(direction, PINDIR_INPUT);

  LPWSTR id = nullptr;
  ASSERT_EQ(Input()->QueryId(&id), S_OK);
  EXPECT_EQ(std::u16string(id), u"Input");
  CoTaskMemFree(id);

  EXPECT_EQ(Input()->QueryPinInfo(nullptr), E_POINTER);
  EXPECT_EQ(Input()->QueryDirection(nullptr), E_POINTER);
  EXPECT_EQ(Input()->QueryId(nullptr), E_POINTER);
}

TEST_F(BasePinTest, InternalConnectionsNameTheOtherPin) {
  IPin* pins[1] = {nullptr};
  ULONG count = 0;
  EXPECT_EQ(Input()->QueryInternalConnections(pins, &count), S_FALSE);
  // The count is the array's capacity on entry and the number of pins on return, so it has to be
  // set again before each call. Above, room for 0 pins gave S_FALSE; here a null array with room
  // for 1 is an error that also sets the count to 0.
  count = 1;
  EXPECT_EQ(Input()->QueryInternalConnections(nullptr, &count), E_POINTER);
  EXPECT_EQ(count, 0u);
  count = 1;
  ASSERT_EQ(Input()->QueryInternalConnections(pins, &count), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(pins[0], static_cast<IPin*>(Output()));
  pins[0]->Release();
  count = 1;
  ASSERT_EQ(Output()->QueryInternalConnections(pins, &count), S_OK);
  EXPECT_EQ(pins[0], static_cast<IPin*>(Input()));
  pins[0]->Release();
  EXPECT_EQ(Input()->QueryInternalConnections(pins, nullptr), E_POINTER);
}

TEST_F(BasePinTest, ConnectionStateIsReportedOnlyWhenConnected) {
  // Preset to a real pin, so that the null check proves the refused call cleared it.
  IPin* peer = Input();
  EXPECT_EQ(Input()->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(peer, nullptr);
  AM_MEDIA_TYPE type{};
  EXPECT_EQ(Input()->ConnectionMediaType(&type), VFW_E_NOT_CONNECTED);

  ASSERT_EQ(ConnectSourceToTransform(), S_OK);
  ASSERT_EQ(Input()->ConnectedTo(&peer), S_OK);
  EXPECT_EQ(peer, PinOf(source, u"Output").get());
  peer->Release();
  ASSERT_EQ(Input()->ConnectionMediaType(&type), S_OK);
  EXPECT_TRUE(MediaType(SmallVideo()) == SmallVideo());
  EXPECT_EQ(type.subtype, MEDIASUBTYPE_RGB32);
  EXPECT_EQ(type.cbFormat, sizeof(VIDEOINFOHEADER));
  ryxcommon::DS::FreeMediaType(&type);
  EXPECT_EQ(Input()->ConnectedTo(nullptr), E_POINTER);
  EXPECT_EQ(Input()->ConnectionMediaType(nullptr), E_POINTER);
}

TEST_F(BasePinTest, GetMediaTypePastTheListLeavesTheTypeUntouched) {
  ASSERT_EQ(ConnectSourceToTransform(), S_OK);
  ASSERT_EQ(Output()->GetMediaTypeCount(), 1);
  // Differs from SmallVideo in subtype, so a stray write by a refused call and the fill by the
  // good call both show up. With one type on offer, index 0 is the only valid one; 1 and -1 both
  // answer S_FALSE.
  MediaType type(MEDIASUBTYPE_YUY2, 8, 8, 1);
  const MediaType before = type;
  EXPECT_EQ(Output()->GetMediaType(1, &type), S_FALSE);
  EXPECT_EQ(Output()->GetMediaType(-1, &type), S_FALSE);
  EXPECT_TRUE(type == before);
  EXPECT_EQ(Output()->GetMediaType(0, &type), S_OK);
  EXPECT_TRUE(type == SmallVideo());
  EXPECT_EQ(Output()->GetMediaType(0, nullptr), E_POINTER);
}

}  // namespace
}  // namespace lvtest
