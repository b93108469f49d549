/*
 * Serves blocks from the C library heap and turns a failed allocation into a fatal log entry
 * followed by an exception.
 */
#include "NWMP/Win32Allocator.h"

#include <cstdlib>

#include "NWMP/NWException.h"
#include "NWMP/NWLogFunctions.h"

namespace NW {

void* Win32Allocator::Allocate(size_t bytes)
{
    // calloc may return null for zero bytes, which would pass for exhaustion here.
    void* block = std::calloc(1, bytes ? bytes : 1);
    if (!block) Exhausted();
    return block;
}

void Win32Allocator::Exhausted()
{
    nw_log_fatal(__FILE__, __LINE__, "NW::Win32Allocator::Allocate", "Failed to allocate memory block!");
    throw NWException("Win32Allocator::Allocate()", "Failed to allocate memory block!");
}

void Win32Allocator::Free(void* block) { std::free(block); }

}  // namespace NW
