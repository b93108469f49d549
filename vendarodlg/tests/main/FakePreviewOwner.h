/*
 * Getters answer from public fields at the time of the call, so a test can change a size or flag
 * between two layouts. Methods that ask the dialog to act append a line to calls, in order, while
 * the getters leave no trace there. SetCropFromPreview also stores its values, which GetCropValues
 * then returns.
 */
#pragma once
// A main dialog for the preview panel's and the input window's tests: sizes, crop values and the
// session flag set by the test; every call the panel makes recorded.
#include <string>
#include <utility>
#include <vector>

#include "vendarodlg/PreviewOwner.h"

class FakePreviewOwner : public PreviewOwner {
 public:
  int inputWidth = 320, inputHeight = 240;
  int outputWidth = 320, outputHeight = 240;
  std::vector<std::pair<std::u16string, std::u16string>> rows;
  bool encoding = false;
  bool mono = false;
  int crop[4] = {0, 0, 0, 0};  // left, top, right, bottom
  // What SetAudioMute returns; a failure code such as E_FAIL plays a dialog that can't mute.
  int muteResult = 0;
  std::vector<std::string> calls;

  void GetInputSize(int& width, int& height) override { width = inputWidth, height = inputHeight; }
  void GetOutputSize(int& width, int& height) override { width = outputWidth, height = outputHeight; }
  std::vector<std::pair<std::u16string, std::u16string>> OutputStreamSizes() override { return rows; }
  bool IsEncoding() const override { return encoding; }
  bool IsMonoAudio() override { return mono; }
  void GetCropValues(int& left, int& top, int& right, int& bottom) override {
    left = crop[0], top = crop[1], right = crop[2], bottom = crop[3];
  }
  void SetCropFromPreview(int left, int top, int right, int bottom) override {
    crop[0] = left, crop[1] = top, crop[2] = right, crop[3] = bottom;
    calls.push_back("SetCropFromPreview");
  }
  void CommitCropEdits() override { calls.push_back("CommitCropEdits"); }
  int RelayoutPreviewAndApply() override {
    calls.push_back("RelayoutPreviewAndApply");
    return 0;
  }
  // Changes neither rows nor the output size, so a different layout afterwards is the panel's own
  // doing.
  int SelectOutputPreview(int index) override {
    calls.push_back("SelectOutputPreview " + std::to_string(index));
    return 0;
  }
  int SetAudioMute(bool mute, bool warn) override {
    calls.push_back(std::string("SetAudioMute ") + (mute ? "on" : "off") + (warn ? " warn" : ""));
    return muteResult;
  }
};
