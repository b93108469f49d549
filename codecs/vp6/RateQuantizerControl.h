#pragma once
// The rate control's quantizer-index routines for the coding pass: the choice from the bit
// estimates with the context's correction factors, held by the floor and the highest index; a
// fixed quantizer is never moved.

#include <vector>

#include "codecs/vp6/QuantizerControl.h"
#include "codecs/vp6/RateControlState.h"

namespace vp6 {

class RateQuantizerControl : public QuantizerControl {
 public:
  // The stream's figures for this frame; a size recorded during the frame scales the later
  // choices of the same frame (the estimate is made to pass through the measured size).
  void BeginFrame(StreamState& stream, RateControlState& state, const RateSettings& settings, bool keyFrame,
                  double frameError, int macroblocks);

  void RecordSize(StreamState& stream, int index, int bits) override;
  int ChooseIndex(StreamState& stream, int targetBits) override;
  void SetIndex(StreamState& stream, int index) override;

 private:
  struct Frame {
    StreamState* stream = nullptr;
    RateControlState* state = nullptr;
    const RateSettings* settings = nullptr;
    bool keyFrame = false;
    double frameError = 0;
    int macroblocks = 1;
    double measured = 1;  // recorded size over the estimate
  };
  Frame* Find(StreamState& stream);
  double Factor(const Frame& frame) const;

  std::vector<Frame> frames_;
};

}  // namespace vp6
