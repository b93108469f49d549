#pragma once
// The pattern of the video encoder filters: one input pin ("Input", pin 0), one preview pin
// ("Preview", pin 1) with a delivery thread of its own, and output pins "Output1", "Output2", ...
// from pin 2 on, one per connected stream plus one spare. Each successful output connection adds
// the next spare pin; every output pin holds one reference on the filter, so the filter dies when
// only those references are left.
//
// A filter derives from EncoderFilter, answers the hooks below (all called with the filter mutex
// held) and calls InitializePins at the end of its constructor, once the hooks can run. Start and
// stop actions are BaseFilter's StartStreaming and StopStreaming.
#include <atomic>
#include <memory>
#include <vector>

#include "media/encoders/EncoderInputPin.h"
#include "media/encoders/EncoderOutputPin.h"
#include "media/encoders/EncoderPreviewPin.h"
#include "media/framework/BaseFilter.h"

namespace ryxds {

class EncoderFilter : public ryxcommon::DS::BaseFilter {
 public:
  // The input pin, the preview pin, then the output pins.
  int GetPinCount() override;
  ryxcommon::DS::BasePin* GetPin(int index) override;

  EncoderInputPin& Input() { return m_input; }
  EncoderPreviewPin& Preview() { return m_preview; }
  // With the filter mutex held.
  int OutputPinCount() const { return static_cast<int>(m_outputs.size()); }
  EncoderOutputPin* Output(int position) const;
  // The pin's position in the output list, which is its stream index; -1 for a stranger.
  int PositionOf(const EncoderOutputPin* pin) const;

  // The unconnected lists of the three kinds of pin. The output list may depend on the input's
  // connection, the preview list too.
  virtual std::vector<ryxcommon::DS::MediaType> InputMediaTypes() = 0;
  virtual std::vector<ryxcommon::DS::MediaType> OutputMediaTypes() = 0;
  virtual std::vector<ryxcommon::DS::MediaType> PreviewMediaTypes() = 0;
  // The output type check of a proposed type for stream `stream`.
  virtual bool AcceptsOutputType(int stream, const AM_MEDIA_TYPE& type) = 0;
  // The type an output pin proposes for stream `stream` when the caller gives none.
  virtual ryxcommon::DS::MediaType BuildOutputType(int stream) = 0;
  // The preview type check: `connecting` for a type given to Connect, else for QueryAccept.
  virtual bool AcceptsPreviewType(const AM_MEDIA_TYPE& type, bool connecting) = 0;
  // One input sample.
  virtual HRESULT ReceiveSample(IMediaSample* sample) = 0;

 protected:
  EncoderFilter(IUnknown* outer, LONG* objectCounter, REFCLSID classId);
  ~EncoderFilter() override;

  // Builds the offered lists of the pins made by the constructor.
  void InitializePins();

  // The output pins' references on the filter.
  LONG SelfReferences() const override { return m_outputCount; }

 private:
  friend class EncoderOutputPin;
  // After a successful output connection: appends the next spare output pin.
  void AddOutputPin();

  EncoderInputPin m_input{this};
  EncoderPreviewPin m_preview{this};
  std::vector<std::unique_ptr<EncoderOutputPin>> m_outputs;
  std::atomic<LONG> m_outputCount{0};
  int m_outputNumber = 0;
};

// The media-type check the three pins share: a listed type matches partially, and the type has
// a format block of at least a VIDEOINFOHEADER and a picture of non-zero width and height.
HRESULT CheckEncoderMediaType(const std::vector<ryxcommon::DS::MediaType>& offered, const AM_MEDIA_TYPE* type);

}  // namespace ryxds
