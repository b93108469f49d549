/*
 * Rejects a null type and otherwise lets AcceptVideoType judge it against the offered list.
 */
#include "media/filters/FrameInputPin.h"

namespace ryxds {

HRESULT FrameInputPin::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return type && AcceptVideoType(m_mediaTypes, *type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

}  // namespace ryxds
