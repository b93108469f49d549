#include "media/framework/AlignedAlloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

// Block layout: [padding][address of the raw allocation][size bytes]. The slot before the
// returned pointer holds a full pointer, so blocks work at any address width.
void* AlignedAlloc(std::size_t alignment, std::size_t size) {
  constexpr std::size_t kSlot = sizeof(void*);
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
  if (size > std::numeric_limits<std::size_t>::max() - alignment - kSlot) return nullptr;
  auto* raw = static_cast<std::byte*>(std::malloc(size + alignment - 1 + kSlot));
  if (!raw) return nullptr;
  const auto first = reinterpret_cast<std::uintptr_t>(raw) + kSlot;
  auto* block = reinterpret_cast<std::byte*>((first + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1));
  std::memcpy(block - kSlot, &raw, kSlot);
  std::memset(block, 0, size);
  return block;
}

void* MemAlloc(std::size_t size) { return AlignedAlloc(1, size); }

void* MemCalloc(std::size_t count, std::size_t size) {
  if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
  return AlignedAlloc(1, count * size);
}

void AlignedFree(void* pointer) {
  if (!pointer) return;
  void* raw;
  std::memcpy(&raw, static_cast<std::byte*>(pointer) - sizeof(void*), sizeof(void*));
  std::free(raw);
}
