#pragma once
// The level meter's private interface: the drawing settings of each channel's meter. A channel is
// the 0-based index of an output pin; settings for a channel may be stored before it exists.
#include "media/filters/MeterSettings.h"
#include "platform/com/Unknown.h"
#include "platform/win32/Types.h"

namespace ryxds {

struct IAudioLevel : public IUnknown {
  // Getters fill every non-null pointer; S_FALSE with the defaults for a channel never set.
  virtual HRESULT GetScaleBottom(int channel, float* bottom) = 0;
  virtual HRESULT GetScaleTop(int channel, float* top) = 0;
  virtual HRESULT GetMeterFlags(int channel, int* flags) = 0;
  virtual HRESULT GetZoneLevels(int channel, float* first, float* second) = 0;
  virtual HRESULT GetMeterColours(int channel, MeterColour* background, MeterColour* zone1, MeterColour* zone2,
                                  MeterColour* zone3) = 0;
  virtual HRESULT GetSegments(int channel, int* length, MeterColour* gap) = 0;
  virtual HRESULT GetMeterSize(int channel, int* width, int* height) = 0;
  // Setters: E_INVALIDARG for a channel without an output pin while the input is connected, and
  // for a scale bottom not below 0 dB, a segment length below 1 or a size that is not positive.
  virtual HRESULT SetScaleBottom(int channel, float bottom) = 0;
  virtual HRESULT SetScaleTop(int channel, float top) = 0;
  virtual HRESULT SetMeterFlags(int channel, int flags) = 0;
  virtual HRESULT SetZoneLevels(int channel, float first, float second) = 0;
  virtual HRESULT SetMeterColours(int channel, MeterColour background, MeterColour zone1, MeterColour zone2,
                                  MeterColour zone3) = 0;
  virtual HRESULT SetSegments(int channel, int length, MeterColour gap) = 0;
  virtual HRESULT SetMeterSize(int channel, int width, int height) = 0;

 protected:
  ~IAudioLevel() = default;
};

}  // namespace ryxds

LV_DECLARE_UUID(ryxds::IAudioLevel, "{1AE4153A-FCA3-11DA-97E8-00508DEF94A4}");
inline constexpr IID IID_IAudioLevel = uuidof<ryxds::IAudioLevel>();
