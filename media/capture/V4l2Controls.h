#pragma once
// The control calls of a V4L2 device (VIDIOC_QUERYCTRL, VIDIOC_G_CTRL, VIDIOC_S_CTRL) behind one
// narrow seam, so that the device's property page can be tried against a stand-in device.
#include <linux/videodev2.h>

#include <string>
#include <vector>

#include "platform/com/Unknown.h"

// ioctl on a device node, repeated when a signal interrupts it.
int V4l2Ioctl(int fd, unsigned long request, void* argument);

// Each call answers as ioctl does: 0, or -1 with errno set.
class V4l2ControlCalls {
 public:
  virtual int QueryControl(v4l2_queryctrl* control) = 0;
  virtual int GetControl(v4l2_control* control) = 0;
  virtual int SetControl(v4l2_control* control) = 0;

 protected:
  ~V4l2ControlCalls() = default;
};

// The calls on an open device node.
class V4l2DescriptorControls final : public V4l2ControlCalls {
 public:
  explicit V4l2DescriptorControls(int fd) : m_fd(fd) {}
  int QueryControl(v4l2_queryctrl* control) override;
  int GetControl(v4l2_control* control) override;
  int SetControl(v4l2_control* control) override;

 private:
  const int m_fd;
};

// One control a page can show: an integer, a boolean or a menu (shown by its index), with its
// range and present value.
struct V4l2Control {
  __u32 id;
  std::string name;
  __u32 type;
  __s32 minimum, maximum, step, defaultValue;
  __s32 value;
};

// The device's user-settable controls in the driver's order (V4L2_CTRL_FLAG_NEXT_CTRL); disabled,
// read-only and other kinds of controls are left out, as are those whose value cannot be read.
std::vector<V4l2Control> ListV4l2Controls(V4l2ControlCalls& calls);

// What a V4L2 capture filter offers its property page: the device's control calls.
struct IV4l2DeviceControls : public IUnknown {
  virtual V4l2ControlCalls& ControlCalls() = 0;

 protected:
  ~IV4l2DeviceControls() = default;
};
LV_DECLARE_UUID(IV4l2DeviceControls, "{5E2B3C71-9D4A-4F6E-8B1C-2A7D9E0F4C21}");
inline constexpr IID IID_IV4l2DeviceControls = uuidof<IV4l2DeviceControls>();

// The page class that V4L2 capture filters name; the window program registers it.
inline constexpr CLSID CLSID_V4l2ControlsPage = GuidFromText("{5E2B3C71-9D4A-4F6E-8B1C-2A7D9E0F4C22}");
