#pragma once
// A recording line that offers only the switch and the level of IAMAudioInputMixer: mono, pan,
// loudness and the tone controls answer E_NOTIMPL.
#include "platform/dshow/CaptureInterfaces.h"

struct AudioInputMixerLine : public IAMAudioInputMixer {
  HRESULT put_Mono(BOOL) override { return E_NOTIMPL; }
  HRESULT get_Mono(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_Pan(double) override { return E_NOTIMPL; }
  HRESULT get_Pan(double*) override { return E_NOTIMPL; }
  HRESULT put_Loudness(BOOL) override { return E_NOTIMPL; }
  HRESULT get_Loudness(BOOL*) override { return E_NOTIMPL; }
  HRESULT put_TrebleLevel(double) override { return E_NOTIMPL; }
  HRESULT get_TrebleLevel(double*) override { return E_NOTIMPL; }
  HRESULT get_TrebleRange(double*) override { return E_NOTIMPL; }
  HRESULT put_BassLevel(double) override { return E_NOTIMPL; }
  HRESULT get_BassLevel(double*) override { return E_NOTIMPL; }
  HRESULT get_BassRange(double*) override { return E_NOTIMPL; }

 protected:
  ~AudioInputMixerLine() = default;
};
