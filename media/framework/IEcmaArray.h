#pragma once

#include <cstdint>

#include "platform/com/Stream.h"

namespace RyxPyrel {

// Named metadata values (numbers, booleans, strings, nested arrays) that serialise as one AMF0
// ECMA array. Names are byte strings matched without regard to letter case.
struct IEcmaArray : public IUnknown {
  virtual HRESULT SetNumber(const char* name, double value) = 0;
  virtual HRESULT SetBoolean(const char* name, int32_t value) = 0;
  virtual HRESULT SetStringBytes(const char* name, const char* bytes, uint32_t length) = 0;
  virtual HRESULT AddString(const char* name, const char* text) = 0;
  virtual HRESULT SetArray(const char* name, IEcmaArray* array) = 0;
  virtual uint32_t GetCount() = 0;
  virtual uint32_t GetSerializedSize() = 0;
  virtual HRESULT Serialize(IStream* stream) = 0;
  virtual HRESULT Clone(IEcmaArray** out) = 0;
  virtual HRESULT Clear() = 0;
  virtual HRESULT GetType(const char* name, int32_t* type) = 0;
  virtual HRESULT GetNumber(const char* name, double* value) = 0;
  virtual HRESULT GetBoolean(const char* name, uint8_t* value) = 0;
  // A CoTaskMemAlloc copy with terminator; the caller frees it with CoTaskMemFree.
  virtual HRESULT GetString(const char* name, char** value) = 0;
  virtual HRESULT GetArray(const char* name, IEcmaArray** array) = 0;

 protected:
  ~IEcmaArray() = default;
};

}  // namespace RyxPyrel

LV_DECLARE_UUID(RyxPyrel::IEcmaArray, "{EE53BC28-1FDC-42DA-A3A8-7730C5AEC782}");

namespace RyxPyrel {
inline constexpr IID IID_IEcmaArray = uuidof<IEcmaArray>();
}  // namespace RyxPyrel
