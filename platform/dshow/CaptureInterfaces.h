#pragma once
// The device categories, the system device enumerator's class id and the capture-side
// interfaces the device functions and the engine ask for, in the platform's method order.
#include "platform/com/Unknown.h"
#include "platform/dshow/FilterInterfaces.h"

inline constexpr CLSID CLSID_SystemDeviceEnum = GuidFromText("{62BE5D10-60EB-11D0-BD3B-00A0C911CE86}");
inline constexpr CLSID CLSID_VideoInputDeviceCategory = GuidFromText("{860BB310-5D01-11D0-BD3B-00A0C911CE86}");
inline constexpr CLSID CLSID_AudioInputDeviceCategory = GuidFromText("{33D9A762-90C8-11D0-BD43-00A0C911CE86}");

// Physical connector types of crossbar pins.
constexpr LONG PhysConn_Video_Composite = 2;
constexpr LONG PhysConn_Video_SVideo = 3;
constexpr LONG PhysConn_Video_VideoDecoder = 12;
constexpr LONG PhysConn_Video_Tuner = 1;
constexpr LONG PhysConn_Audio_Line = 4098;
constexpr LONG PhysConn_Audio_AudioDecoder = 4105;

// The recording line of a sound card, on the capture filter's input pins.
struct IAMAudioInputMixer : public IUnknown {
  virtual HRESULT put_Enable(BOOL enable) = 0;
  virtual HRESULT get_Enable(BOOL* enable) = 0;
  virtual HRESULT put_Mono(BOOL mono) = 0;
  virtual HRESULT get_Mono(BOOL* mono) = 0;
  virtual HRESULT put_MixLevel(double level) = 0;
  virtual HRESULT get_MixLevel(double* level) = 0;
  virtual HRESULT put_Pan(double pan) = 0;
  virtual HRESULT get_Pan(double* pan) = 0;
  virtual HRESULT put_Loudness(BOOL loudness) = 0;
  virtual HRESULT get_Loudness(BOOL* loudness) = 0;
  virtual HRESULT put_TrebleLevel(double level) = 0;
  virtual HRESULT get_TrebleLevel(double* level) = 0;
  virtual HRESULT get_TrebleRange(double* range) = 0;
  virtual HRESULT put_BassLevel(double level) = 0;
  virtual HRESULT get_BassLevel(double* level) = 0;
  virtual HRESULT get_BassRange(double* range) = 0;

 protected:
  ~IAMAudioInputMixer() = default;
};

// The transport of a tape device (DV camcorders); nothing on Linux offers it.
struct IAMExtTransport : public IUnknown {
  virtual HRESULT GetCapability(LONG capability, LONG* value, double* doubleValue) = 0;
  virtual HRESULT put_MediaState(LONG state) = 0;
  virtual HRESULT get_MediaState(LONG* state) = 0;
  virtual HRESULT put_LocalControl(LONG state) = 0;
  virtual HRESULT get_LocalControl(LONG* state) = 0;
  virtual HRESULT GetStatus(LONG item, LONG* value) = 0;
  virtual HRESULT GetTransportBasicParameters(LONG param, LONG* value, LPOLESTR* text) = 0;
  virtual HRESULT SetTransportBasicParameters(LONG param, LONG value, LPCOLESTR text) = 0;
  virtual HRESULT GetTransportVideoParameters(LONG param, LONG* value) = 0;
  virtual HRESULT SetTransportVideoParameters(LONG param, LONG value) = 0;
  virtual HRESULT GetTransportAudioParameters(LONG param, LONG* value) = 0;
  virtual HRESULT SetTransportAudioParameters(LONG param, LONG value) = 0;
  virtual HRESULT put_Mode(LONG mode) = 0;
  virtual HRESULT get_Mode(LONG* mode) = 0;
  virtual HRESULT put_Rate(double rate) = 0;
  virtual HRESULT get_Rate(double* rate) = 0;
  virtual HRESULT GetChase(LONG* enabled, LONG* offset, HEVENT* event) = 0;
  virtual HRESULT SetChase(LONG enable, LONG offset, HEVENT event) = 0;
  virtual HRESULT GetBump(LONG* speed, LONG* duration) = 0;
  virtual HRESULT SetBump(LONG speed, LONG duration) = 0;
  virtual HRESULT get_AntiClogControl(LONG* enabled) = 0;
  virtual HRESULT put_AntiClogControl(LONG enable) = 0;
  virtual HRESULT GetEditPropertySet(LONG editId, LONG* state) = 0;
  virtual HRESULT SetEditPropertySet(LONG* editId, LONG state) = 0;
  virtual HRESULT GetEditProperty(LONG editId, LONG param, LONG* value) = 0;
  virtual HRESULT SetEditProperty(LONG editId, LONG param, LONG value) = 0;
  virtual HRESULT get_EditStart(LONG* value) = 0;
  virtual HRESULT put_EditStart(LONG value) = 0;

 protected:
  ~IAMExtTransport() = default;
};

// The driver dialogs of video-for-windows capture drivers; no device here has them.
// The dialogs a Video for Windows capture driver may bring (VfwCaptureDialogs).
enum VfwCaptureDialogs { VfwCaptureDialog_Source = 0x01, VfwCaptureDialog_Format = 0x02, VfwCaptureDialog_Display = 0x04 };

struct IAMVfwCaptureDialogs : public IUnknown {
  virtual HRESULT HasDialog(int dialog) = 0;
  virtual HRESULT ShowDialog(int dialog, HWND parent) = 0;
  virtual HRESULT SendDriverMessage(int dialog, int message, LONG data1, LONG data2) = 0;

 protected:
  ~IAMVfwCaptureDialogs() = default;
};

// IAMStreamControl::GetInfo: the times set and the pin's state (the AM_STREAM_INFO_ flags).
struct AM_STREAM_INFO {
  REFERENCE_TIME tStart;
  REFERENCE_TIME tStop;
  DWORD dwStartCookie;
  DWORD dwStopCookie;
  DWORD dwFlags;
};
constexpr DWORD AM_STREAM_INFO_START_DEFINED = 0x01;
constexpr DWORD AM_STREAM_INFO_STOP_DEFINED = 0x02;
constexpr DWORD AM_STREAM_INFO_DISCARDING = 0x04;
constexpr DWORD AM_STREAM_INFO_STOP_SEND_EXTRA = 0x10;

// When a pin delivers, in reference time (the graph clock's time, so one value is one stream
// time for every pin of a run). StopAt: a null time stops at once, MAXLONGLONG cancels a stop
// not yet reached; the pin delivers what it captured before the stop time, then discards and
// sends EC_STREAM_CONTROL_STOPPED with the cookie (as param2). bSendExtra: one more sample, the
// first past the stop time, goes too. StartAt(null) starts at once; the pins here take no
// later start (E_NOTIMPL).
struct IAMStreamControl : public IUnknown {
  virtual HRESULT StartAt(const REFERENCE_TIME* start, DWORD cookie) = 0;
  virtual HRESULT StopAt(const REFERENCE_TIME* stop, BOOL sendExtra, DWORD cookie) = 0;
  virtual HRESULT GetInfo(AM_STREAM_INFO* info) = 0;

 protected:
  ~IAMStreamControl() = default;
};

// IAMExtTransport basic parameters: the input signal and its values.
constexpr LONG ED_TRANSBASIC_INPUT_SIGNAL = 5037;
constexpr LONG ED_TRANSBASIC_SIGNAL_525_60_SD = 5038;
constexpr LONG ED_TRANSBASIC_SIGNAL_525_60_SDL = 5039;

LV_DECLARE_UUID(IAMAudioInputMixer, "{54C39221-8380-11D0-B3F0-00AA003761C5}");
LV_DECLARE_UUID(IAMExtTransport, "{A03CD5F0-3045-11CF-8C44-00AA006B6814}");
LV_DECLARE_UUID(IAMVfwCaptureDialogs, "{D8D715A0-6E5E-11D0-B3F0-00AA003761C5}");
LV_DECLARE_UUID(IAMStreamControl, "{36B73881-C2C8-11CF-8B46-00805F6CEF60}");

inline constexpr IID IID_IAMAudioInputMixer = uuidof<IAMAudioInputMixer>();
inline constexpr IID IID_IAMExtTransport = uuidof<IAMExtTransport>();
inline constexpr IID IID_IAMVfwCaptureDialogs = uuidof<IAMVfwCaptureDialogs>();
inline constexpr IID IID_IAMStreamControl = uuidof<IAMStreamControl>();

// A capture device that is not there (or not usable) when its filter is made or started.
constexpr HRESULT VFW_E_NO_CAPTURE_HARDWARE = MakeHResult(0x80040218);
