/*
 * Reads facts back from a connected graph and its recorded frames as plain values that a test can
 * compare. Formats come from a pin's connection, so the graph must be built first. The format read
 * from a renderer is also the key to its frames: it gives the size, row order and depth by which
 * raw bytes become pixels. Frames are collected from the moment a sink is set on a renderer until
 * it is cleared.
 */
#include "engine/tests/PreviewProbes.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "media/framework/MediaType.h"
#include "media/framework/MediaTypeFunctions.h"
#include "media/framework/PcmMediaType.h"
#include "media/framework/VideoInfo.h"
#include "platform/dshow/RendererInterfaces.h"

namespace lvtest {

Picture RendererPicture(IBaseFilter* renderer) {
  ComPtr<IEnumPins> pins;
  renderer->EnumPins(&pins.p());
  ComPtr<IPin> pin;
  // Stays all zero when no connected pin has a bitmap format; with several, the last one
  // enumerated wins.
  Picture picture{};
  while (pins->Next(1, &pin.p(), nullptr) == S_OK) {
    ryxcommon::DS::MediaType type;
    if (pin->ConnectionMediaType(&type) != S_OK) continue;
    const BITMAPINFOHEADER* bitmap = ryxcommon::DS::GetBitmapInfoHeader(&type);
    if (bitmap) picture = {type.subtype, bitmap->biWidth, bitmap->biHeight, bitmap->biBitCount};
  }
  return picture;
}

Rgb PixelAt(const Picture& picture, const std::vector<BYTE>& bytes, LONG x, LONG y) {
  const LONG height = std::labs(picture.height);
  // Rows are padded to a multiple of 4 bytes: 10 pixels of 24 bits take 30 bytes, so the stride is
  // 32.
  const LONG stride = (picture.width * picture.bits / 8 + 3) & ~3;
  // A positive height means rows stored bottom-up: at a height of 240, y 0 is row 239. The caller
  // keeps x and y inside the picture.
  const LONG row = picture.height > 0 ? height - 1 - y : y;
  const BYTE* p = bytes.data() + row * stride + x * picture.bits / 8;
  return {p[2], p[1], p[0]};
}

bool HasColour(const Picture& picture, const std::vector<BYTE>& bytes, ryxds::MeterColour colour) {
  // Red is the low byte: 0x00B41C is red 0x1C, green 0xB4, blue 0.
  const Rgb wanted{int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)};
  for (LONG y = 0; y < std::labs(picture.height); ++y)
    for (LONG x = 0; x < picture.width; ++x) {
      const Rgb pixel = PixelAt(picture, bytes, x, y);
      if (pixel.r == wanted.r && pixel.g == wanted.g && pixel.b == wanted.b) return true;
    }
  return false;
}

bool ShowsQuarterScale(const Picture& meter, const std::vector<RecordedFrame>& frames) {
  return !frames.empty() && HasColour(meter, frames.back().bytes, 0x00B41C) &&
         HasColour(meter, frames.back().bytes, 0x4A4A4A);
}

bool EachHasFrames(const std::vector<ComPtr<FrameRecorder>>& recorders, std::size_t count) {
  for (const ComPtr<FrameRecorder>& recorder : recorders)
    if (recorder->Frames().size() < count) return false;
  return true;
}

ComPtr<FrameRecorder> Record(IBaseFilter* renderer) {
  ComPtr<FrameRecorder> recorder = FrameRecorder::Create();
  ComPtr<IVideoFrameSource> source;
  // Without the interface the test fails but goes on, and the recorder returned is attached to
  // nothing.
  EXPECT_EQ(renderer->QueryInterface(IID_IVideoFrameSource, source.ppv()), S_OK);
  if (source) source->SetFrameSink(recorder.get());
  return recorder;
}

void StopRecording(IBaseFilter* renderer) {
  ComPtr<IVideoFrameSource> source;
  if (SUCCEEDED(renderer->QueryInterface(IID_IVideoFrameSource, source.ppv()))) source->SetFrameSink(nullptr);
}

bool operator==(const Wave& a, const Wave& b) { return a.rate == b.rate && a.channels == b.channels; }

std::ostream& operator<<(std::ostream& out, const Wave& wave) {
  return out << wave.rate << " Hz x " << wave.channels;
}

Wave ConnectedWave(IBaseFilter* filter, LPCWSTR pinId) {
  ComPtr<IPin> pin;
  ryxcommon::DS::MediaType type;
  if (!filter || FAILED(filter->FindPin(pinId, &pin.p())) || pin->ConnectionMediaType(&type) != S_OK) return {0, 0};
  const WAVEFORMATEX* wave = ryxcommon::DS::GetWaveFormat(type);
  return wave ? Wave{wave->nSamplesPerSec, wave->nChannels} : Wave{0, 0};
}

}  // namespace lvtest
