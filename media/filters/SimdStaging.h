#pragma once
// Tails of the SIMD members: a last, partial step runs on zero-padded copies of its inputs and only
// the bytes inside the width are copied out, so every member handles any width.

#include <cstdint>
#include <cstring>

namespace ryxds::colorrows {

// One strip of a picture row and its size: bytesPerPixel / pixelsPerUnit bytes per pixel (chroma
// rows: 1 / 2). Input strips round a partial unit up (an odd width's last pixel reads its chroma
// sample), output strips round it down (a lone last column gets no chroma sample).
struct InStrip {
  const std::uint8_t* data;
  int bytesPerPixel;
  int pixelsPerUnit;
};
struct OutStrip {
  std::uint8_t* data;
  int bytesPerPixel;
  int pixelsPerUnit;
};

// Runs step(in, out) on every full group of kPixels pixels of a row of width pixels, then once on
// padded copies for the rest; in and out are arrays of the strips' pointers at the group.
template <int kPixels, int kInputs, int kOutputs, typename Step>
void ForEachStep(int width, const InStrip (&inputs)[kInputs], const OutStrip (&outputs)[kOutputs], Step step) {
  const auto inBytes = [](const InStrip& s, int pixels) {
    return (pixels * s.bytesPerPixel + s.pixelsPerUnit - 1) / s.pixelsPerUnit;
  };
  const auto outBytes = [](const OutStrip& s, int pixels) { return pixels * s.bytesPerPixel / s.pixelsPerUnit; };
  static_assert(kPixels % 2 == 0, "a step covers whole pixel pairs");
  const std::uint8_t* in[kInputs];
  std::uint8_t* out[kOutputs];
  std::ptrdiff_t inStep[kInputs];
  std::ptrdiff_t outStep[kOutputs];
  for (int k = 0; k < kInputs; ++k) {
    in[k] = inputs[k].data;
    inStep[k] = kPixels * inputs[k].bytesPerPixel / inputs[k].pixelsPerUnit;
  }
  for (int k = 0; k < kOutputs; ++k) {
    out[k] = outputs[k].data;
    outStep[k] = kPixels * outputs[k].bytesPerPixel / outputs[k].pixelsPerUnit;
  }
  int x = 0;
  for (; x + kPixels <= width; x += kPixels) {
    step(in, out);
    for (int k = 0; k < kInputs; ++k) in[k] += inStep[k];
    for (int k = 0; k < kOutputs; ++k) out[k] += outStep[k];
  }
  if (x == width) {
    return;
  }
  alignas(16) std::uint8_t inCopy[kInputs][kPixels * 4] = {};
  alignas(16) std::uint8_t outCopy[kOutputs][kPixels * 4];
  for (int k = 0; k < kInputs; ++k) {
    const int start = inBytes(inputs[k], x);
    std::memcpy(inCopy[k], inputs[k].data + start, inBytes(inputs[k], width) - start);
    in[k] = inCopy[k];
  }
  for (int k = 0; k < kOutputs; ++k) out[k] = outCopy[k];
  step(in, out);
  for (int k = 0; k < kOutputs; ++k) {
    const int start = outBytes(outputs[k], x);
    std::memcpy(outputs[k].data + start, outCopy[k], outBytes(outputs[k], width) - start);
  }
}

}  // namespace ryxds::colorrows
