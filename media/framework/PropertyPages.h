#pragma once
// ISpecifyPropertyPages::GetPages of a filter or pin with a fixed list of property pages.
#include "platform/dshow/Types.h"

namespace ryxcommon::DS {

// One element, the page's class id, in a CoTaskMemAlloc block the caller frees. Out of memory:
// count 0, a null block and E_OUTOFMEMORY.
HRESULT GetSinglePropertyPage(REFCLSID page, CAUUID* pages);
// The same for a list of `count` pages.
HRESULT GetPropertyPages(const CLSID* list, ULONG count, CAUUID* pages);

}  // namespace ryxcommon::DS
