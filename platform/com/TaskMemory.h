#pragma once
// The COM task allocator: blocks that pass between components (format blocks of media types,
// strings handed to callers) are allocated and freed with it.
#include <string_view>

#include "platform/com/Unknown.h"

LPVOID CoTaskMemAlloc(SIZE_T size);  // null when out of memory; a 0-byte request gives a block
LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size);
void CoTaskMemFree(LPVOID block);  // null is allowed
// A zero-terminated copy of the text in a task block (the form texts handed to callers take);
// null when out of memory.
LPOLESTR CoTaskMemText(std::u16string_view text);

struct IMalloc : public IUnknown {
  virtual void* Alloc(SIZE_T size) = 0;
  virtual void* Realloc(void* block, SIZE_T size) = 0;
  virtual void Free(void* block) = 0;
  virtual SIZE_T GetSize(void* block) = 0;  // (SIZE_T)-1 for null
  virtual int DidAlloc(void* block) = 0;    // -1: cannot tell
  virtual void HeapMinimize() = 0;

 protected:
  ~IMalloc() = default;
};
LV_DECLARE_UUID(IMalloc, "{00000002-0000-0000-C000-000000000046}");

constexpr DWORD MEMCTX_TASK = 1;

// The process's task allocator (the same blocks as CoTaskMemAlloc); E_INVALIDARG for another
// memory context.
HRESULT CoGetMalloc(DWORD memoryContext, IMalloc** malloc);
