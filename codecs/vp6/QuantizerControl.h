#pragma once
// The rate control's quantizer-index routines that the recode loop calls.

namespace vp6 {

struct StreamState;

class QuantizerControl {
 public:
  virtual ~QuantizerControl() = default;
  // The frame came out at `bits` when coded at `index`.
  virtual void RecordSize(StreamState& stream, int index, int bits) = 0;
  // The index expected to give `targetBits`.
  virtual int ChooseIndex(StreamState& stream, int targetBits) = 0;
  // Makes `index` the frame's quantizer (the frame header's index, held by the rate control's rules).
  virtual void SetIndex(StreamState& stream, int index) = 0;
};

}  // namespace vp6
