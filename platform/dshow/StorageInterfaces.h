/*
 * Declares the COM contracts by which devices are found and objects save their state. The path to
 * a device runs from CreateClassEnumerator through IEnumMoniker::Next to an IMoniker, whose
 * BindToStorage can give a property bag describing the device and whose BindToObject gives the
 * filter itself. Derived interfaces extend the method table of their base, so a method added to
 * IPersist or IPersistStream would shift those that IMoniker adds.
 */
#pragma once
// The COM storage and persistence interfaces the filters and the device list use, in the
// platform's method order.
#include "platform/com/Stream.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

struct FILETIME;
struct IBindCtx;
struct IErrorLog;
// Defined further down, but IMoniker::Enum already names it.
struct IEnumMoniker;

struct IPersist : public IUnknown {
  virtual HRESULT GetClassID(CLSID* classId) = 0;

 protected:
  ~IPersist() = default;
};

struct IPersistStream : public IPersist {
  // S_OK means changed and S_FALSE unchanged, so SUCCEEDED cannot tell them apart.
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(IStream* stream) = 0;
  virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
  virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;

 protected:
  ~IPersistStream() = default;
};

struct IPropertyBag : public IUnknown {
  // The caller sets the variant's type beforehand to ask for that type, and clears the variant
  // afterwards.
  virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) = 0;
  virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;

 protected:
  ~IPropertyBag() = default;
};

struct IMoniker : public IPersistStream {
  virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID iid, void** object) = 0;
  virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID iid, void** object) = 0;
  virtual HRESULT Reduce(IBindCtx* context, DWORD howFar, IMoniker** toLeft, IMoniker** reduced) = 0;
  virtual HRESULT ComposeWith(IMoniker* right, BOOL onlyIfNotGeneric, IMoniker** composite) = 0;
  virtual HRESULT Enum(BOOL forward, IEnumMoniker** monikers) = 0;
  virtual HRESULT IsEqual(IMoniker* other) = 0;
  virtual HRESULT Hash(DWORD* hash) = 0;
  virtual HRESULT IsRunning(IBindCtx* context, IMoniker* left, IMoniker* newlyRunning) = 0;
  virtual HRESULT GetTimeOfLastChange(IBindCtx* context, IMoniker* left, FILETIME* time) = 0;
  virtual HRESULT Inverse(IMoniker** inverse) = 0;
  virtual HRESULT CommonPrefixWith(IMoniker* other, IMoniker** prefix) = 0;
  virtual HRESULT RelativePathTo(IMoniker* other, IMoniker** relativePath) = 0;
  // The name comes back in task memory, which the caller frees with CoTaskMemFree.
  virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* name) = 0;
  virtual HRESULT ParseDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR name, ULONG* eaten,
                                   IMoniker** result) = 0;
  virtual HRESULT IsSystemMoniker(DWORD* kind) = 0;

 protected:
  ~IMoniker() = default;
};

struct IEnumMoniker : public IUnknown {
  // Gives S_FALSE when fewer than count were left. Each moniker handed out carries a reference the
  // caller releases, and fetched may be null only when count is 1.
  virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumMoniker** copy) = 0;

 protected:
  ~IEnumMoniker() = default;
};

// An empty category still passes SUCCEEDED, so callers compare with S_OK before they use the
// enumerator.
struct ICreateDevEnum : public IUnknown {
  // S_FALSE with a null enumerator when the category has no devices.
  virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** monikers, DWORD flags) = 0;

 protected:
  ~ICreateDevEnum() = default;
};

LV_DECLARE_UUID(IPersist, "{0000010C-0000-0000-C000-000000000046}");
LV_DECLARE_UUID(IPersistStream, "{00000109-0000-0000-C000-000000000046}");
LV_DECLARE_UUID(IPropertyBag, "{55272A00-42CB-11CE-8135-00AA004BB851}");
LV_DECLARE_UUID(IMoniker, "{0000000F-0000-0000-C000-000000000046}");
LV_DECLARE_UUID(IEnumMoniker, "{00000102-0000-0000-C000-000000000046}");
LV_DECLARE_UUID(ICreateDevEnum, "{29840822-5B84-11D0-BD3B-00A0C911CE86}");

inline constexpr IID IID_IPersist = uuidof<IPersist>();
inline constexpr IID IID_IPersistStream = uuidof<IPersistStream>();
inline constexpr IID IID_IPropertyBag = uuidof<IPropertyBag>();
inline constexpr IID IID_IMoniker = uuidof<IMoniker>();
inline constexpr IID IID_IEnumMoniker = uuidof<IEnumMoniker>();
inline constexpr IID IID_ICreateDevEnum = uuidof<ICreateDevEnum>();
