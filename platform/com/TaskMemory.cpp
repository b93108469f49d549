/*
 * Implements the COM task allocator over malloc, realloc and free. Each block starts with a hidden
 * header holding the requested size, and callers get the address just past it. The IMalloc object
 * forwards to the same free functions, so blocks from either route can be mixed. They must not be
 * passed to plain free, because their address is not the one malloc returned.
 */
#include "platform/com/TaskMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Each block carries its size in front, for GetSize; the header keeps 16-byte alignment.
constexpr std::size_t kHeader = 16;

// Valid only for pointers that Finish returned; any other address would step back into foreign
// memory.
std::byte* RawOf(void* block) { return static_cast<std::byte*>(block) - kHeader; }

SIZE_T SizeOf(void* block) {
  SIZE_T size;
  std::memcpy(&size, RawOf(block), sizeof size);
  return size;
}

// Stores the size and steps past the header; null passes through, so callers need no check of
// their own.
void* Finish(void* raw, SIZE_T size) {
  if (!raw) return nullptr;
  std::memcpy(raw, &size, sizeof size);
  return static_cast<std::byte*>(raw) + kHeader;
}

class TaskAllocator final : public IMalloc {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == uuidof<IMalloc>()) {
      *ppv = static_cast<IMalloc*>(this);
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // One allocator lives for the whole process; counting references would change nothing.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  void* Alloc(SIZE_T size) override { return CoTaskMemAlloc(size); }
  void* Realloc(void* block, SIZE_T size) override { return CoTaskMemRealloc(block, size); }
  void Free(void* block) override { CoTaskMemFree(block); }
  SIZE_T GetSize(void* block) override { return block ? SizeOf(block) : static_cast<SIZE_T>(-1); }
  int DidAlloc(void*) override { return -1; }
  void HeapMinimize() override {}
};

}  // namespace

LPVOID CoTaskMemAlloc(SIZE_T size) {
  // Without this test the addition could wrap round and give a tiny block for a huge request.
  if (size > SIZE_MAX - kHeader) return nullptr;
  return Finish(std::malloc(size + kHeader), size);
}

LPOLESTR CoTaskMemText(std::u16string_view text) {
  // Room for the terminator too: three characters take (3 + 1) * 2 = 8 bytes.
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!copy) return nullptr;
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = 0;
  return copy;
}

LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size) {
  if (!block) return CoTaskMemAlloc(size);
  if (size > SIZE_MAX - kHeader) return nullptr;
  // If realloc fails, the old block and its recorded size stay valid and still belong to the
  // caller. Size 0 does not free: it leaves a block with only the header.
  return Finish(std::realloc(RawOf(block), size + kHeader), size);
}

void CoTaskMemFree(LPVOID block) {
  if (block) std::free(RawOf(block));
}

HRESULT CoGetMalloc(DWORD memoryContext, IMalloc** malloc) {
  if (!malloc) return E_POINTER;
  if (memoryContext != MEMCTX_TASK) {
    *malloc = nullptr;
    return E_INVALIDARG;
  }
  // Created once, on the first valid request, and shared by all callers.
  static TaskAllocator allocator;
  *malloc = &allocator;
  return S_OK;
}
