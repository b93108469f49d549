/*
 * Holds one record per stream for the frame being coded and answers the recode loop from it.
 * BeginFrame has to fill the record first; RecordSize then corrects its prediction from a real
 * size, ChooseIndex predicts with that correction, and SetIndex writes the limited index to the
 * frame header. The records point at the caller's stream, state and settings, which must outlive
 * their use here.
 */
#include "codecs/vp6/RateQuantizerControl.h"

#include <algorithm>

#include "codecs/vp6/QuantizerChoice.h"
#include "codecs/vp6/StreamContext.h"

namespace vp6 {
namespace {

const BitEstimateTable& TableFor(bool keyFrame) { return keyFrame ? KeyBitEstimates() : InterBitEstimates(); }

}  // namespace

void RateQuantizerControl::BeginFrame(StreamState& stream, RateControlState& state, const RateSettings& settings,
                                      bool keyFrame, double frameError, int macroblocks) {
  Frame* frame = Find(stream);
  // A known stream's record is overwritten, which resets the measured correction to 1 for the new
  // frame. Adding a record can move the others, so pointers into frames_ are not kept between
  // calls.
  if (frame == nullptr) frame = &frames_.emplace_back();
  *frame = {&stream, &state, &settings, keyFrame, frameError, std::max(macroblocks, 1), 1.0};
}

RateQuantizerControl::Frame* RateQuantizerControl::Find(StreamState& stream) {
  for (Frame& frame : frames_)
    if (frame.stream == &stream) return &frame;
  return nullptr;
}

double RateQuantizerControl::Factor(const Frame& frame) const {
  const RateControlState& state = *frame.state;
  // The golden correction multiplies the inter one; a key frame uses its own correction alone,
  // even when goldenRefresh is set.
  const double factor = frame.keyFrame ? state.keyCorrection
                                       : state.interCorrection * (state.goldenRefresh ? state.goldenCorrection : 1);
  return factor * frame.measured;
}

void RateQuantizerControl::RecordSize(StreamState& stream, int index, int bits) {
  Frame* frame = Find(stream);
  if (frame == nullptr) return;
  // Factor already includes earlier measurements, so corrections compound. An estimate of 1000
  // against 1500 bits makes measured 1.5; the same index then predicts 1500, and recording 1500
  // again changes nothing.
  const double estimate = EstimatedMacroblockBits(TableFor(frame->keyFrame)[std::clamp(index, 0, 63)],
                                                  frame->frameError, frame->macroblocks, Factor(*frame)) *
                          frame->macroblocks;
  // Skipping zero or negative figures keeps the correction positive and avoids dividing by zero.
  if (estimate > 0 && bits > 0) frame->measured *= bits / estimate;
}

int RateQuantizerControl::ChooseIndex(StreamState& stream, int targetBits) {
  const Frame* frame = Find(stream);
  // A fixed quantizer stays the frame's through the recodes.
  if (frame == nullptr || frame->settings->fixedQuantizer >= 0) return stream.bitstream.header.quantizerIndex;
  return ChooseQuantizer(TableFor(frame->keyFrame), targetBits, frame->frameError, frame->macroblocks,
                         Factor(*frame));
}

void RateQuantizerControl::SetIndex(StreamState& stream, int index) {
  Frame* frame = Find(stream);
  // The header keeps its index, so AdjustQuantizerForSize sees no change and asks for no further
  // coding.
  if (frame != nullptr && frame->settings->fixedQuantizer >= 0) return;
  // The floor is applied last and wins a conflict: index 50 with highest 40 and floor 45 becomes
  // 45.
  index = std::max(std::min(index, stream.rate.highestIndex), stream.rate.currentFloor);
  index = std::clamp(index, 0, 63);
  stream.bitstream.header.quantizerIndex = index;
  if (frame != nullptr) frame->state->frameQuantizer = index;
}

}  // namespace vp6
