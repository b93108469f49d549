#pragma once
// The heap behind every memory-pool block. The C library heap serves as the foundation's private
// heap: it is thread-safe and exists before the first call, so there is nothing to create.

#include <cstddef>

namespace NW {

class Win32Allocator {
public:
    // A zero-filled block; throws NWException ("Win32Allocator::Allocate()",
    // "Failed to allocate memory block!") when the heap is exhausted. Never retries: exhaustion
    // is the heap's only failure and retrying it could spin for ever.
    static void* Allocate(size_t bytes);
    // Reports exhaustion as Allocate does, for a size no heap can serve.
    [[noreturn]] static void Exhausted();
    // A null block is ignored.
    static void Free(void* block);
};

}  // namespace NW
