#pragma once
// The creation entries of our filters. The engine builds every filter of its own through these
// (a null outer unknown and IID_IBaseFilter; no registration, no class factory). Each forwards to
// its filter class's creation function with no object counter; the aggregation rule is that of
// CreateFilter.
#include "platform/com/Unknown.h"

HRESULT CreateInstance_FpsController(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateInstance_InfTee(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateInstance_AudioFiller(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateInstance_AudioLevel(IUnknown* outer, REFIID riid, void** ppv);
// Clears the out pointer first.
HRESULT FixSampleRateCreateInstance(IUnknown* outer, REFIID riid, void** ppv);
// Clears the out pointer first.
HRESULT CreateInstance_Crop(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateInstance_Deinterlace(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateInstance_YUV12(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateInstance_YUV12Conversion(IUnknown* outer, REFIID riid, void** ppv);
HRESULT CreateInstance_Resize(IUnknown* outer, REFIID riid, void** ppv);
// The VP6 encoder filter.
HRESULT FlvEncVP6CreateInstance(IUnknown* outer, REFIID riid, void** ppv);
// The H.264 encoder filter.
HRESULT FlvEncH264CreateInstance(IUnknown* outer, REFIID riid, void** ppv);
// The PCM-to-Nellymoser transcoder filter.
HRESULT FlvEncNMCreateInstance(IUnknown* outer, REFIID riid, void** ppv);
// The PCM-to-MP3 transcoder filter; clears the out pointer first.
HRESULT MP3TransCreateInstance(IUnknown* outer, REFIID riid, void** ppv);
// The FLV multiplexer filter; clears the out pointer first.
HRESULT FlvMuxCreateInstance(IUnknown* outer, REFIID riid, void** ppv);
