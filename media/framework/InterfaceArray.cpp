/*
 * Starts an array empty and adjusts the reference counts of its occupied slots, skipping null
 * ones.
 */
#include "media/framework/InterfaceArray.h"

#include <algorithm>

namespace {

// Bounds the count: -3 gives 0, 12 gives 10.
int LiveSlots(LONG count) { return static_cast<int>(std::clamp<LONG>(count, 0, InterfaceArray::kSlots)); }

}  // namespace

InterfaceArray::InterfaceArray() : count(0), samples{} {}

void InterfaceArray::AddRefAll() {
  for (int i = 0; i < LiveSlots(count); ++i)
    if (samples[i]) samples[i]->AddRef();
}

void InterfaceArray::ReleaseAll() {
  for (int i = 0; i < LiveSlots(count); ++i)
    if (samples[i]) samples[i]->Release();
}
