/*
 * Turns the frames handed to OnVideoFrame into a growing list that a test can inspect later. Each
 * call stores one RecordedFrame under lock_, and Frames() copies the whole list out under the same
 * lock, so frames may keep arriving while a test reads its copy.
 */
#pragma once
// A frame sink for tests: records the bytes, the stream times and the source rectangle of every
// frame the video renderer hands over.
#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/com/ComObjectBase.h"
#include "platform/dshow/RendererInterfaces.h"

namespace lvtest {

struct RecordedFrame {
  BYTE firstByte;
  REFERENCE_TIME start;
  bool timeValid;
  RECT source;
  DWORD stream;
  std::vector<BYTE> bytes;
};

class FrameRecorder final : public ComObjectBase, public IVideoFrameSink {
 public:
  static ComPtr<FrameRecorder> Create() {
    ComPtr<FrameRecorder> recorder;
    recorder.Attach(new FrameRecorder());
    return recorder;
  }
  LV_DELEGATING_UNKNOWN

  void OnVideoFrame(const VideoFrame& frame) override {
    std::lock_guard<std::mutex> lock(lock_);
    // The vector takes a copy, so a record no longer depends on frame.data after the call. A zero
    // or negative length still adds a record, with firstByte 0 and no bytes.
    frames_.push_back({frame.length > 0 ? frame.data[0] : BYTE{0}, frame.start, frame.timeValid, frame.source,
                       frame.stream, std::vector<BYTE>(frame.data, frame.data + std::max<LONG>(frame.length, 0))});
  }

  std::vector<RecordedFrame> Frames() {
    std::lock_guard<std::mutex> lock(lock_);
    return frames_;
  }

 protected:
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IVideoFrameSink) return GetInterface(static_cast<IVideoFrameSink*>(this), ppv);
    return ComObjectBase::NonDelegatingQueryInterface(riid, ppv);
  }

 private:
  FrameRecorder() : ComObjectBase(nullptr) {}

  std::mutex lock_;
  std::vector<RecordedFrame> frames_;
};

}  // namespace lvtest
