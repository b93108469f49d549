#pragma once
// The media sample that RyxFlvSDK::Allocator hands out: one block holding the prefix and the
// data, reference counted, returned to its allocator by the last Release on any thread.
#include <atomic>
#include <cstddef>

#include "media/framework/Allocator.h"
#include "platform/dshow/SampleInterfaces.h"

namespace RyxFlvSDK {

class Allocator::Sample final : public IMediaSample2 {
 public:
  // Marks a time that was never set.
  static constexpr REFERENCE_TIME kTimeUnset = 0x7FFFFFFFFFFFFFFF;

  // IUnknown: IUnknown and IMediaSample only; callers that know the sample reach IMediaSample2
  // through the same object.
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IMediaSample
  HRESULT GetPointer(BYTE** buffer) override;
  LONG GetSize() override;
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT IsSyncPoint() override;
  HRESULT SetSyncPoint(BOOL syncPoint) override;
  HRESULT IsPreroll() override;
  HRESULT SetPreroll(BOOL preroll) override;
  LONG GetActualDataLength() override;
  HRESULT SetActualDataLength(LONG length) override;
  HRESULT GetMediaType(AM_MEDIA_TYPE** type) override;
  HRESULT SetMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT IsDiscontinuity() override;
  HRESULT SetDiscontinuity(BOOL discontinuity) override;
  HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
  HRESULT SetMediaTime(LONGLONG* start, LONGLONG* stop) override;

  // IMediaSample2: only the fields that lie wholly within `size` are read or written.
  HRESULT GetProperties(DWORD size, BYTE* properties) override;
  HRESULT SetProperties(DWORD size, const BYTE* properties) override;

 private:
  friend class Allocator;

  // Null when the block cannot be allocated.
  static Sample* Create(Allocator* allocator, LONG size, LONG alignment, LONG prefix, ULONGLONG serial,
                        ULONGLONG generation);
  Sample(Allocator* allocator, BYTE* block, LONG blockSize, LONG dataOffset, ULONGLONG serial,
         ULONGLONG generation);
  ~Sample();
  void Reset();  // the state of a buffer just taken from the pool
  void DetachMediaType();
  bool HasMediaType() const { return mediaType_.cbFormat != kNoMediaType; }

  static constexpr ULONG kNoMediaType = 0xFFFFFFFF;

  Allocator* allocator_;
  std::atomic<LONG> refCount_{0};
  Sample* next_ = nullptr;
  bool syncPoint_ = false;
  bool preroll_ = false;
  bool discontinuity_ = false;
  REFERENCE_TIME start_ = kTimeUnset;
  REFERENCE_TIME stop_ = kTimeUnset;
  LONGLONG mediaStart_ = kTimeUnset;
  LONGLONG mediaStop_ = kTimeUnset;
  ULONGLONG serial_;
  LONG actualLength_ = 0;
  BYTE* block_;
  LONG blockSize_;
  LONG dataOffset_;
  AM_MEDIA_TYPE mediaType_{};  // cbFormat kNoMediaType: none attached; pbFormat owned
  ULONGLONG generation_;
};

}  // namespace RyxFlvSDK
