#pragma once
// The resize filter: every planar 4:2:0 frame scaled to the sizes of up to ten output streams at
// once, delivered as one bundle sample whose payload names one picture per stream. Streams that
// ask for one size share its picture; a stream asking for the input size gets a copy.
#include <vector>

#include "media/filters/FrameOutputPin.h"
#include "media/filters/IResize.h"
#include "media/filters/ResizeScaler.h"
#include "media/filters/SizeGroup.h"
#include "media/filters/VideoProcessingFilter.h"
#include "media/framework/DebugLog.h"
#include "media/framework/InterfaceArray.h"

namespace ryxds {

class FilterResize;

class PinInputResize final : public FrameInputPin {
 public:
  explicit PinInputResize(FilterResize* filter);
};

class PinOutputResize final : public FrameOutputPin {
 public:
  PinOutputResize(FilterResize* filter, PinInputResize* input);

  // Unconnected input: the three subtypes without a format; connected input: full types of the
  // primary size; connected output: its connection type.
  void RebuildMediaTypes() override;

 protected:
  // Without a proposal, the input's subtype at the first listed size.
  HRESULT ProposeMediaType(const AM_MEDIA_TYPE* requested, ryxcommon::DS::MediaType* proposal) override;
  bool AcceptsOutputType(const AM_MEDIA_TYPE& type) override;
  // Buffers for the largest picture of the configured streams, with the prefix byte that marks
  // a bundle.
  void DecideAllocatorProperties(ALLOCATOR_PROPERTIES& properties) override;

 private:
  FilterResize* const m_owner;
};

class FilterResize final : public VideoProcessingFilter, public IResize {
 public:
  static constexpr ULONG kPersistedSize = 9;
  static constexpr int kMaxStreams = InterfaceArray::kSlots;

  static HRESULT CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv);

  FilterResize(IUnknown* outer, LONG* objectCounter);
  ~FilterResize() override;

  LV_DELEGATING_UNKNOWN

  HRESULT set_OutputStreams(int count) override;
  HRESULT get_InputSize(int* width, int* height) override;
  HRESULT get_size(int index, SIZE* size) override;
  HRESULT set_size(int count, const SIZE* sizes) override;
  HRESULT get_UserFlag(BYTE* flag) override;
  HRESULT set_UserFlag(BYTE flag) override;

  // N + 1 buffers per frame: the bundle and one picture per stream.
  HRESULT ReceiveSample(IMediaSample* sample) override;

  // With the filter mutex held.
  // The size itself, or the input's when either dimension is 0.
  SIZE TargetSize(const SIZE& size) const;
  SIZE PrimaryTarget() const { return TargetSize(m_primary); }
  SIZE FirstListedTarget() const { return TargetSize(m_sizes[0]); }
  // Both connection types acceptable, one subtype, and a primary size that suits it.
  bool CheckOutputSize(const AM_MEDIA_TYPE& input, const AM_MEDIA_TYPE& output);
  // The picture bytes of the largest configured target in `subtype`.
  LONG LargestPicture(REFGUID subtype) const;

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ryxcommon::DS::InputPin& Input() override { return m_input; }
  VideoOutputPin& Output() override { return m_output; }
  // The size groups and their scalers are built on leaving Stopped and released on return.
  HRESULT StartStreaming() override;
  void StopStreaming() override;

 private:
  struct Times {
    REFERENCE_TIME start, stop;
    bool noStop;
  };

  HRESULT PrepareGroups();
  void ReleaseGroups();
  // Fills the pictures named by `array` (streams slots) from the input, under the filter mutex.
  HRESULT Transform(IMediaSample* in, InterfaceArray& array, int streams, const Times& times);

  SIZE m_primary{0, 0};
  BYTE m_userFlag = 0;
  int m_streams = 0;
  SIZE m_sizes[kMaxStreams]{};
  // Of the last start: the stream count, the groups and per group a luma and a chroma scaler.
  int m_preparedStreams = 0;
  std::vector<SizeGroup> m_groups;
  ResizeScaler* m_lumaScalers[kMaxStreams]{};
  ResizeScaler* m_chromaScalers[kMaxStreams]{};
  ryxcommon::DebugLog m_log;
  PinInputResize m_input{this};
  PinOutputResize m_output{this, &m_input};
};

}  // namespace ryxds
