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

// What a property page tells its site. The pointer fields are 8 bytes wide here, so `cb` holds
// sizeof(PROPPAGEINFO) of this layout (48 bytes), not the 28 of a 32-bit build. The texts are
// CoTaskMemAlloc blocks the caller frees.
struct PROPPAGEINFO {
  ULONG cb;
  LPOLESTR pszTitle;
  SIZE size;  // in pixels
  LPOLESTR pszDocString;
  LPOLESTR pszHelpFile;
  DWORD dwHelpContext;
};

struct tagMSG;
using LPMSG = tagMSG*;

// A page's status bits for IPropertyPageSite::OnStatusChange.
constexpr DWORD PROPPAGESTATUS_DIRTY = 0x1;
constexpr DWORD PROPPAGESTATUS_VALIDATE = 0x2;

// The host of a property page.
struct IPropertyPageSite : public IUnknown {
  virtual HRESULT OnStatusChange(DWORD flags) = 0;
  virtual HRESULT GetLocaleID(LCID* locale) = 0;
  virtual HRESULT GetPageContainer(IUnknown** container) = 0;
  virtual HRESULT TranslateAccelerator(LPMSG msg) = 0;

 protected:
  ~IPropertyPageSite() = default;
};

// A settings page of an object. Activate creates the page's window as a child of `parent` (a
// window of the window layer) in `rect`; Deactivate destroys it.
struct IPropertyPage : public IUnknown {
  virtual HRESULT SetPageSite(IPropertyPageSite* site) = 0;
  virtual HRESULT Activate(HWND parent, const RECT* rect, BOOL modal) = 0;
  virtual HRESULT Deactivate() = 0;
  virtual HRESULT GetPageInfo(PROPPAGEINFO* info) = 0;
  virtual HRESULT SetObjects(ULONG count, IUnknown** objects) = 0;
  virtual HRESULT Show(UINT command) = 0;
  virtual HRESULT Move(const RECT* rect) = 0;
  virtual HRESULT IsPageDirty() = 0;
  virtual HRESULT Apply() = 0;
  virtual HRESULT Help(LPCOLESTR helpDir) = 0;
  virtual HRESULT TranslateAccelerator(LPMSG msg) = 0;

 protected:
  ~IPropertyPage() = default;
};

// A compressor's settings. GetInfo's byte counts are of UTF-16 text with its terminator.
struct IAMVideoCompression : public IUnknown {
  virtual HRESULT put_KeyFrameRate(LONG keyFrameRate) = 0;
  virtual HRESULT get_KeyFrameRate(LONG* keyFrameRate) = 0;
  virtual HRESULT put_PFramesPerKeyFrame(LONG frames) = 0;
  virtual HRESULT get_PFramesPerKeyFrame(LONG* frames) = 0;
  virtual HRESULT put_Quality(double quality) = 0;
  virtual HRESULT get_Quality(double* quality) = 0;
  virtual HRESULT put_WindowSize(ULONGLONG windowSize) = 0;
  virtual HRESULT get_WindowSize(ULONGLONG* windowSize) = 0;
  virtual HRESULT GetInfo(LPWSTR version, int* versionBytes, LPWSTR description, int* descriptionBytes,
                          LONG* defaultKeyFrameRate, LONG* defaultPFramesPerKey, double* defaultQuality,
                          LONG* capabilities) = 0;
  virtual HRESULT OverrideKeyFrame(LONG frameNumber) = 0;
  virtual HRESULT OverrideFrameSize(LONG frameNumber, LONG size) = 0;

 protected:
  ~IAMVideoCompression() = default;
};

// CompressionCaps bits.
constexpr LONG CompressionCaps_CanQuality = 0x01;
constexpr LONG CompressionCaps_CanCrunch = 0x02;
constexpr LONG CompressionCaps_CanKeyFrame = 0x04;

// A pin that takes a new media type while the graph runs.
struct IPinConnection : public IUnknown {
  virtual HRESULT DynamicQueryAccept(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT NotifyEndOfStream(HANDLE event) = 0;
  virtual HRESULT IsEndPin() = 0;
  virtual HRESULT DynamicDisconnect() = 0;

 protected:
  ~IPinConnection() = default;
};

LV_DECLARE_UUID(IAMVideoCompression, "{C6E13343-30AC-11D0-A18C-00A0C9118956}");
LV_DECLARE_UUID(IPinConnection, "{4A9A62D3-27D4-403D-91E9-89F540E55534}");
LV_DECLARE_UUID(IAMStreamConfig, "{C6E13340-30AC-11D0-A18C-00A0C9118956}");
LV_DECLARE_UUID(IAMBufferNegotiation, "{56ED71A0-AF5F-11D0-B3F0-00AA003761C5}");
LV_DECLARE_UUID(IAMCrossbar, "{C6E13380-30AC-11D0-A18C-00A0C9118956}");
LV_DECLARE_UUID(ISpecifyPropertyPages, "{B196B28B-BAB4-101A-B69C-00AA00341D07}");
LV_DECLARE_UUID(IPropertyPageSite, "{B196B28C-BAB4-101A-B69C-00AA00341D07}");
LV_DECLARE_UUID(IPropertyPage, "{B196B28D-BAB4-101A-B69C-00AA00341D07}");

inline constexpr IID IID_IAMStreamConfig = uuidof<IAMStreamConfig>();
inline constexpr IID IID_IAMBufferNegotiation = uuidof<IAMBufferNegotiation>();
inline constexpr IID IID_IAMCrossbar = uuidof<IAMCrossbar>();
inline constexpr IID IID_ISpecifyPropertyPages = uuidof<ISpecifyPropertyPages>();
inline constexpr IID IID_IPropertyPageSite = uuidof<IPropertyPageSite>();
inline constexpr IID IID_IPropertyPage = uuidof<IPropertyPage>();
inline constexpr IID IID_IAMVideoCompression = uuidof<IAMVideoCompression>();
inline constexpr IID IID_IPinConnection = uuidof<IPinConnection>();
