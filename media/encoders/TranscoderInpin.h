#pragma once
// The input pin the older audio transcoders share: its type is fixed by its own connection or by
// the output side, it offers the fixed type alone or else the filter's preferred types, and it
// names one property page.
#include <vector>

#include "media/framework/InputPin.h"
#include "platform/dshow/ConfigInterfaces.h"

namespace RyxTranscoder {

class TranscoderOutpin;

class TranscoderInpin : public ryxcommon::DS::InputPin, public ISpecifyPropertyPages {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return BasePin::AddRef(); }
  ULONG Release() override { return BasePin::Release(); }

  // Also clears both pins' types when nothing else holds them.
  HRESULT Disconnect() override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT GetPages(CAUUID* pages) override;
  void RebuildMediaTypes() override;

  // With the filter mutex held.
  const ryxcommon::DS::MediaType& FixedType() const { return m_fixed; }
  void Fix(ryxcommon::DS::MediaType type, const char16_t* name);
  void Unfix();

 protected:
  TranscoderInpin(ryxcommon::DS::BaseFilter* filter, const CLSID& page, std::vector<ryxcommon::DS::MediaType> preferred);
  // The filter's output pin, linked when it is built.
  TranscoderOutpin& Output() const { return *m_outpin; }

 private:
  friend class TranscoderOutpin;

  const CLSID m_page;
  const std::vector<ryxcommon::DS::MediaType> m_preferredTypes;
  ryxcommon::DS::MediaType m_fixed;  // the connection type, also while fixed by the output
  TranscoderOutpin* m_outpin = nullptr;
};

// The offered list: the fixed type alone, else the preferred types; an open enumerator goes out
// of sync when the count changes.
void OfferTypes(ryxcommon::DS::BasePin& pin, std::vector<ryxcommon::DS::MediaType>& offered,
                const ryxcommon::DS::MediaType& fixed, const std::vector<ryxcommon::DS::MediaType>& preferred);

}  // namespace RyxTranscoder
