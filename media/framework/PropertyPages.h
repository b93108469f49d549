#pragma once
// ISpecifyPropertyPages::GetPages of a filter with one property page.
#include "platform/dshow/Types.h"

namespace ryxcommon::DS {

// One element, the page's class id, in a CoTaskMemAlloc block the caller frees. Out of memory:
// count 0, a null block and E_OUTOFMEMORY.
HRESULT GetSinglePropertyPage(REFCLSID page, CAUUID* pages);

}  // namespace ryxcommon::DS
