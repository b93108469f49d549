#pragma once
// An output pin of the encoder filter pattern: one stream, named "Output%d". It connects only
// after the input, proposes the filter's type for its stream (or checks the caller's), takes the
// downstream allocator (else its own) with the buffers the filter decides, and on
// success makes the filter add the next spare output pin. Seeking goes to the input's upstream.
#include <string>

#include "media/framework/OutputPin.h"

namespace ryxds {

class EncoderFilter;

// Holds the pin's id; a base of the pin so that it is built before the pin that points at it.
struct EncoderPinName {
  explicit EncoderPinName(std::u16string text) : m_idText(std::move(text)) {}
  std::u16string m_idText;
};

class EncoderOutputPin final : private EncoderPinName, public ryxcommon::DS::OutputPin {
 public:
  // number: the output pin number, 1 for the first.
  EncoderOutputPin(EncoderFilter* filter, int number);

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;

  // Connected: the connection type alone; else the filter's output list.
  void RebuildMediaTypes() override;

 protected:
  HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;
  bool AcceptsOutputType(const AM_MEDIA_TYPE& type) override;
  void DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) override;

 private:
  EncoderFilter* const m_owner;
};

}  // namespace ryxds
