#pragma once
// The common base of the grabber's pins: the media-type rows they accept, the connection type
// held in one of the pin's two format buffers, and the one-entry type list it offers.
#include "media/framework/BasePin.h"
#include "media/framework/MediaType.h"

namespace MediaGrabber {

class Filter;

// The connection rows: uncompressed video with a full VIDEOINFOHEADER, or interleaved DV with a
// full DVINFO.
bool IsVideoType(const AM_MEDIA_TYPE& type);
bool IsDvType(const AM_MEDIA_TYPE& type);

// The grabber has no property page: an empty list and E_NOTIMPL.
HRESULT NoPropertyPages(CAUUID* pages);

class Pin : public ryxcommon::DS::BasePin {
 public:
  // Without a format block: a zeroed type and VFW_E_NOT_CONNECTED.
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  // Offers exactly the current media type.
  void RebuildMediaTypes() override;

  // With the filter mutex held.
  const ryxcommon::DS::MediaType& CurrentType() const { return m_mediaType; }
  // Takes the row's major and format types, the offered subtype, flags and sample size, and the
  // first bytes of the offered format block.
  void SetType(const AM_MEDIA_TYPE& offered, REFGUID majorType, REFGUID formatType, ULONG formatSize);
  void CopyType(const ryxcommon::DS::MediaType& type) { m_mediaType = type; }
  void ClearType();
  void DropConnection();

 protected:
  Pin(Filter* filter, LPCWSTR id, PIN_DIRECTION direction);
  virtual bool Accepts(const AM_MEDIA_TYPE& type) const = 0;

  Filter* const m_grabber;
};

}  // namespace MediaGrabber
