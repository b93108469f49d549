/*
 * Copies a fixed list of page class ids into task memory for the caller; a single page is passed
 * as a list of one.
 */
#include "media/framework/PropertyPages.h"

#include "platform/com/TaskMemory.h"

namespace ryxcommon::DS {

HRESULT GetSinglePropertyPage(REFCLSID page, CAUUID* pages) { return GetPropertyPages(&page, 1, pages); }

HRESULT GetPropertyPages(const CLSID* list, ULONG count, CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * count));
  if (!pages->pElems) {
    // The zero count matches the null block, so code that walks the array reads nothing.
    pages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  for (ULONG i = 0; i < count; ++i) pages->pElems[i] = list[i];
  pages->cElems = count;
  return S_OK;
}

}  // namespace ryxcommon::DS
