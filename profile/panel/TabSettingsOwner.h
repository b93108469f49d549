#pragma once
// What the Encoding Options panel asks of its owner, the window's main dialog: the engine, the
// log and warnings, the preview and the owner's own controls, and the window's dialogs, which live
// with the main dialog. The panel reaches nothing of the window above it except through this.
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "engine/IVendaroCore.h"
#include "media/framework/CaptureSettings.h"
#include "platform/com/Unknown.h"
#include "platform/win32/Types.h"

// The owner's controls the panel keeps in step (found with TabSettingsOwner::OwnerControl).
constexpr int kOwnerInputVideoBox = 1039;
constexpr int kOwnerOutputVideoBox = 1040;
constexpr int kOwnerAudioMetersBox = 1041;
constexpr int kOwnerStartButton = 1042;
constexpr int kOwnerDvrAutoRecordBox = 1339;

// The preview dialog as the panel drives it.
class TabSettingsPreview {
 public:
  virtual ~TabSettingsPreview() = default;
  virtual void SetShowInputVideo(bool show, bool relayout) = 0;
  virtual void SetShowOutputVideo(bool show, bool relayout) = 0;
  virtual void SetShowAudioMeters(bool show, bool relayout) = 0;
  virtual bool IsMuteOn() = 0;
  virtual void ClearMute() = 0;
};

// The metadata page, a child window of the panel made by the owner.
class MetadataPage {
 public:
  virtual ~MetadataPage() = default;
  virtual QWidget* Window() = 0;
  virtual void SetEntries(const std::vector<MetadataEntry>& entries) = 0;
  virtual std::vector<MetadataEntry> GetEntries() = 0;
  // Its own controls.
  virtual void EnableEditing(bool enable) = 0;
};

// The values the settings dialogs exchange: positions in the option tables' lists.
struct Vp6AdvancedValues {
  int keyframeFrequency;
  int quality;
  int noiseReduction;
  int datarateWindow;
  int cpuUsage;
  bool operator==(const Vp6AdvancedValues&) const = default;
};

struct H264AdvancedValues {
  int profile;
  int level;
  int keyframeFrequency;
  bool operator==(const H264AdvancedValues&) const = default;
};

struct TimecodeDialogValues {
  int lineNumberIndex;     // in the "Vertical Line Number" list
  int frameIntervalIndex;  // in the "Frame Interval" list
  int row;
  int column;
  bool systemTimecode;
  bool deviceTimecode;
  bool burn;
};

struct AutoAdjustDialogValues {
  std::u16string maxBuffer;
  std::vector<std::u16string> minVideoBitrates;  // the list the dialog offers
  bool dropFrames;
  bool degradeQuality;
  bool preservePerFrameQuality;
  std::u16string minVideoBitrate;
};

struct ReconnectValues {
  bool reconnect;
  int attempts;
  int interval;
};

class TabSettingsOwner {
 public:
  virtual ~TabSettingsOwner() = default;

  // Re-applies the panel's device and capture settings to the engine (stop, settings, source
  // graph, start).
  virtual void ApplyDeviceSelection(int how) = 0;
  // Negative when the audio device does not allow setting its volume.
  virtual int SetAudioVolume(int volume) = 0;
  virtual int SetAudioDeviceOption(int* volume) = 0;
  // The engine's result.
  virtual int ToggleAutoAdjust() = 0;
  // The preview laid out again and the renderers bound; the binding's result.
  virtual int RelayoutPreviewAndApply() = 0;
  virtual bool IsCropDragActive() = 0;
  virtual void SetPreviewCropMode(bool on) = 0;
  virtual bool IsF4vOutput() = 0;
  virtual void LogMessage(const std::u16string& text, bool raw) = 0;
  // Logs "title : text" and shows the message dialog.
  virtual void ShowWarning(const std::u16string& title, const std::u16string& text, UINT flags, int unused) = 0;
  virtual void UpdateConnectionUi() = 0;
  // 2 or 1 for the AAC encoder that can be made, 0 for none.
  virtual int IsAacEncoderAvailable() = 0;
  // The message dialog, without logging; 1 for OK.
  virtual int ShowMessageBox(const std::u16string& title, const std::u16string& text, UINT flags) = 0;

  // Null when there is no engine.
  virtual VDCore::IVendaroCore* Engine() = 0;
  // With a trailing separator.
  virtual std::u16string ProgramFolder() = 0;
  virtual std::u16string MyVideosFolder() = 0;
  // 1 while encoding.
  virtual int EncodingState() = 0;
  virtual bool VolumeAllowed() = 0;
  virtual void SetVolumeAllowed(bool allowed) = 0;
  virtual ReconnectValues Reconnection() = 0;
  // The Start button, the "DVR Auto Record" box and the preview boxes (ids above).
  virtual QWidget* OwnerControl(int id) = 0;
  // Null when there is no preview.
  virtual TabSettingsPreview* Preview() = 0;

  // The window's dialogs, run modally with the panel as parent; the result is the dialog's
  // (1 for OK), the values are read back after OK.
  virtual std::unique_ptr<MetadataPage> CreateMetadataPage(QWidget* panel) = 0;
  virtual int RunAdvancedDialog(QWidget* panel, Vp6AdvancedValues& values) = 0;
  virtual int RunAdvancedH264Dialog(QWidget* panel, H264AdvancedValues& values) = 0;
  virtual int RunTimecodeDialog(QWidget* panel, TimecodeDialogValues& values) = 0;
  virtual int RunAutoAdjustDialog(QWidget* panel, AutoAdjustDialogValues& values) = 0;
  // A property sheet with the title and the property pages of the objects, in order, shown
  // modally; true when any page was added.
  virtual bool ShowPropertySheet(QWidget* panel, const std::u16string& title, const std::vector<IUnknown*>& objects) = 0;
};
