#pragma once
// The filter the older audio transcoders share: one input and one output pin, the older family's
// rules, and one class id.
#include "media/framework/BaseFilter.h"

namespace RyxTranscoder {

class TranscoderFilter : public ryxcommon::DS::BaseFilter {
 public:
  int GetPinCount() override { return 2; }
  ryxcommon::DS::BasePin* GetPin(int index) override;
  bool OlderFamily() const override { return true; }

 protected:
  TranscoderFilter(IUnknown* outer, LONG* objectCounter);
  // The derived filter's pins, built after this base.
  void SetPins(ryxcommon::DS::BasePin* input, ryxcommon::DS::BasePin* output);

 private:
  ryxcommon::DS::BasePin* m_pins[2] = {};
};

}  // namespace RyxTranscoder
