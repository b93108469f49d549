/*
 * Keeps a pool of media samples that move between a free list and a map of those in use. Commit
 * fills the list, GetBuffer takes from its head, and a sample whose count drops to zero comes back
 * through ReleaseBuffer, which reuses or deletes it. Pool state changes under the owner's mutex,
 * and an auto-reset event wakes threads waiting for a buffer. Properties must be set before Commit
 * and cannot change until Decommit.
 */
#include "media/framework/Allocator.h"

#include "media/framework/AllocatorSample.h"
#include "platform/win32/Handle.h"
#include "platform/win32/Synch.h"

namespace RyxFlvSDK {

// Holds the owner's mutex; Wait gives up one level of it and waits for a release as one step.
class Allocator::Lock {
 public:
  // The mutex is recursive, so a thread that already owns it passes straight through.
  explicit Lock(Allocator& allocator) : allocator_(allocator), mutex_(allocator.owner_->GetMutexHandle()) {
    WaitForSingleObject(mutex_, INFINITE);
  }
  ~Lock() { ReleaseMutex(mutex_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  // Gives up a single level, so another thread can return a buffer only if the caller holds no
  // outer level. The pool may have changed on return, and the caller must check it again.
  void WaitForRelease() {
    SignalObjectAndWait(mutex_, allocator_.bufferReleased_, INFINITE, FALSE);
    WaitForSingleObject(mutex_, INFINITE);
  }

 private:
  Allocator& allocator_;
  HANDLE mutex_;
};

Allocator::Allocator(pin_t* owner) : owner_(owner), bufferReleased_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

// Only free samples can be left here, since each one in use holds a reference on the owner.
Allocator::~Allocator() {
  DestroyFreeList();
  CloseHandle(bufferReleased_);
}

HRESULT Allocator::QueryInterface(REFIID iid, void** object) {
  if (iid == IID_IUnknown || iid == IID_IMemAllocator) {
    if (!object) return E_POINTER;
    *object = static_cast<IMemAllocator*>(this);
    AddRef();
    return S_OK;
  }
  if (object) *object = nullptr;
  return E_NOINTERFACE;
}

ULONG Allocator::AddRef() { return owner_->AddRef(); }

ULONG Allocator::Release() { return owner_->Release(); }

// A size below 1 is refused because 0 marks the properties as not set; the other values are raised
// to their minimum. A request of 0 buffers, 4096 bytes, alignment 0 and prefix -1 becomes 1, 4096,
// 1 and 0.
HRESULT Allocator::SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) {
  if (!request) return E_POINTER;
  if (request->cbBuffer < 1) return E_INVALIDARG;
  Lock lock(*this);
  if (committed_) return VFW_E_ALREADY_COMMITTED;
  bufferCount_ = request->cBuffers < 1 ? 1 : request->cBuffers;
  bufferSize_ = request->cbBuffer;
  alignment_ = request->cbAlign < 1 ? 1 : request->cbAlign;
  prefix_ = request->cbPrefix < 0 ? 0 : request->cbPrefix;
  if (actual) *actual = {bufferCount_, bufferSize_, alignment_, prefix_};
  return S_OK;
}

HRESULT Allocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
  if (!properties) return E_POINTER;
  Lock lock(*this);
  if (bufferSize_ == 0) return VFW_E_SIZENOTSET;
  *properties = {bufferCount_, bufferSize_, alignment_, prefix_};
  return S_OK;
}

HRESULT Allocator::Commit() {
  Lock lock(*this);
  if (committed_) return VFW_E_ALREADY_COMMITTED;
  if (bufferSize_ == 0) return VFW_E_SIZENOTSET;
  // Raised before the buffers are made, so they carry the new number and samples still out from an
  // earlier commit do not match it.
  ++generation_;
  for (LONG i = 0; i < bufferCount_; ++i) {
    if (!CreateBuffer()) {
      DestroyFreeList();
      return E_OUTOFMEMORY;
    }
  }
  committed_ = true;
  highestInUse_ = 0;
  return S_OK;
}

// Samples in use are left alone; ReleaseBuffer deletes them as they come back.
HRESULT Allocator::Decommit() {
  Lock lock(*this);
  committed_ = false;
  DestroyFreeList();
  // A waiting GetBuffer wakes, finds the pool decommitted and fails.
  SetEvent(bufferReleased_);
  return S_OK;
}

HRESULT Allocator::GetBuffer(IMediaSample** out, REFERENCE_TIME*, REFERENCE_TIME*, DWORD flags) {
  if (!out) return E_POINTER;
  Lock lock(*this);
  // Without waiting, an empty pool fails at once; the grow setting is not consulted.
  if (flags & AM_GBF_NOWAIT) {
    if (!committed_) return VFW_E_NOT_COMMITTED;
    if (!freeList_) {
      owner_->OnNoBuffer();
      return VFW_E_TIMEOUT;
    }
  } else {
    bool waited = false;
    HRESULT failure = S_OK;
    // Each wake-up starts over from the committed check, because another thread may have taken the
    // buffer, decommitted the pool or changed a setting meanwhile.
    for (;;) {
      if (!committed_) {
        failure = VFW_E_NOT_COMMITTED;
        break;
      }
      if (freeList_) break;
      if (failWhenEmpty_) {
        owner_->OnNoBuffer();
        failure = VFW_E_TIMEOUT;
        break;
      }
      if (growOnDemand_) {
        if (!CreateBuffer()) {
          failure = E_OUTOFMEMORY;
          break;
        }
        // The raised count stays, so the next Commit creates the larger pool from the start.
        owner_->OnGrow(++bufferCount_);
        break;
      }
      // Reported once per call, however often the loop wakes without a buffer.
      if (!waited) owner_->OnWaitBegin(buffersInUse_);
      waited = true;
      lock.WaitForRelease();
    }
    if (waited) {
      owner_->OnWaitEnd();
      // One Decommit wakes one waiter of the auto-reset event; pass the wake-up on to the next.
      if (FAILED(failure)) SetEvent(bufferReleased_);
    }
    if (FAILED(failure)) return failure;
  }

  Sample* sample = freeList_;
  freeList_ = sample->next_;
  sample->next_ = nullptr;
  --freeCount_;
  // Also sets the reference count to 1, which is the caller's reference.
  sample->Reset();
  ++buffersInUse_;
  inUse_.emplace(sample->serial_, sample);
  if (buffersInUse_ > highestInUse_) {
    highestInUse_ = buffersInUse_;
    owner_->OnNewMaximum(highestInUse_, bufferCount_);
  }
  // Each sample in use keeps the owner, and so this allocator, alive.
  AddRef();
  *out = sample;
  return S_OK;
}

// Reached from Sample::Release when the count hits zero. It undoes the bookkeeping of GetBuffer,
// including the reference on the owner.
HRESULT Allocator::ReleaseBuffer(IMediaSample* buffer) {
  if (!buffer) return E_POINTER;
  auto* sample = dynamic_cast<Sample*>(buffer);
  {
    Lock lock(*this);
    const auto entry = sample ? inUse_.find(sample->serial_) : inUse_.end();
    // Refuses samples of another class or allocator and those already returned, before any count
    // changes.
    if (entry == inUse_.end() || entry->second != sample) return E_INVALIDARG;
    inUse_.erase(entry);
    --buffersInUse_;
    if (committed_ && freeCount_ <= freeListCap_ && sample->generation_ == generation_) {
      // Reset does not touch the media type, so it is dropped here or the next user would inherit
      // it.
      sample->DetachMediaType();
      sample->next_ = freeList_;
      freeList_ = sample;
      ++freeCount_;
    } else {
      delete sample;
    }
    SetEvent(bufferReleased_);
  }
  // Outside the lock's scope, since this may destroy the owner and this allocator, and the lock
  // still needs the mutex on its way out.
  Release();
  return S_OK;
}

HRESULT Allocator::SetFailWhenEmpty(BOOL fail) {
  Lock lock(*this);
  failWhenEmpty_ = fail != FALSE;
  return S_OK;
}

HRESULT Allocator::GetFailWhenEmpty(BOOL* fail) {
  if (!fail) return E_POINTER;
  Lock lock(*this);
  *fail = failWhenEmpty_ ? TRUE : FALSE;
  return S_OK;
}

HRESULT Allocator::SetGrowOnDemand(BOOL grow) {
  Lock lock(*this);
  growOnDemand_ = grow != FALSE;
  return S_OK;
}

HRESULT Allocator::GetGrowOnDemand(BOOL* grow) {
  if (!grow) return E_POINTER;
  Lock lock(*this);
  *grow = growOnDemand_ ? TRUE : FALSE;
  return S_OK;
}

// Called with the lock held. The serial advances only on success; it is the sample's key in the
// in-use map.
bool Allocator::CreateBuffer() {
  Sample* sample = Sample::Create(this, bufferSize_, alignment_, prefix_, nextSerial_, generation_);
  if (!sample) return false;
  ++nextSerial_;
  sample->next_ = freeList_;
  freeList_ = sample;
  ++freeCount_;
  return true;
}

void Allocator::DestroyFreeList() {
  while (Sample* sample = freeList_) {
    freeList_ = sample->next_;
    delete sample;
  }
  freeCount_ = 0;
}

}  // namespace RyxFlvSDK
