/*
 * The system device enumerator is tested through its COM interfaces, from CoCreateInstance down to
 * the filters that the monikers bind to. The fixture opens an apartment, registers the capture
 * devices and creates the enumerator; the tests then compare names, add and remove a device, and
 * step through monikers. Checks look at the last entry of a category, so they need the built-in
 * device to come last but not to be alone.
 */
#include "platform/dshow/capture/SystemDeviceEnum.h"

#include <gtest/gtest.h>

#include "media/capture/CaptureDevices.h"
#include "media/capture/TestToneSource.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/TaskMemory.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/capture/CaptureDeviceList.h"

namespace {

class SystemDeviceEnumTest : public ::testing::Test {
 protected:
  SystemDeviceEnumTest() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(RegisterCaptureDevices(), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_ICreateDevEnum,
                               devices.ppv()),
              S_OK);
  }
  ~SystemDeviceEnumTest() override {
    // Members are destroyed only after this body, so the enumerator has to be let go by hand while
    // COM is still initialised.
    devices.Reset();
    CoUninitialize();
  }

  // The friendly names of the category, read through each moniker's property bag.
  std::vector<std::u16string> Names(REFCLSID category) {
    std::vector<std::u16string> names;
    ComPtr<IEnumMoniker> monikers;
    // Compared with S_OK because an empty category gives S_FALSE, a success code with no
    // enumerator to read from.
    if (devices->CreateClassEnumerator(category, &monikers.p(), 0) != S_OK) return names;
    IMoniker* moniker = nullptr;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
      ComPtr<IMoniker> held;
      // Next hands over a reference; Attach takes it without adding another, so the moniker is
      // released at the end of each round.
      held.Attach(moniker);
      ComPtr<IPropertyBag> bag;
      EXPECT_EQ(held->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ppv()), S_OK);
      VARIANT value;
      VariantInit(&value);
      EXPECT_EQ(bag->Read(u"FriendlyName", &value, nullptr), S_OK);
      EXPECT_EQ(value.vt, VT_BSTR);
      names.emplace_back(value.bstrVal, SysStringLen(value.bstrVal));
      VariantClear(&value);
      // FriendlyName is the only property, so a usual DirectShow name such as DevicePath has to be
      // refused.
      EXPECT_EQ(bag->Read(u"DevicePath", &value, nullptr), E_INVALIDARG);
    }
    return names;
  }

  ComPtr<ICreateDevEnum> devices;
};

TEST_F(SystemDeviceEnumTest, BuiltInDevicesEndTheirCategories) {
  EXPECT_EQ(Names(CLSID_VideoInputDeviceCategory).back(), u"Test Pattern");
  EXPECT_EQ(Names(CLSID_AudioInputDeviceCategory).back(), u"Test Tone");
  ComPtr<IEnumMoniker> none;
  // IID_IUnknown serves as a GUID that is no device category.
  EXPECT_EQ(devices->CreateClassEnumerator(IID_IUnknown, &none.p(), 0), S_FALSE);
  EXPECT_EQ(none.get(), nullptr);
}

TEST_F(SystemDeviceEnumTest, AddedDevicesAreListedUntilRemoved) {
  const DWORD cookie = AddCaptureDevice(CLSID_AudioInputDeviceCategory, u"Studio Mic", [](REFIID riid, void** ppv) {
    return TestToneSource::CreateInstance(nullptr, riid, ppv, AudioDeviceProfile::SoundCard());
  });
  // An added device goes after the built-in one, and the video category is left as it was.
  EXPECT_EQ(Names(CLSID_AudioInputDeviceCategory).back(), u"Studio Mic");
  EXPECT_EQ(Names(CLSID_VideoInputDeviceCategory).back(), u"Test Pattern");
  RemoveCaptureDevice(cookie);
  EXPECT_EQ(Names(CLSID_AudioInputDeviceCategory).back(), u"Test Tone");
}

TEST_F(SystemDeviceEnumTest, MonikerBindsANewFilterEachTime) {
  ComPtr<IEnumMoniker> monikers;
  ASSERT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers.p(), 0), S_OK);
  std::vector<ComPtr<IMoniker>> all;
  IMoniker* moniker = nullptr;
  // Runs the enumerator to its end, which the first Next check further down relies on.
  while (monikers->Next(1, &moniker, nullptr) == S_OK) {
    all.emplace_back();
    all.back().Attach(moniker);
  }
  ComPtr<IMoniker>& pattern = all.back();
  LPOLESTR name = nullptr;
  ASSERT_EQ(pattern->GetDisplayName(nullptr, nullptr, &name), S_OK);
  EXPECT_EQ(std::u16string_view(name), u"Test Pattern");
  CoTaskMemFree(name);

  ComPtr<IBaseFilter> first, second;
  ASSERT_EQ(pattern->BindToObject(nullptr, nullptr, IID_IBaseFilter, first.ppv()), S_OK);
  ASSERT_EQ(pattern->BindToObject(nullptr, nullptr, IID_IBaseFilter, second.ppv()), S_OK);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(pattern->IsEqual(pattern), S_OK);

  // Next beyond the end, Skip, Reset and Clone.
  IMoniker* batch[2] = {};
  // Starts at 9 so that the 0 expected below can only come from Next writing it.
  ULONG fetched = 9;
  EXPECT_EQ(monikers->Next(2, batch, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(monikers->Reset(), S_OK);
  // Leaves one entry unread: with 3 devices this skips 2, and the clone's Next then has to give
  // the last one.
  EXPECT_EQ(monikers->Skip(ULONG(all.size()) - 1), S_OK);
  ComPtr<IEnumMoniker> copy;
  ASSERT_EQ(monikers->Clone(&copy.p()), S_OK);
  ASSERT_EQ(copy->Next(1, &moniker, nullptr), S_OK);
  ComPtr<IMoniker> last;
  last.Attach(moniker);
  EXPECT_EQ(last->IsEqual(pattern), S_OK);
  // The clone's Next did not move the original, which still has one entry left, so skipping two
  // falls short.
  EXPECT_EQ(monikers->Skip(2), S_FALSE);
}

}  // namespace
