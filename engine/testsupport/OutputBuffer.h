#pragma once
// A buffer of the allocator an output pin uses, for the stand-ins' deliveries: taken outside the
// filter mutex, because GetBuffer may wait until a sample comes back from downstream.
#include "media/framework/BaseFilter.h"
#include "media/framework/OutputPin.h"

namespace lvtest {

// VFW_E_NOT_CONNECTED when the pin has no allocator.
inline HRESULT GetOutputBuffer(ryxcommon::DS::BaseFilter* filter, ryxcommon::DS::OutputPin& pin,
                               ComPtr<IMediaSample>& buffer) {
  ComPtr<IMemAllocator> allocator;
  {
    ryxcommon::DS::FilterLock lock(filter);
    allocator = pin.AllocatorInUse();
  }
  if (!allocator) return VFW_E_NOT_CONNECTED;
  return allocator->GetBuffer(&buffer.p(), nullptr, nullptr, 0);
}

}  // namespace lvtest
