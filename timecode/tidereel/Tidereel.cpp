// The plug-in library's export; everything else in the library is hidden (Tidereel.map).
#include "timecode/tidereel/CTimecodeReader.h"

extern "C" __attribute__((visibility("default"))) HRESULT PrepareTimecodeReaderInstance(const CLSID* classId,
                                                                                       const IID* interfaceId,
                                                                                       void** out) {
  // Only the null class id names our reader; anything else creates nothing and leaves out alone.
  if (!classId || *classId != GUID_NULL) return CLASS_E_CLASSNOTAVAILABLE;
  if (!interfaceId) {
    if (out) *out = nullptr;
    return E_INVALIDARG;
  }
  return CTimecodeReader::CreateInstance(*interfaceId, out);
}
