// The V4L2 source as far as a machine without a camera allows: nodes that are no capture
// devices are not listed and cannot be bound, with a clear error.
#include "media/capture/V4l2Source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/com/Apartment.h"

namespace {

TEST(V4l2SourceTest, NodesThatAreNoCaptureDevicesAreNotListed) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("v4l2-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "video0") << "not a device";
  std::ofstream(folder / "audio0") << "not a video node";
  EXPECT_TRUE(ListV4l2Devices(folder.string()).empty());
  EXPECT_TRUE(ListV4l2Devices((folder / "missing").string()).empty());

  void* filter = reinterpret_cast<void*>(1);
  EXPECT_EQ(V4l2Source::CreateInstance(nullptr, IID_IBaseFilter, &filter, (folder / "video0").string()),
            VFW_E_NO_CAPTURE_HARDWARE);
  EXPECT_EQ(filter, nullptr);
  EXPECT_EQ(V4l2Source::CreateInstance(nullptr, IID_IBaseFilter, &filter, (folder / "video9").string()),
            VFW_E_NO_CAPTURE_HARDWARE);
  std::filesystem::remove_all(folder);
}

// Whatever this machine has: every listed device binds to a filter with a capture pin.
TEST(V4l2SourceTest, ListedDevicesBind) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (const CaptureDeviceEntry& device : ListV4l2Devices()) {
    ComPtr<IBaseFilter> filter;
    const HRESULT hr = device.create(IID_IBaseFilter, filter.ppv());
    // A camera another program holds may refuse; it must do so cleanly.
    if (FAILED(hr)) {
      EXPECT_EQ(filter.get(), nullptr);
      continue;
    }
    ComPtr<IPin> pin;
    EXPECT_EQ(filter->FindPin(u"Capture", &pin.p()), S_OK);
  }
  CoUninitialize();
}

}  // namespace
