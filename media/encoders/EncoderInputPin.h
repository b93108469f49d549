#pragma once
// The input pin of the encoder filter pattern. It connects first (never while an output or the
// preview is connected), hands every sample to its filter, and passes end-of-stream, flushes and
// new segments to every connected output and then to the preview.
#include "media/framework/InputPin.h"

namespace ryxds {

class EncoderFilter;

class EncoderInputPin final : public ryxcommon::DS::InputPin {
 public:
  explicit EncoderInputPin(EncoderFilter* filter);

  HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  // Also takes down every output and preview connection, through the graph.
  HRESULT Disconnect() override;
  // The output pins, in list order.
  HRESULT QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // No requirement but a 1-byte prefix, room for the bundle flag.
  HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT ReceiveCanBlock() override;

  void RebuildMediaTypes() override;

 private:
  // The call on the peer of every connected output pin, then on the preview pin's peer.
  template <class Call>
  HRESULT FanOut(Call call);

  EncoderFilter* const m_owner;
};

}  // namespace ryxds
