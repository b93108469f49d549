#pragma once
// A recording owner for the Encoding Options panel's tests: every call is kept as a line of text
// in order, the answers (dialog results and values, volume results, folders, the engine) are set
// by the test, and the owner's own controls and the metadata page are real child windows.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "profile/panel/TabSettingsOwner.h"

class FakeTabSettingsOwner : public TabSettingsOwner {
 public:
  FakeTabSettingsOwner();
  ~FakeTabSettingsOwner() override;

  // The calls in order, e.g. "ApplyDeviceSelection 1", "LogMessage Video size changed.",
  // "ShowWarning Device Settings : Selected device does not expose any property pages.".
  std::vector<std::string> calls;
  // The calls whose text starts with prefix.
  std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
  int Count(const std::string& prefix) const { return static_cast<int>(CallsStartingWith(prefix).size()); }
  void Clear() { calls.clear(); }

  // Answers.
  VDCore::IVendaroCore* engine = nullptr;
  std::u16string programFolder;
  std::u16string myVideosFolder;
  int encodingState = 0;
  bool volumeAllowed = true;
  int volumeResult = 0;
  int deviceVolume = 75;
  int deviceVolumeResult = 0;
  bool cropDragActive = false;
  bool f4vOutput = false;
  int aacEncoder = 1;
  int messageBoxResult = 1;
  ReconnectValues reconnection{false, 0, 0};
  // Each dialog's result; the edit runs on the values before the dialog "closes".
  int dialogResult = 1;
  std::function<void(Vp6AdvancedValues&)> editVp6;
  std::function<void(H264AdvancedValues&)> editH264;
  std::function<void(TimecodeDialogValues&)> editTimecode;
  std::function<void(AutoAdjustDialogValues&)> editAutoAdjust;
  // What the dialogs were given (the values before editing).
  Vp6AdvancedValues vp6Given{};
  H264AdvancedValues h264Given{};
  TimecodeDialogValues timecodeGiven{};
  AutoAdjustDialogValues autoAdjustGiven{};
  // Whether the property sheet had pages; the objects it was given.
  bool sheetHasPages = true;
  std::vector<IUnknown*> sheetObjects;
  bool withPreview = true;
  bool previewMute = false;

  // The window holding the owner's controls (Start button, DVR box, preview boxes).
  QWidget* OwnerWindow() const { return window_.get(); }
  // Whether the metadata page's editing is enabled.
  bool metadataEditing = true;

  void ApplyDeviceSelection(int how) override;
  int SetAudioVolume(int volume) override;
  int SetAudioDeviceOption(int* volume) override;
  int ToggleAutoAdjust() override;
  int RelayoutPreviewAndApply() override;
  bool IsCropDragActive() override { return cropDragActive; }
  void SetPreviewCropMode(bool on) override;
  bool IsF4vOutput() override { return f4vOutput; }
  void LogMessage(const std::u16string& text, bool raw) override;
  void ShowWarning(const std::u16string& title, const std::u16string& text, UINT flags, int unused) override;
  void UpdateConnectionUi() override;
  int IsAacEncoderAvailable() override { return aacEncoder; }
  int ShowMessageBox(const std::u16string& title, const std::u16string& text, UINT flags) override;
  VDCore::IVendaroCore* Engine() override { return engine; }
  std::u16string ProgramFolder() override { return programFolder; }
  std::u16string MyVideosFolder() override { return myVideosFolder; }
  int EncodingState() override { return encodingState; }
  bool VolumeAllowed() override { return volumeAllowed; }
  void SetVolumeAllowed(bool allowed) override;
  ReconnectValues Reconnection() override { return reconnection; }
  QWidget* OwnerControl(int id) override;
  TabSettingsPreview* Preview() override;
  std::unique_ptr<MetadataPage> CreateMetadataPage(QWidget* panel) override;
  int RunAdvancedDialog(QWidget* panel, Vp6AdvancedValues& values) override;
  int RunAdvancedH264Dialog(QWidget* panel, H264AdvancedValues& values) override;
  int RunTimecodeDialog(QWidget* panel, TimecodeDialogValues& values) override;
  int RunAutoAdjustDialog(QWidget* panel, AutoAdjustDialogValues& values) override;
  bool ShowPropertySheet(QWidget* panel, const std::u16string& title, const std::vector<IUnknown*>& objects) override;

 private:
  class FakePreview;
  class Page;
  void Record(const std::string& line);

  std::unique_ptr<QWidget> window_;
  std::unique_ptr<FakePreview> preview_;
};
