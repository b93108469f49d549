#pragma once
// The VP6 encode worker: one thread that owns one instance of the VP6 codec for one group of
// streams of the same frame size; one compress call codes the group's frame for every stream at
// its own bit rate. The filter opens it (command 1), posts one encode command per frame
// (command 2, answered before the frame is coded; the completion event says when it is done) and
// closes it (command 3).
//
// The frame is always completed: when the codec fails or has not been opened, every stream of
// the group reports size 0, as for a frame the codec dropped.
#include <atomic>

#include "codecs/vp6/Vp6DriverProc.h"
#include "media/encoders/Vp6EncoderSettings.h"
#include "media/framework/DebugLog.h"
#include "media/framework/Thread.h"
#include "platform/dshow/Types.h"

namespace ryxds {

// A 44-byte format record: a bitmap header and 4 further bytes.
struct Vp6FormatRecord {
  BITMAPINFOHEADER header{};
  DWORD extra = 0;
};

// The codec's entry; tests put a fake driver in its place.
using Vp6DriverProcedure = LRESULT (*)(DWORD_PTR driverId, HDRVR driver, UINT message, LPARAM p1, LPARAM p2);

// What the filter gives the worker for one frame. The arrays are the filter's, one entry per
// stream of the group in the group's order, and must stay valid until the frame completes.
struct Vp6FrameOrder {
  const void* frame = nullptr;
  DWORD compressFlags = 0;  // 1 asks for a key frame
  REFERENCE_TIME time = 0;  // start time, 100 ns units
  void* const* outputBuffers = nullptr;
  LONG* outputSizes = nullptr;  // filled when the frame completes
  DWORD* keyFrameResult = nullptr;  // the codec's frame flags: 0x10 for a key frame
};

// The second record of the codec's preview message: which of the instance's streams, and where
// to draw it.
struct Vp6PreviewRequest {
  LONG position;
  void* buffer;
};

class CRyxVp6Encoder final : public ryxcommon::OS::Thread {
 public:
  enum Command : DWORD { kOpen = 1, kEncode = 2, kClose = 3 };

  // completionEvent: the cell holding the filter's event for this worker, set after each frame.
  // log (may be null) receives the failures.
  CRyxVp6Encoder(int groupIndex, HANDLE* completionEvent, ryxcommon::DebugLog* log = nullptr);
  ~CRyxVp6Encoder() override;

  int GroupIndex() const { return m_groupIndex; }
  // Before the thread is created.
  void SetDriverProc(Vp6DriverProcedure procedure) { m_driverProc = procedure; }

  // The commands. Open answers S_OK or E_FAIL; Encode S_OK at once; Close ends the thread and
  // waits for it.
  HRESULT Open() { return CallWorker(kOpen); }
  HRESULT Encode() { return CallWorker(kEncode); }
  HRESULT Close();

  // Settings; each marks the record for re-sending before the next frame.
  HRESULT SetStreamCount(int count);  // 1..10; also the stream limit
  void SetFrameSize(int width, int height);
  void SetFrameRate(int numerator);  // thousandths of a frame per second
  // The first `count` streams' TargetBitRate (kbit/s); E_INVALIDARG past the stream limit.
  HRESULT SetBitrates(int count, const int* kbps);
  void SetMode(int mode);
  void SetEndUsage(int endUsage);
  void SetAllowDF(int allowDF);
  void SetNoiseSensitivity(int sensitivity);
  void SetSpeed(int speed);
  void SetMaximumBufferSize(int size);
  void SetOptimalBufferLevel(int level);
  void SetStartingBufferLevel(int level);
  void SetForceKeyFrameEvery(int frames);
  void EnableAutoKeyFrames();
  // Quality of the first `count` streams and no fixed quantizer; E_INVALIDARG for a count below 0
  // or past the stream limit.
  HRESULT SetQualities(int count, const int* values);
  // Every stream's output format: the filter's record at the frame size of the settings.
  void SetOutputFormats(const Vp6FormatRecord& filterFormat);
  void SetInputFormat(const Vp6FormatRecord& format);

  // The next frame's fields (between frames, before Encode); counts the frame.
  void SetFrame(const Vp6FrameOrder& order);

  // A copy of the settings, for tests and the filter's statistics.
  Vp6EncoderSettings Settings();

  // Draws the current picture of the group's stream at `position` into `buffer` in the format of
  // `destination` (between frames); the codec's result, ICERR_ERROR without an open codec.
  LRESULT RenderPreview(const BITMAPINFOHEADER& destination, int position, void* buffer);

 protected:
  DWORD ThreadProc() override;

 private:
  LRESULT Send(UINT message, LPARAM p1, LPARAM p2);
  HRESULT OpenCodec();
  // Compress end and driver close; with deleteFiles the first-pass files of Modes 4 and 5 go too.
  void CloseCodec(bool deleteFiles);
  void EncodeFrame();
  // One frame time and compress call; throws what the codec throws. True when coded.
  bool Compress(DWORD* frameFlags);
  void Complete(bool coded, DWORD frameFlags);
  void Changed() { m_settingsChanged = true; }

  const int m_groupIndex;
  HANDLE* const m_completionEvent;
  ryxcommon::DebugLog* const m_log;
  Vp6DriverProcedure m_driverProc = vp6::Vp6DriverProc;
  DWORD_PTR m_instance = 0;
  Vp6FormatRecord m_outputFormats[vp6::kMaxOutputStreams];
  Vp6FormatRecord m_inputFormat;
  Vp6EncoderSettings m_settings;
  int m_streamLimit = 1;
  bool m_settingsChanged = false;
  bool m_refusalLogged = false;
  LONG m_frameNumber = 0;
  Vp6FrameOrder m_frame;
  std::atomic<bool> m_closeSent{false};
};

}  // namespace ryxds
