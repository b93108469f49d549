#pragma once
// A V4L2 video capture device (a camera or a capture card) as a capture source filter. The
// capabilities are the device's pixel formats that have a DirectShow subtype (I420, YV12, YUY2,
// UYVY, RGB24, RGB32), each at its frame sizes with the range of its frame intervals. SetFormat
// goes through VIDIOC_S_FMT and VIDIOC_S_PARM; a size, format or rate the driver changes counts
// as refused. The device's video inputs are routed through IAMCrossbar when it has more than
// one. Frames come from memory-mapped driver buffers, stamped on the graph clock from the
// driver's buffer times; RGB frames are turned bottom-up, as DirectShow RGB with a positive
// height runs. A device that fails while running raises EC_DEVICE_LOST. The device's controls
// are its property page (CLSID_V4l2ControlsPage), reached through IV4l2DeviceControls.
#include <string>
#include <vector>

#include "media/capture/CaptureSource.h"
#include "media/capture/V4l2Controls.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/capture/CaptureDeviceList.h"

// The video capture nodes (video0, video1, ...) in the folder that answer VIDIOC_QUERYCAP as
// streaming capture devices, named after their card.
std::vector<CaptureDeviceEntry> ListV4l2Devices(const std::string& folder = "/dev");

class V4l2Source final : public CaptureSource,
                         public IAMCrossbar,
                         public ISpecifyPropertyPages,
                         public IV4l2DeviceControls {
 public:
  // VFW_E_NO_CAPTURE_HARDWARE when the node cannot be opened or is no capture device.
  static HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv, const std::string& path);

  V4l2Source(IUnknown* outer, LONG* objectCounter, int fd);
  ~V4l2Source() override;
  LV_DELEGATING_UNKNOWN

  // IAMCrossbar: one output (the video decoder) and the device's inputs.
  HRESULT get_PinCounts(LONG* outputCount, LONG* inputCount) override;
  HRESULT CanRoute(LONG outputIndex, LONG inputIndex) override;
  HRESULT Route(LONG outputIndex, LONG inputIndex) override;
  HRESULT get_IsRoutedTo(LONG outputIndex, LONG* inputIndex) override;
  HRESULT get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* relatedIndex, LONG* physicalType) override;

  HRESULT GetPages(CAUUID* pages) override;
  V4l2ControlCalls& ControlCalls() override { return m_controls; }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  std::vector<CaptureFormat> Formats() override { return m_formats; }
  HRESULT ApplyFormat(const AM_MEDIA_TYPE& type, ryxcommon::DS::MediaType* actual) override;
  HRESULT OpenStream() override;
  void CloseStream() override;
  HRESULT Capture(IMediaSample* sample) override;

 private:
  struct Buffer {
    void* data;
    std::size_t length;
  };

  void ProbeFormats();
  // The device's current format as a media type; false when it has no subtype here.
  bool ReadCurrentFormat(ryxcommon::DS::MediaType* type);
  void CopyFrame(const BYTE* frame, std::size_t length, BYTE* out);

  const int m_fd;
  V4l2DescriptorControls m_controls{m_fd};
  std::vector<CaptureFormat> m_formats;
  std::vector<LONG> m_inputTypes;  // physical connector type per input
  std::vector<Buffer> m_buffers;
  ULONG m_bytesPerLine = 0;
  REFERENCE_TIME m_clockOffset = 0;  // graph clock minus the driver's clock
};
