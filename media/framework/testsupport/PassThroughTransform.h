#pragma once
// A two-pin transform for tests ("Input", "Output"): each sample received while the filter is
// paused or running is copied into a buffer of the output's allocator and delivered on the
// receiving thread, with its times and flags. Both pins accept what the acceptance pattern
// matches (GUID_NULL fields match anything); the output offers the input's type.
#include "media/framework/BaseFilter.h"
#include "media/framework/InputPin.h"
#include "media/framework/OutputPin.h"

namespace lvtest {

class PassThroughTransform final : public ryxcommon::DS::BaseFilter {
 public:
  static HRESULT CreateInstance(LONG* objectCounter, IUnknown* outer, REFIID riid, void** ppv);
  static ComPtr<PassThroughTransform> Create(LONG* objectCounter);

  PassThroughTransform(IUnknown* outer, LONG* objectCounter);

  int GetPinCount() override { return 2; }
  ryxcommon::DS::BasePin* GetPin(int index) override;

  // Set while stopped and unconnected.
  void SetAcceptedPattern(const ryxcommon::DS::MediaType& pattern) { m_pattern = pattern; }

 private:
  class Input final : public ryxcommon::DS::InputPin {
   public:
    explicit Input(PassThroughTransform* filter);
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;
    HRESULT Receive(IMediaSample* sample) override;

   private:
    PassThroughTransform* const m_owner;
  };

  class Output final : public ryxcommon::DS::OutputPin {
   public:
    explicit Output(PassThroughTransform* filter);
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override;

   private:
    PassThroughTransform* const m_owner;
  };

  ryxcommon::DS::MediaType m_pattern{ryxcommon::DS::MediaTypeRecord{GUID_NULL, GUID_NULL, GUID_NULL, 0, FALSE}};
  Input m_input{this};
  Output m_output{this};
};

}  // namespace lvtest
