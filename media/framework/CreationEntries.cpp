/*
 * Gives each filter class a plain function with one common signature, so a caller can build a
 * filter without including its header. Each call goes to the class's own CreateInstance with null
 * as the first argument; the outer unknown, the interface id and the out pointer are passed on,
 * and the HRESULT comes back as it is. The entries keep no state and need no order of calls. They
 * differ only in whether they check or clear the out pointer before forwarding.
 */
#include "media/framework/CreationEntries.h"

#include "flvmuxlib/Filter.h"
#include "media/encoders/FilterH264Compressor.h"
#include "media/encoders/FilterVP62Pyrel8E.h"
#include "media/encoders/MP3Trans.h"
#include "media/encoders/NMTrans.h"
#include "media/filters/FilterAudioLevel.h"
#include "media/filters/FilterCrop.h"
#include "media/filters/FilterDeinterlace.h"
#include "media/filters/FilterResize.h"
#include "media/filters/FilterYUV12.h"
#include "media/filters/FilterYUV12Conversion.h"
#include "media/filters/RyxReTrans.h"
#include "media/framework/AudioFiller.h"
#include "media/framework/FilterFpsController.h"
#include "media/framework/FilterInfTee.h"

HRESULT CreateInstance_FpsController(IUnknown* outer, REFIID riid, void** ppv) {
  return ryxds::FilterFpsController::CreateInstance(nullptr, outer, riid, ppv);
}
HRESULT CreateInstance_InfTee(IUnknown* outer, REFIID riid, void** ppv) {
  return ryxds::FilterInfTee::CreateInstance(nullptr, outer, riid, ppv);
}
HRESULT CreateInstance_AudioFiller(IUnknown* outer, REFIID riid, void** ppv) {
  return AudioFiller::Filter::CreateInstance(nullptr, outer, riid, ppv);
}
HRESULT CreateInstance_AudioLevel(IUnknown* outer, REFIID riid, void** ppv) {
  return ryxds::FilterAudioLevel::CreateInstance(nullptr, outer, riid, ppv);
}
HRESULT FixSampleRateCreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  // A null out pointer ends the call here, before the filter class is reached. Clearing the
  // pointer next means the caller's old value is gone even if the creation fails early.
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return RyxReTrans::Filter::CreateInstance(nullptr, outer, riid, ppv);
}
HRESULT CreateInstance_Crop(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return ryxds::FilterCrop::CreateInstance(nullptr, outer, riid, ppv);
}
HRESULT CreateInstance_Deinterlace(IUnknown* outer, REFIID riid, void** ppv) {
  return ryxds::FilterDeinterlace::CreateInstance(nullptr, outer, riid, ppv);
}
HRESULT CreateInstance_YUV12(IUnknown* outer, REFIID riid, void** ppv) {
  return ryxds::FilterYUV12::CreateInstance(nullptr, outer, riid, ppv);
}
HRESULT CreateInstance_YUV12Conversion(IUnknown* outer, REFIID riid, void** ppv) {
  return ryxds::FilterYUV12Conversion::CreateInstance(nullptr, outer, riid, ppv);
}
HRESULT CreateInstance_Resize(IUnknown* outer, REFIID riid, void** ppv) {
  return ryxds::FilterResize::CreateInstance(nullptr, outer, riid, ppv);
}
HRESULT FlvEncVP6CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  return ryxds::FilterVP62Pyrel8E::CreateInstance(nullptr, outer, riid, ppv);
}
HRESULT FlvEncH264CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  return ryxds::FilterH264Compressor::CreateInstance(nullptr, outer, riid, ppv);
}
HRESULT FlvEncNMCreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  return RyxNMTrans::Filter::CreateInstance(nullptr, outer, riid, ppv);
}
HRESULT MP3TransCreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  // Unlike the entries that return E_POINTER themselves, this one clears the pointer when there is
  // one and still forwards a null, leaving the answer to the filter class.
  if (ppv) *ppv = nullptr;
  return MP3Trans::Filter::CreateInstance(nullptr, outer, riid, ppv);
}
HRESULT FlvMuxCreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  // The same null check as in the crop entry: no multiplexer is built when there is nowhere to put
  // it.
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return RyxFlvMux::Filter::CreateInstance(nullptr, outer, riid, ppv);
}
