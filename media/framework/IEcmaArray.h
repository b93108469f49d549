#pragma once

#include "IStream.h"

#include <cstdint>

namespace RyxPyrel {

// Named metadata values (numbers, booleans, strings, nested arrays) that serialise as one AMF0
// ECMA array. Names are byte strings matched without regard to letter case.
struct IEcmaArray : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetNumber(const char* name, double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetBoolean(const char* name, int32_t value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetStringBytes(const char* name, const char* bytes, uint32_t length) = 0;
    virtual HRESULT STDMETHODCALLTYPE AddString(const char* name, const char* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetArray(const char* name, IEcmaArray* array) = 0;
    virtual uint32_t STDMETHODCALLTYPE GetCount() = 0;
    virtual uint32_t STDMETHODCALLTYPE GetSerializedSize() = 0;
    virtual HRESULT STDMETHODCALLTYPE Serialize(IStream* stream) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEcmaArray** out) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetType(const char* name, int32_t* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumber(const char* name, double* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBoolean(const char* name, uint8_t* value) = 0;
    // A CoTaskMemAlloc copy with terminator; the caller frees it with CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE GetString(const char* name, char** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArray(const char* name, IEcmaArray** array) = 0;
};

// {EE53BC28-1FDC-42DA-A3A8-7730C5AEC782}
inline constexpr GUID IID_IEcmaArray = {0xEE53BC28, 0x1FDC, 0x42DA, {0xA3, 0xA8, 0x77, 0x30, 0xC5, 0xAE, 0xC7, 0x82}};

} // namespace RyxPyrel
