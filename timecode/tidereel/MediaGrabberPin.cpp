/*
 * Holds what the grabber's pins share: the two type tests, and the care of the pin's media type
 * with the list made from it. SetType and ClearType change the type and then rebuild the list, so
 * the two stay in step.
 */
#include "timecode/tidereel/MediaGrabberPin.h"

#include <algorithm>
#include <cstring>

#include "media/framework/MediaTypeFunctions.h"
#include "platform/dshow/Formats.h"
#include "platform/dshow/Guids.h"
#include "timecode/tidereel/MediaGrabberFilter.h"

namespace MediaGrabber {

using ryxcommon::DS::MediaType;
using ryxcommon::DS::MediaTypeRecord;

bool IsVideoType(const AM_MEDIA_TYPE& type) {
  // The size test guards later reads of the header: 88 bytes pass, 87 do not.
  return type.majortype == MEDIATYPE_Video && type.formattype == FORMAT_VideoInfo && type.pbFormat &&
         type.cbFormat >= sizeof(VIDEOINFOHEADER);
}

bool IsDvType(const AM_MEDIA_TYPE& type) {
  return type.majortype == MEDIATYPE_Interleaved && type.formattype == FORMAT_DvInfo && type.pbFormat &&
         type.cbFormat >= sizeof(DVINFO);
}

HRESULT NoPropertyPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  pages->cElems = 0;
  pages->pElems = nullptr;
  return E_NOTIMPL;
}

Pin::Pin(Filter* filter, LPCWSTR id, PIN_DIRECTION direction)
    : BasePin(filter, id, direction), m_grabber(filter) {
  RebuildMediaTypes();
}

HRESULT Pin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  ryxcommon::DS::FilterLock lock(m_grabber);
  // A missing format block is the sign that no type is held.
  if (!m_mediaType.pbFormat) {
    std::memset(type, 0, sizeof(*type));
    return VFW_E_NOT_CONNECTED;
  }
  // The caller gets a copy and has to free its format block.
  CopyMediaType(&m_mediaType, type, false);
  return S_OK;
}

HRESULT Pin::CheckMediaType(const AM_MEDIA_TYPE* type) {
  return type && Accepts(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// CopyType does not call this, so the list keeps its old entry until a rebuild.
void Pin::RebuildMediaTypes() { m_mediaTypes.assign(1, m_mediaType); }

void Pin::SetType(const AM_MEDIA_TYPE& offered, REFGUID majorType, REFGUID formatType, ULONG formatSize) {
  MediaType type(MediaTypeRecord{majorType, offered.subtype, formatType, formatSize, TRUE});
  type.bFixedSizeSamples = offered.bFixedSizeSamples;
  type.bTemporalCompression = offered.bTemporalCompression;
  type.lSampleSize = offered.lSampleSize;
  // The smaller size bounds the copy: from a 100-byte block offered to an 88-byte row, the first
  // 88 bytes are taken.
  std::memcpy(type.pbFormat, offered.pbFormat, std::min<ULONG>(formatSize, offered.cbFormat));
  m_mediaType = type;
  RebuildMediaTypes();
}

void Pin::ClearType() {
  m_mediaType = MediaType();
  m_mediaType.formattype = GUID_NULL;
  RebuildMediaTypes();
}

// Leaves the media type alone; ClearType is the separate step for that.
void Pin::DropConnection() {
  m_connected.Reset();
  m_allocatorInUse.Reset();
}

}  // namespace MediaGrabber
