#pragma once
// Builds a test filter through the framework's creation rule and hands it out typed.
#include "media/framework/BaseFilter.h"

namespace lvtest {

template <class T, class... Args>
ComPtr<T> CreateTestFilter(LONG* objectCounter, Args&&... args) {
  IBaseFilter* filter = nullptr;
  if (FAILED(ryxcommon::DS::CreateFilter<T>(objectCounter, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter),
                                            std::forward<Args>(args)...)))
    return {};
  ComPtr<T> typed;
  typed.Attach(static_cast<T*>(filter));
  return typed;
}

}  // namespace lvtest
