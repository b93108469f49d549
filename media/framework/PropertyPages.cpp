#include "media/framework/PropertyPages.h"

#include "platform/com/TaskMemory.h"

namespace ryxcommon::DS {

HRESULT GetSinglePropertyPage(REFCLSID page, CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
  if (!pages->pElems) {
    pages->cElems = 0;
    return E_OUTOFMEMORY;
  }
  pages->pElems[0] = page;
  pages->cElems = 1;
  return S_OK;
}

}  // namespace ryxcommon::DS
