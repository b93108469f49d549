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
#include <initializer_list>
#include <memory>
#include <vector>

#include "media/encoders/EncoderInputPin.h"
#include "media/encoders/EncoderOutputPin.h"
#include "media/encoders/EncoderPreviewPin.h"
#include "media/encoders/InputFrameGate.h"
#include "media/framework/BaseFilter.h"
#include "media/framework/InterfaceArray.h"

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

  // Video types of the sub-types at the input's size and frame duration; with the input
  // unconnected, at size 0, or with a zeroed VideoInfo block when `blankUnconnected`.
  std::vector<ryxcommon::DS::MediaType> TypesAtInputSize(std::initializer_list<GUID> subtypes, bool blankUnconnected);

  // The unconnected lists of the three kinds of pin. The output list may depend on the input's
  // connection, the preview list too.
  virtual std::vector<ryxcommon::DS::MediaType> InputMediaTypes() = 0;
  virtual std::vector<ryxcommon::DS::MediaType> OutputMediaTypes() = 0;
  virtual std::vector<ryxcommon::DS::MediaType> PreviewMediaTypes() = 0;
  // The output type check of a type for stream `stream`: `connecting` for a type given to
  // Connect, else for QueryAccept.
  virtual bool AcceptsOutputType(int stream, const AM_MEDIA_TYPE& type, bool connecting) = 0;
  // The type an output pin proposes for stream `stream` when the caller gives none.
  virtual ryxcommon::DS::MediaType BuildOutputType(int stream) = 0;
  // The preview type check: `connecting` for a type given to Connect, else for QueryAccept.
  virtual bool AcceptsPreviewType(const AM_MEDIA_TYPE& type, bool connecting) = 0;
  // One input sample.
  virtual HRESULT ReceiveSample(IMediaSample* sample) = 0;
  // The bundle of an input sample: only a marked payload of a whole array from an allocator with
  // a prefix byte. False otherwise.
  bool ReadBundle(IMediaSample* sample, InterfaceArray* bundle);
  // The allocator an output pin asks for, from the connection type's picture size: at least two
  // buffers.
  virtual void DecideOutputAllocator(int stream, ALLOCATOR_PROPERTIES& properties);

 protected:
  EncoderFilter(IUnknown* outer, LONG* objectCounter, REFCLSID classId);
  ~EncoderFilter() override;

  // Builds the offered lists of the pins made by the constructor.
  void InitializePins();

  // The output pins' references on the filter.
  LONG SelfReferences() const override { return m_outputCount; }

  // Raises a graph event (parameters 0, 0) through the graph's IMediaEventSink.
  void NotifyGraph(LONG code);
  // The gate's verdict on a frame, raising the wrong-timestamp event (0x8003) when the gate asks
  // for it. True when the frame goes on.
  bool AdmitFrame(InputFrameGate& gate, REFERENCE_TIME start, LONG length, LONG frameRate);

  // The stream whose pictures the preview shows, and a request to change it, taken at the next
  // frame (with the filter mutex held).
  LONG PreviewStream() const { return m_previewStream; }
  LONG RequestedPreviewStream() const { return m_requestedPreview; }
  void RequestPreviewStream(LONG stream);
  // Applies a waiting request: the preview connection moves to width x height (the requested
  // stream's size) and that stream becomes the preview stream; a renderer that cannot change
  // while running drops the request. False when this frame gets no preview (the request waits).
  bool SwitchPreviewStream(LONG width, LONG height);

 private:
  friend class EncoderOutputPin;
  // After a successful output connection: appends the next spare output pin.
  void AddOutputPin();

  EncoderInputPin m_input{this};
  EncoderPreviewPin m_preview{this};
  std::vector<std::unique_ptr<EncoderOutputPin>> m_outputs;
  std::atomic<LONG> m_outputCount{0};
  int m_outputNumber = 0;
  bool m_previewRequest = false;
  LONG m_requestedPreview = 0;
  LONG m_previewStream = 0;
};

// A video type of the sub-type with a zeroed VideoInfo block.
ryxcommon::DS::MediaType EmptyVideoType(REFGUID subtype);

// The media-type check the three pins share: a listed type matches partially, and the type has
// a format block of at least a VIDEOINFOHEADER and a picture of non-zero width and height.
HRESULT CheckEncoderMediaType(const std::vector<ryxcommon::DS::MediaType>& offered, const AM_MEDIA_TYPE* type);

}  // namespace ryxds
