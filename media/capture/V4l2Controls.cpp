/*
 * Wraps a device's control ioctls and builds the list of adjustable controls through the same
 * interface, walking the driver's controls by id and reading the value of those it keeps.
 */
#include "media/capture/V4l2Controls.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstring>

int V4l2Ioctl(int fd, unsigned long request, void* argument) {
  int result;
  do {
    result = ioctl(fd, request, argument);
  } while (result < 0 && errno == EINTR);
  return result;
}

int V4l2DescriptorControls::QueryControl(v4l2_queryctrl* control) { return V4l2Ioctl(m_fd, VIDIOC_QUERYCTRL, control); }

int V4l2DescriptorControls::GetControl(v4l2_control* control) { return V4l2Ioctl(m_fd, VIDIOC_G_CTRL, control); }

int V4l2DescriptorControls::SetControl(v4l2_control* control) { return V4l2Ioctl(m_fd, VIDIOC_S_CTRL, control); }

std::vector<V4l2Control> ListV4l2Controls(V4l2ControlCalls& calls) {
  std::vector<V4l2Control> controls;
  v4l2_queryctrl query{};
  // With no id beside it, the flag asks for the first control.
  query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
  while (calls.QueryControl(&query) == 0) {
    const bool shown = query.type == V4L2_CTRL_TYPE_INTEGER || query.type == V4L2_CTRL_TYPE_BOOLEAN ||
                       query.type == V4L2_CTRL_TYPE_MENU;
    const bool settable = !(query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY));
    v4l2_control current{query.id, 0};
    if (shown && settable && calls.GetControl(&current) == 0) {
      // The bound keeps the read inside the array even if no terminator is present.
      const char* name = reinterpret_cast<const char*>(query.name);
      controls.push_back({query.id, std::string(name, strnlen(name, sizeof query.name)), query.type, query.minimum,
                          query.maximum, query.step, query.default_value, current.value});
    }
    // The driver has overwritten id with the control it found; adding the flag asks for the next
    // one. Without it the same control would come back and the loop would not end.
    query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
  }
  return controls;
}
