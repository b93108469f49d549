// Device timecode: no plug-in host yet, so no capture device gets a timecode reader.
#include "engine/VendaroCore.h"

namespace VDCore {

HRESULT VendaroCore::AttachTimecodeReader(IBaseFilter*, IBaseFilter** reader) {
  if (reader) *reader = nullptr;
  return E_FAIL;
}

}  // namespace VDCore
