#pragma once
// Zero-filled allocation at a chosen alignment. Blocks from AlignedAlloc, MemAlloc and MemCalloc
// are freed only with AlignedFree.
#include <cstddef>

// `alignment` is a power of two (1 for none). Null when the allocation fails or the request
// cannot be represented; nothing is zeroed then.
void* AlignedAlloc(std::size_t alignment, std::size_t size);
void* MemAlloc(std::size_t size);
void* MemCalloc(std::size_t count, std::size_t size);  // null when count x size overflows
void AlignedFree(void* pointer);                       // null is allowed
