/*
 * Implements the media sample that the allocator hands out: one heap block plus times, flags and
 * an optional media type. Create builds a sample for the pool, Reset prepares it each time it is
 * taken, and the last Release sends it back to the allocator instead of deleting it directly. The
 * same state can be read and set through single methods or as an AM_SAMPLE2_PROPERTIES record cut
 * to the caller's size. The setters take no lock; only the reference count is atomic.
 */
#include "media/framework/AllocatorSample.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/com/TaskMemory.h"

namespace RyxFlvSDK {

// Returns null when the size is out of range or memory runs out. The alignment must be at least 1,
// which Allocator::SetProperties ensures.
Allocator::Sample* Allocator::Sample::Create(Allocator* allocator, LONG size, LONG alignment, LONG prefix,
                                             ULONGLONG serial, ULONGLONG generation) {
  // Summed in 64 bits so that large values cannot overflow LONG. The extra alignment - 1 bytes
  // cover the worst shift to a boundary.
  const std::int64_t blockSize = std::int64_t{size} + alignment + prefix - 1;
  if (blockSize < 1 || blockSize > 0x7FFFFFFF) return nullptr;
  auto* block = static_cast<BYTE*>(std::malloc(static_cast<std::size_t>(blockSize)));
  if (!block) return nullptr;
  // The prefix starts on an alignment boundary and the data follows it.
  const auto remainder = static_cast<LONG>(reinterpret_cast<std::uintptr_t>(block) % alignment);
  // With size 100, alignment 16 and prefix 4 the block has 119 bytes. If its address leaves
  // remainder 8, the offset is 4 + 16 - 8 = 12: the prefix starts at byte 8, on the boundary, and
  // 107 bytes remain for data.
  const LONG dataOffset = remainder == 0 ? prefix : prefix + alignment - remainder;
  auto* sample = new (std::nothrow)
      Sample(allocator, block, static_cast<LONG>(blockSize), dataOffset, serial, generation);
  // The sample takes over the block only once it is constructed; until then it is freed here.
  if (!sample) std::free(block);
  return sample;
}

Allocator::Sample::Sample(Allocator* allocator, BYTE* block, LONG blockSize, LONG dataOffset, ULONGLONG serial,
                          ULONGLONG generation)
    : allocator_(allocator),
      serial_(serial),
      block_(block),
      blockSize_(blockSize),
      dataOffset_(dataOffset),
      generation_(generation) {
  // A special cbFormat marks "no type", because 0 is a valid length for a type without a format
  // block.
  mediaType_.cbFormat = kNoMediaType;
}

Allocator::Sample::~Sample() {
  DetachMediaType();
  std::free(block_);
}

// Called by GetBuffer under the allocator's lock. The media type is not cleared here: new samples
// have none, and ReleaseBuffer detaches it from those that are reused.
void Allocator::Sample::Reset() {
  syncPoint_ = preroll_ = discontinuity_ = false;
  actualLength_ = 0;
  start_ = stop_ = mediaStart_ = mediaStop_ = kTimeUnset;
  refCount_.store(1);
}

// Frees the format block and restores the "no type" mark, so calling it twice is harmless.
void Allocator::Sample::DetachMediaType() {
  if (HasMediaType()) CoTaskMemFree(mediaType_.pbFormat);
  mediaType_ = AM_MEDIA_TYPE{};
  mediaType_.cbFormat = kNoMediaType;
}

HRESULT Allocator::Sample::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IMediaSample) {
    *object = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG Allocator::Sample::AddRef() { return static_cast<ULONG>(++refCount_); }

ULONG Allocator::Sample::Release() {
  // The result of the decrement is kept in a local, since reading the member again could show
  // another thread's change.
  const LONG count = --refCount_;
  if (count != 0) return static_cast<ULONG>(count);
  // May destroy this sample.
  allocator_->ReleaseBuffer(this);
  return 0;
}

HRESULT Allocator::Sample::GetPointer(BYTE** buffer) {
  if (!buffer) return E_POINTER;
  *buffer = block_ + dataOffset_;
  return S_OK;
}

// Everything from the data start to the end of the block, so it can exceed the requested size by
// unused alignment bytes, but is not less.
LONG Allocator::Sample::GetSize() { return blockSize_ - dataOffset_; }

// Without a start time the call fails even if a stop is set. Without a stop, it reports start + 1
// and says so with VFW_S_NO_STOP_TIME. Either pointer may be null.
HRESULT Allocator::Sample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (start_ == kTimeUnset) return VFW_E_SAMPLE_TIME_NOT_SET;
  if (start) *start = start_;
  const bool noStop = stop_ == kTimeUnset;
  if (stop) *stop = noStop ? start_ + 1 : stop_;
  return noStop ? VFW_S_NO_STOP_TIME : S_OK;
}

// A null pointer clears that time, so two nulls make GetTime report that no time is set.
HRESULT Allocator::Sample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  start_ = start ? *start : kTimeUnset;
  stop_ = stop ? *stop : kTimeUnset;
  return S_OK;
}

HRESULT Allocator::Sample::IsSyncPoint() { return syncPoint_ ? S_OK : S_FALSE; }

HRESULT Allocator::Sample::SetSyncPoint(BOOL syncPoint) {
  syncPoint_ = syncPoint != FALSE;
  return S_OK;
}

HRESULT Allocator::Sample::IsPreroll() { return preroll_ ? S_OK : S_FALSE; }

HRESULT Allocator::Sample::SetPreroll(BOOL preroll) {
  preroll_ = preroll != FALSE;
  return S_OK;
}

LONG Allocator::Sample::GetActualDataLength() { return actualLength_; }

HRESULT Allocator::Sample::SetActualDataLength(LONG length) {
  actualLength_ = length;
  return S_OK;
}

// The caller gets its own copy and frees both the format block and the structure with
// CoTaskMemFree. With no type attached the result is S_FALSE and a null pointer.
HRESULT Allocator::Sample::GetMediaType(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  *type = nullptr;
  if (!HasMediaType()) return S_FALSE;
  auto* copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!copy) return E_OUTOFMEMORY;
  *copy = mediaType_;
  // The structure copy above still points at the sample's format block; the copy needs one of its
  // own, or both would free the same memory.
  if (mediaType_.cbFormat != 0) {
    copy->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(mediaType_.cbFormat));
    if (!copy->pbFormat) {
      CoTaskMemFree(copy);
      return E_OUTOFMEMORY;
    }
    std::memcpy(copy->pbFormat, mediaType_.pbFormat, mediaType_.cbFormat);
  }
  *type = copy;
  return S_OK;
}

HRESULT Allocator::Sample::SetMediaType(AM_MEDIA_TYPE* type) {
  if (!type) {
    DetachMediaType();
    return S_OK;
  }
  // Types with a pUnk are refused, so a stored type can be copied and dropped without reference
  // counting. The check comes before the detach, so a refused type leaves the old one in place.
  if (type->pUnk || (type->cbFormat != 0 && !type->pbFormat)) return E_INVALIDARG;
  DetachMediaType();
  mediaType_ = *type;
  // The caller's pointer must not stay in the copy, not even when the format is empty.
  mediaType_.pbFormat = nullptr;
  if (type->cbFormat != 0) {
    mediaType_.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(type->cbFormat));
    if (!mediaType_.pbFormat) {
      // Length and pointer must agree, or GetMediaType would copy from a null block.
      mediaType_.cbFormat = 0;
      return E_OUTOFMEMORY;
    }
    std::memcpy(mediaType_.pbFormat, type->pbFormat, type->cbFormat);
  }
  return S_OK;
}

HRESULT Allocator::Sample::IsDiscontinuity() { return discontinuity_ ? S_OK : S_FALSE; }

HRESULT Allocator::Sample::SetDiscontinuity(BOOL discontinuity) {
  discontinuity_ = discontinuity != FALSE;
  return S_OK;
}

// Like GetTime, a missing stop is reported as start + 1, but here the result is plain S_OK.
HRESULT Allocator::Sample::GetMediaTime(LONGLONG* start, LONGLONG* stop) {
  if (mediaStart_ == kTimeUnset) return VFW_E_MEDIA_TIME_NOT_SET;
  if (start) *start = mediaStart_;
  if (stop) *stop = mediaStop_ == kTimeUnset ? mediaStart_ + 1 : mediaStop_;
  return S_OK;
}

HRESULT Allocator::Sample::SetMediaTime(LONGLONG* start, LONGLONG* stop) {
  mediaStart_ = start ? *start : kTimeUnset;
  mediaStop_ = stop ? *stop : kTimeUnset;
  return S_OK;
}

namespace {

// A property record is read or written field by field, and only the fields that lie wholly
// within the caller's size.
template <class Field>
std::size_t OffsetIn(const AM_SAMPLE2_PROPERTIES& record, const Field& field) {
  // The field has to be a member of this very record; the distance between the two addresses is
  // its offset in the caller's buffer as well.
  return static_cast<std::size_t>(reinterpret_cast<const BYTE*>(&field) - reinterpret_cast<const BYTE*>(&record));
}

template <class Field>
void Put(BYTE* out, DWORD size, const AM_SAMPLE2_PROPERTIES& record, const Field& field) {
  const std::size_t offset = OffsetIn(record, field);
  // A size of 16 holds the first four 4-byte fields; tStart begins at 16 and is left out. Copying
  // bytes also makes the caller's alignment irrelevant.
  if (offset + sizeof(Field) <= size) std::memcpy(out + offset, &field, sizeof(Field));
}

template <class Field>
bool Get(const BYTE* in, DWORD size, const AM_SAMPLE2_PROPERTIES& record, Field& field) {
  const std::size_t offset = OffsetIn(record, field);
  // The field keeps its former value when it does not fit.
  if (offset + sizeof(Field) > size) return false;
  std::memcpy(&field, in + offset, sizeof(Field));
  return true;
}

}  // namespace

// Builds the full record locally, then copies out the fields that fit. A caller with a short
// buffer gets no error, just fewer fields.
HRESULT Allocator::Sample::GetProperties(DWORD size, BYTE* properties) {
  if (!properties) return E_POINTER;
  AM_SAMPLE2_PROPERTIES record{};
  // The length of the full record, even when the caller's buffer is shorter.
  record.cbData = sizeof(AM_SAMPLE2_PROPERTIES);
  record.dwSampleFlags = (syncPoint_ ? AM_SAMPLE_SPLICEPOINT : 0) | (preroll_ ? AM_SAMPLE_PREROLL : 0) |
                         (discontinuity_ ? AM_SAMPLE_DATADISCONTINUITY : 0);
  // A negative time is reported as not valid, although GetTime would return it. The same goes for
  // the stop time below.
  if (start_ != kTimeUnset && start_ >= 0) {
    record.dwSampleFlags |= AM_SAMPLE_TIMEVALID;
    record.tStart = start_;
  }
  if (stop_ != kTimeUnset && stop_ >= 0) {
    record.dwSampleFlags |= AM_SAMPLE_STOPVALID;
    record.tStop = stop_;
  }
  if (HasMediaType()) {
    record.dwSampleFlags |= AM_SAMPLE_TYPECHANGED;
    // Points into the sample and is not a copy: the caller must not free it, and it holds only
    // until the type is changed or detached.
    record.pMediaType = &mediaType_;
  }
  record.lActual = actualLength_;
  record.pbBuffer = block_ + dataOffset_;
  record.cbBuffer = GetSize();
  Put(properties, size, record, record.cbData);
  Put(properties, size, record, record.dwTypeSpecificFlags);
  Put(properties, size, record, record.dwSampleFlags);
  Put(properties, size, record, record.lActual);
  Put(properties, size, record, record.tStart);
  Put(properties, size, record, record.tStop);
  Put(properties, size, record, record.dwStreamId);
  Put(properties, size, record, record.pMediaType);
  Put(properties, size, record, record.pbBuffer);
  Put(properties, size, record, record.cbBuffer);
  return S_OK;
}

// Applies the fields that fit into size and keeps the state behind the others. The buffer pointer
// and size in the record are ignored.
HRESULT Allocator::Sample::SetProperties(DWORD size, const BYTE* properties) {
  if (!properties) return E_POINTER;
  AM_SAMPLE2_PROPERTIES record{};
  // Flags, times and the type depend on this field, so a record too short for it leaves them all
  // unchanged.
  if (Get(properties, size, record, record.dwSampleFlags)) {
    const DWORD flags = record.dwSampleFlags;
    syncPoint_ = (flags & AM_SAMPLE_SPLICEPOINT) != 0;
    preroll_ = (flags & AM_SAMPLE_PREROLL) != 0;
    discontinuity_ = (flags & AM_SAMPLE_DATADISCONTINUITY) != 0;
    // A time counts only if its flag is set and the field lies within size; otherwise the old time
    // is cleared, not kept.
    start_ = (flags & AM_SAMPLE_TIMEVALID) && Get(properties, size, record, record.tStart) ? record.tStart
                                                                                           : kTimeUnset;
    stop_ = (flags & AM_SAMPLE_STOPVALID) && Get(properties, size, record, record.tStop) ? record.tStop
                                                                                         : kTimeUnset;
    // A record without this flag describes a sample with no type of its own, so an attached one is
    // dropped.
    if (!(flags & AM_SAMPLE_TYPECHANGED)) DetachMediaType();
  }
  // The length has no flag of its own and is taken whenever the field fits.
  if (Get(properties, size, record, record.lActual)) actualLength_ = record.lActual;
  return S_OK;
}

}  // namespace RyxFlvSDK
