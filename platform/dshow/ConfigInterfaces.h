#pragma once
// The DirectShow configuration interfaces of capture pins and filters, in the platform's order.
#include "platform/com/Unknown.h"
#include "platform/dshow/Types.h"

struct IAMStreamConfig : public IUnknown {
  // GetFormat and GetStreamCaps hand out CoTaskMemAlloc records (free with DeleteMediaType);
  // the caps block is a VIDEO_STREAM_CONFIG_CAPS or AUDIO_STREAM_CONFIG_CAPS of `size` bytes.
  virtual HRESULT SetFormat(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT GetFormat(AM_MEDIA_TYPE** type) = 0;
  virtual HRESULT GetNumberOfCapabilities(int* count, int* size) = 0;
  virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) = 0;

 protected:
  ~IAMStreamConfig() = default;
};

struct IAMBufferNegotiation : public IUnknown {
  virtual HRESULT SuggestAllocatorProperties(const ALLOCATOR_PROPERTIES* properties) = 0;
  virtual HRESULT GetAllocatorProperties(ALLOCATOR_PROPERTIES* properties) = 0;

 protected:
  ~IAMBufferNegotiation() = default;
};

struct IAMCrossbar : public IUnknown {
  virtual HRESULT get_PinCounts(LONG* outputCount, LONG* inputCount) = 0;
  virtual HRESULT CanRoute(LONG outputIndex, LONG inputIndex) = 0;
  virtual HRESULT Route(LONG outputIndex, LONG inputIndex) = 0;
  virtual HRESULT get_IsRoutedTo(LONG outputIndex, LONG* inputIndex) = 0;
  virtual HRESULT get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* relatedIndex, LONG* physicalType) = 0;

 protected:
  ~IAMCrossbar() = default;
};

struct ISpecifyPropertyPages : public IUnknown {
  virtual HRESULT GetPages(CAUUID* pages) = 0;

 protected:
  ~ISpecifyPropertyPages() = default;
};

LV_DECLARE_UUID(IAMStreamConfig, "{C6E13340-30AC-11D0-A18C-00A0C9118956}");
LV_DECLARE_UUID(IAMBufferNegotiation, "{56ED71A0-AF5F-11D0-B3F0-00AA003761C5}");
LV_DECLARE_UUID(IAMCrossbar, "{C6E13380-30AC-11D0-A18C-00A0C9118956}");
LV_DECLARE_UUID(ISpecifyPropertyPages, "{B196B28B-BAB4-101A-B69C-00AA00341D07}");

inline constexpr IID IID_IAMStreamConfig = uuidof<IAMStreamConfig>();
inline constexpr IID IID_IAMBufferNegotiation = uuidof<IAMBufferNegotiation>();
inline constexpr IID IID_IAMCrossbar = uuidof<IAMCrossbar>();
inline constexpr IID IID_ISpecifyPropertyPages = uuidof<ISpecifyPropertyPages>();
