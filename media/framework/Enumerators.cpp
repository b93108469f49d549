/*
 * Supplies the shared enumerator with an item count and the item at an index, both read live from
 * the filter or pin; position and version checks stay in the base template.
 */
#include "media/framework/Enumerators.h"

namespace ryxcommon::DS {

ULONG EnumPins::CountOf(BaseFilter* filter) {
  const int count = filter->GetPinCount();
  return count > 0 ? static_cast<ULONG>(count) : 0;
}

HRESULT EnumPins::Fetch(ULONG position, IPin** pin) {
  BasePin* found = EnumeratedObject()->GetPin(static_cast<int>(position));
  if (!found) return VFW_E_ENUM_OUT_OF_SYNC;
  *pin = found;
  found->AddRef();
  return S_OK;
}

ULONG EnumMediaTypes::CountOf(BasePin* pin) {
  const int count = pin->GetMediaTypeCount();
  return count > 0 ? static_cast<ULONG>(count) : 0;
}

HRESULT EnumMediaTypes::Fetch(ULONG position, AM_MEDIA_TYPE** type) {
  MediaType entry;
  // Anything but S_OK, failures included, ends the walk quietly.
  if (EnumeratedObject()->GetMediaType(static_cast<int>(position), &entry) != S_OK) return S_FALSE;
  *type = entry.CopyToNewRecord();
  return *type ? S_OK : S_FALSE;
}

}  // namespace ryxcommon::DS
