#pragma once
// What the preview panel and its input window ask of the main dialog.
#include <string>
#include <utility>
#include <vector>

class PreviewOwner {
 public:
  virtual ~PreviewOwner() = default;
  // The capture size (the panel's input size); 0 for a value that cannot be read.
  virtual void GetInputSize(int& width, int& height) = 0;
  // The output size outside a session.
  virtual void GetOutputSize(int& width, int& height) = 0;
  // The width and height texts of the output stream rows, in order.
  virtual std::vector<std::pair<std::u16string, std::u16string>> OutputStreamSizes() = 0;
  virtual bool IsEncoding() const = 0;
  // The audio device delivers one channel.
  virtual bool IsMonoAudio() = 0;
  // The four crop values the panel holds (source pixels).
  virtual void GetCropValues(int& left, int& top, int& right, int& bottom) = 0;
  virtual void SetCropFromPreview(int left, int top, int right, int bottom) = 0;
  virtual void CommitCropEdits() = 0;
  virtual int RelayoutPreviewAndApply() = 0;
  virtual int SelectOutputPreview(int index) = 0;
  // 0, or a negative result when the device cannot carry it out.
  virtual int SetAudioMute(bool mute, bool warn) = 0;
};
