// Which capture filters name a property page: the V4L2 and ALSA sources name ours, the built-in
// test devices none; and no filter offers the driver dialogs of IAMVfwCaptureDialogs.
#include <gtest/gtest.h>

#include <functional>

#include "media/capture/AlsaSource.h"
#include "media/capture/TestPatternSource.h"
#include "media/capture/TestToneSource.h"
#include "media/capture/V4l2Source.h"
#include "platform/com/Apartment.h"
#include "platform/com/ComPtr.h"
#include "platform/com/TaskMemory.h"

namespace {

// One filter to try; page is read just when namesPage is true, so the test devices leave it empty.
struct FilterCase {
  const char* name;
  std::function<HRESULT(void**)> create;
  bool namesPage;
  CLSID page;
};

TEST(CapturePagesTest, TheSourcesNameTheirPagesAndNoneOffersDriverDialogs) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::vector<FilterCase> cases = {
      {"Test Pattern",
       [](void** ppv) {
         return TestPatternSource::CreateInstance(nullptr, IID_IBaseFilter, ppv, VideoDeviceProfile::Webcam());
       },
       false, {}},
      {"Test Tone",
       [](void** ppv) { return TestToneSource::CreateInstance(nullptr, IID_IBaseFilter, ppv, AudioDeviceProfile::SoundCard()); },
       false, {}},
      {"ALSA null", [](void** ppv) { return AlsaSource::CreateInstance(nullptr, IID_IBaseFilter, ppv, "null", "null"); },
       true, CLSID_AlsaMixerPage}};
  // Adds whatever devices this machine has, perhaps none. The lambda copies the entry, because the
  // list is a temporary that is gone once this loop ends, before create is called.
  for (const CaptureDeviceEntry& device : ListV4l2Devices())
    cases.push_back({"V4L2 device", [device](void** ppv) { return device.create(IID_IBaseFilter, ppv); }, true,
                     CLSID_V4l2ControlsPage});
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so one case's filter is released before the next case opens its
    // device.
    ComPtr<IBaseFilter> filter;
    if (FAILED(c.create(filter.ppv()))) continue;  // no such device here, or another program holds it
    ComPtr<IAMVfwCaptureDialogs> dialogs;
    EXPECT_EQ(filter->QueryInterface(IID_IAMVfwCaptureDialogs, dialogs.ppv()), E_NOINTERFACE);
    // A refused query must also leave the pointer null, so a caller that skips the result cannot
    // use a stale one.
    EXPECT_EQ(dialogs.get(), nullptr);
    ComPtr<ISpecifyPropertyPages> specify;
    const HRESULT hr = filter->QueryInterface(IID_ISpecifyPropertyPages, specify.ppv());
    // Without a page the whole interface must be absent, not merely return an empty list.
    if (!c.namesPage) {
      EXPECT_EQ(hr, E_NOINTERFACE);
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    CAUUID pages{0, nullptr};
    ASSERT_EQ(specify->GetPages(&pages), S_OK);
    // Asserted before element 0 is read.
    ASSERT_EQ(pages.cElems, 1u);
    EXPECT_EQ(pages.pElems[0], c.page);
    // GetPages allocates the array with the COM task allocator and its caller frees it.
    CoTaskMemFree(pages.pElems);
  }
  CoUninitialize();
}

}  // namespace
