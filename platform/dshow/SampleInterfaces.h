/*
 * Declares the contract by which media data moves between filters: an allocator lends out samples,
 * the upstream side fills one and passes it to the downstream pin's Receive, and the last Release
 * returns it to its allocator. The two pins settle on the allocator before streaming, through
 * GetAllocator and NotifyAllocator. Calls go through the method table by position, so methods must
 * not be reordered, inserted or removed.
 */
#pragma once
// The DirectShow sample, allocator and input-pin transport interfaces, in the platform's order.
#include "platform/com/Unknown.h"
#include "platform/dshow/Types.h"

struct IMediaSample : public IUnknown {
  virtual HRESULT GetPointer(BYTE** buffer) = 0;
  virtual LONG GetSize() = 0;
  virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
  virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
  // This and the other yes-or-no queries answer S_OK or S_FALSE; both are success codes, so
  // compare with S_OK instead of using SUCCEEDED.
  virtual HRESULT IsSyncPoint() = 0;
  virtual HRESULT SetSyncPoint(BOOL syncPoint) = 0;
  virtual HRESULT IsPreroll() = 0;
  virtual HRESULT SetPreroll(BOOL preroll) = 0;
  virtual LONG GetActualDataLength() = 0;
  virtual HRESULT SetActualDataLength(LONG length) = 0;
  // Gives S_FALSE and a null record when the type has not changed; otherwise the caller owns the
  // record and frees it with DeleteMediaType.
  virtual HRESULT GetMediaType(AM_MEDIA_TYPE** type) = 0;
  virtual HRESULT SetMediaType(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT IsDiscontinuity() = 0;
  virtual HRESULT SetDiscontinuity(BOOL discontinuity) = 0;
  virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) = 0;
  virtual HRESULT SetMediaTime(LONGLONG* start, LONGLONG* stop) = 0;

 protected:
  // Protected, so that code holding an interface pointer cannot delete the object and has to call
  // Release.
  ~IMediaSample() = default;
};

struct IMediaSample2 : public IMediaSample {
  // The property record is read or written only as far as `size` bytes reach.
  virtual HRESULT GetProperties(DWORD size, BYTE* properties) = 0;
  virtual HRESULT SetProperties(DWORD size, const BYTE* properties) = 0;

 protected:
  ~IMediaSample2() = default;
};

struct IMemAllocator : public IUnknown {
  virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
  virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* properties) = 0;
  virtual HRESULT Commit() = 0;
  // Also makes a GetBuffer call that is waiting for a free sample fail, which lets a streaming
  // thread stop.
  virtual HRESULT Decommit() = 0;
  virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                            DWORD flags) = 0;
  virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;

 protected:
  ~IMemAllocator() = default;
};

struct IMemInputPin : public IUnknown {
  virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
  virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
  virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) = 0;
  virtual HRESULT Receive(IMediaSample* sample) = 0;
  virtual HRESULT ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) = 0;
  virtual HRESULT ReceiveCanBlock() = 0;

 protected:
  ~IMemInputPin() = default;
};

LV_DECLARE_UUID(IMediaSample, "{56A8689A-0AD4-11CE-B03A-0020AF0BA770}");
LV_DECLARE_UUID(IMediaSample2, "{36B73884-C2C8-11CF-8B46-00805F6CEF60}");
LV_DECLARE_UUID(IMemAllocator, "{56A8689C-0AD4-11CE-B03A-0020AF0BA770}");
LV_DECLARE_UUID(IMemInputPin, "{56A8689D-0AD4-11CE-B03A-0020AF0BA770}");

inline constexpr IID IID_IMediaSample = uuidof<IMediaSample>();
inline constexpr IID IID_IMediaSample2 = uuidof<IMediaSample2>();
inline constexpr IID IID_IMemAllocator = uuidof<IMemAllocator>();
inline constexpr IID IID_IMemInputPin = uuidof<IMemInputPin>();
