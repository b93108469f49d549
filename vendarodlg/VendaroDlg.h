#pragma once
// The encoder window's main dialog: it owns the engine, its sink, the profile, the Encoding
// Options panel and the Encoding Log tab, the session log file and the usage reporter. Start-up
// builds and runs the preview run of the source graph; closing saves the panel into the default
// profile.
#include <QImage>
#include <QPointer>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineFactory.h"
#include "platform/ui/Dialog.h"
#include "profile/CaptureDeviceServices.h"
#include "profile/EncodingPreset.h"
#include "profile/EncodingProfile.h"
#include "profile/panel/TabSettingsOwner.h"
#include "vendarodlg/CoreSink.h"
#include "vendarodlg/EncodingLog.h"
#include "vendarodlg/OutputStates.h"
#include "vendarodlg/SessionLogFile.h"
#include "vendarodlg/TimecodeDialogOwner.h"
#include "vendarodlg/UsageReporter.h"

class CTabSettings;
class QComboBox;

// The text added to the list as its last item and shown as the list's text.
void ShowInList(QComboBox* list, const std::u16string& text);
class CTabCtrlPretty;

// The main dialog's own controls.
constexpr int kMainTabControl = 1118;
constexpr int kStatusIcon = 1101;
constexpr int kStatusLine = 1102;
constexpr int kPreviewLabel = 1105;
constexpr int kStopButton = 1043;
constexpr int kRecordButton = 1340;
constexpr int kPreviewArea = 244;

// The status bitmaps of the status icon.
constexpr int kStatusFileAndStream = 241;
constexpr int kStatusFile = 242;
constexpr int kStatusStream = 243;
constexpr int kStatusConnected = 247;

class CVendaroDlg : public Dialog, public TabSettingsOwner, public TimecodeDialogOwner, public EncodingLogOwner {
  Q_OBJECT

 public:
  // The arguments as the process got them, the program name first.
  CVendaroDlg(std::vector<std::u16string> arguments, EngineFactory engines = {},
              CaptureDeviceServices devices = CaptureDeviceServices());
  ~CVendaroDlg() override;

  // The start-up sequence; true.
  bool OnInitDialog();
  // The teardown: the engine destroyed, the panel saved into the default profile.
  void OnDestroy();

  // --- Profile and panel ---
  HRESULT LoadProfile(const std::u16string& path, std::u16string& warnings);
  void ResetToDefaults(bool flag);
  void ProfileToPanel();
  int PanelToProfile();
  void CommitControls();
  void ApplyProfileToUi();

  // --- Messages and log ---
  int ShowWarning(const std::u16string& title, const std::u16string& text, UINT flags);
  void ShowError(int code) override;
  int AddToLogView(const std::u16string& text, bool raw);
  HRESULT WriteLogFile(const std::u16string& text, bool raw);
  bool OpenLogFile() override;
  bool IsLogFileOpen() override;
  void CloseLogFile() override;

  // --- Engine events (on the UI thread) ---
  void OnEngineMessage(int message, const std::u16string& text1, const std::u16string& text2);
  int GetConnectionState(const std::u16string& url);
  int GetStreamState(const std::u16string& url, const std::u16string& name);
  int GetArchiveState(const std::u16string& path);
  void BlinkTaskbarButton(int flags, int count, int timeout);
  void StopEncoding(bool userStop);

  // --- Devices ---
  void SetIdleControlsEnabled(bool enable);
  int GetAudioVolume(int* volume);
  bool UsesF4v();
  void SetCropOverlayEnabled(bool on);

  // --- TabSettingsOwner ---
  void ApplyDeviceSelection(int how) override;
  int SetAudioVolume(int volume) override;
  int SetAudioDeviceOption(int* volume) override { return GetAudioVolume(volume); }
  void ToggleAutoAdjust() override {}
  void RelayoutPreviewAndApply() override {}
  bool IsCropDragActive() override { return false; }
  void SetPreviewCropMode(bool on) override { SetCropOverlayEnabled(on); }
  bool IsF4vOutput() override { return UsesF4v(); }
  void LogMessage(const std::u16string& text, bool raw) override;
  void ShowWarning(const std::u16string& title, const std::u16string& text, UINT flags, int) override {
    ShowWarning(title, text, flags);
  }
  void UpdateConnectionUi() override;
  int IsAacEncoderAvailable() override;
  int ShowMessageBox(const std::u16string& title, const std::u16string& text, UINT flags) override;
  VDCore::IVendaroCore* Engine() override { return m_engine; }
  std::u16string ProgramFolder() override { return m_programFolder; }
  std::u16string MyVideosFolder() override { return m_videoFolder; }
  int EncodingState() override { return m_sessionState; }
  bool VolumeAllowed() override { return m_volumeAdjustable; }
  void SetVolumeAllowed(bool allowed) override { m_volumeAdjustable = allowed; }
  ReconnectValues Reconnection() override { return m_reconnect; }
  QWidget* OwnerControl(int id) override { return GetDlgItem(id); }
  TabSettingsPreview* Preview() override { return nullptr; }
  std::unique_ptr<MetadataPage> CreateMetadataPage(QWidget* panel) override;
  int RunAdvancedDialog(QWidget* panel, Vp6AdvancedValues& values) override;
  int RunAdvancedH264Dialog(QWidget* panel, H264AdvancedValues& values) override;
  int RunTimecodeDialog(QWidget* panel, TimecodeDialogValues& values) override;
  int RunAutoAdjustDialog(QWidget* panel, AutoAdjustDialogValues& values) override;
  bool ShowPropertySheet(QWidget* panel, const std::u16string& title, const std::vector<IUnknown*>& objects) override;

  // --- TimecodeDialogOwner ---
  bool IsDeviceTimecodeSupported() override;
  bool IsTimecodeBurnSupported() override;
  bool IsVideoDeviceDV() override;

  // --- Look: the owner-drawn menu, the line under it, the minimised icon ---
  void MakeMenuOwnerDrawn(Menu* menu);
  void OnMeasureItem(int id, MEASUREITEMSTRUCT& item) override;
  void OnDrawItem(int id, DRAWITEMSTRUCT& item) override;
  void DrawCaptionSeparator(QPainter& window);
  const QImage& OnQueryDragIcon() const;

  // --- Read by the program and the tests ---
  CTabSettings* Panel() const { return m_panel; }
  CEncodingLog* LogTab() const { return m_logTab; }
  EncodingProfile& Profile() { return m_profile; }
  const std::vector<std::pair<std::u16string, std::u16string>>& QueuedWarnings() const { return m_queuedWarnings; }
  const std::u16string& ProfilePath() const { return m_profilePath; }
  // The status bitmap shown, 0 while the icon is hidden.
  int StatusBitmap() const { return m_statusBitmap; }
  std::vector<std::u16string> m_archiveNames;
  std::vector<std::u16string> m_streamNames;

 protected:
  // What start-up asks of the screen and the user; tests answer these themselves.
  virtual void ShowSplash();
  virtual void AskUsageOptIn();
  virtual bool IsDisplayAccelerationSufficient();
  virtual int ScreenBitsPerPixel();

  void OnCommand(int id) override;
  void OnTimer(UINT_PTR id) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void OnNcPaint(QPainter& window) override { DrawCaptionSeparator(window); }
  // Enter and Escape never close the dialog.
  void accept() override {}
  void reject() override {}

 private:
  void StartUsageTracking();
  bool IsMenuItemGreyed(UINT itemId, UINT itemState);
  void LayoutControls();
  // The posted line at the end of the log view, scrolled into sight.
  void AppendToLogView(const std::u16string& line);
  void QueueDisplayWarnings();
  std::u16string ProfilePathFromArguments() const;
  OutputTargets Targets() const;

  VDCore::IVendaroCore* m_engine = nullptr;
  CoreSink m_sink;
  int m_sessionState = 0;
  EncodingProfile m_profile;
  SessionLogFile m_logFile;
  CTabCtrlPretty* m_tabs = nullptr;
  int m_previewSwitches[3] = {1, 1, 1};  // Input Video, Output Video, Audio
  bool m_volumeAdjustable = true;
  QWidget* m_previewArea = nullptr;
  CTabSettings* m_panel = nullptr;
  CEncodingLog* m_logTab = nullptr;
  ReconnectValues m_reconnect{false, -1, 5};
  // The profile's streams after the panel's three rows: kept for sessions and saved back.
  std::vector<PresetStream> m_extraStreams;
  // The preview window's zoom texts, kept until the previews land.
  std::u16string m_inputZoom;
  std::u16string m_outputZoom;
  std::u16string m_programFolder;
  std::u16string m_appDataFolder;
  std::u16string m_videoFolder;
  std::vector<std::pair<std::u16string, std::u16string>> m_queuedWarnings;
  UsageReporter m_usageReporter;

  std::vector<std::u16string> m_arguments;
  EngineFactory m_engines;
  CaptureDeviceServices m_devices;
  std::u16string m_profilePath;
  int m_statusBitmap = 0;
  // The crop mode of the input preview, kept until the previews land.
  bool m_cropOverlay = false;
  bool m_destroyed = false;
  // The menu items' texts, which their owner-drawn items point to.
  std::deque<std::u16string> m_menuTexts;
};
