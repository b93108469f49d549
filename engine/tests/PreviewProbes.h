#pragma once
// What the source-graph tests read from a built graph: the picture a renderer was connected with,
// the audio format of a pin, pixels and colours of recorded frames, and frame recorders on the
// renderers.
#include <ostream>
#include <vector>

#include "media/filters/IAudioLevel.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/GraphInterfaces.h"
#include "platform/dshow/testsupport/FrameRecorder.h"

namespace lvtest {

struct Picture {
  GUID subtype;
  LONG width, height;  // height negative for top-down RGB
  WORD bits;
};

// The format the renderer's connected pin was connected with.
Picture RendererPicture(IBaseFilter* renderer);

struct Rgb {
  int r, g, b;
};

// A pixel of a packed RGB picture, counted from the top.
Rgb PixelAt(const Picture& picture, const std::vector<BYTE>& bytes, LONG x, LONG y);
bool HasColour(const Picture& picture, const std::vector<BYTE>& bytes, ryxds::MeterColour colour);

// The last picture of a meter of a tone at a quarter of full scale: the first zone lit, the top
// unlit.
bool ShowsQuarterScale(const Picture& meter, const std::vector<RecordedFrame>& frames);
// Each recorder holds at least `count` frames.
bool EachHasFrames(const std::vector<ComPtr<FrameRecorder>>& recorders, std::size_t count);

// Sets a recorder as the renderer's frame sink.
ComPtr<FrameRecorder> Record(IBaseFilter* renderer);
void StopRecording(IBaseFilter* renderer);

struct Wave {
  DWORD rate;
  WORD channels;
};
bool operator==(const Wave& a, const Wave& b);
std::ostream& operator<<(std::ostream& out, const Wave& wave);

// The audio format the pin was connected with; zeros when unconnected.
Wave ConnectedWave(IBaseFilter* filter, LPCWSTR pinId);

}  // namespace lvtest
