#pragma once
// The output pin the older audio transcoders share: the fixed type (set from the input's
// connection or through SetFormat), the property page, the allocator correction and GetFormat.
// The filter's own pin adds its type rules, SetFormat and the capabilities.
#include <vector>

#include "media/encoders/TranscoderInpin.h"
#include "media/framework/OutputPin.h"

namespace RyxTranscoder {

class TranscoderOutpin : public ryxcommon::DS::OutputPin, public ISpecifyPropertyPages, public IAMStreamConfig {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return BasePin::AddRef(); }
  ULONG Release() override { return BasePin::Release(); }

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect() override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT GetPages(CAUUID* pages) override;
  void RebuildMediaTypes() override;
  HRESULT GetFormat(AM_MEDIA_TYPE** type) override;

  // With the filter mutex held.
  bool FormatSet() const { return m_formatSet; }
  const ryxcommon::DS::MediaType& FixedType() const { return m_fixed; }
  void Fix(ryxcommon::DS::MediaType type, const char16_t* name);
  // Neither pin connected and no format set: both types cleared, names "Input" and "Output".
  void ResetWhenIdle();

 protected:
  // minimumBuffer: the least buffer size asked of the allocator.
  TranscoderOutpin(ryxcommon::DS::BaseFilter* filter, TranscoderInpin* input, const CLSID& page,
                   std::vector<ryxcommon::DS::MediaType> preferred, LONG minimumBuffer);

  bool ReadyToConnect() override { return true; }
  void DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) override;

  TranscoderInpin* const m_inputPin;
  bool m_formatSet = false;

 private:
  const CLSID m_page;
  const std::vector<ryxcommon::DS::MediaType> m_preferredTypes;
  const LONG m_minimumBuffer;
  ryxcommon::DS::MediaType m_fixed;
};

}  // namespace RyxTranscoder
