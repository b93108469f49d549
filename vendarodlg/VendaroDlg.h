#pragma once
// The encoder window's main dialog: it owns the engine, its sink, the profile, the Encoding
// Options panel and the Encoding Log tab, the session log file and the usage reporter. Start-up
// builds and runs the preview run of the source graph; closing saves the panel into the default
// profile.
#include <QImage>
#include <QPointer>
#include <deque>
#include <memory>
#include <optional>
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
#include "vendarodlg/LaunchHelp.h"
#include "vendarodlg/MainMenu.h"
#include "vendarodlg/OutputStates.h"
#include "vendarodlg/PreviewOwner.h"
#include "vendarodlg/SessionLogFile.h"
#include "vendarodlg/StatusPanel.h"
#include "vendarodlg/TimecodeDialogOwner.h"
#include "vendarodlg/UsageReporter.h"

class CTabSettings;
class DialogPreview;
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
// The window's own result: a preview renderer or level meter could not be bound.
constexpr int kPreviewBindFailed = -105;

// The once-a-second statistics poll while a session runs.
constexpr UINT_PTR kStatisticsTimer = 1;

// The class library's standard help command, routed to the help as menu 129's help item is.
constexpr int kStandardHelpCommand = 57670;

// Shown at start-up and refusing every start with video while the display lacks acceleration.
inline constexpr char16_t kAccelerationWarningTitle[] = u"Video Hardware Acceleration Warning";
inline constexpr char16_t kAccelerationWarningText[] =
    u"The video card's hardware acceleration level is set too low. Open the Display Properties, Settings tab and "
    u"click Advanced, then select the Troubleshoot tab and increase the Hardware acceleration setting. Please "
    u"restart the application after changing the Hardware Acceleration.";

// The status bitmaps of the status icon.
constexpr int kStatusFileAndStream = 241;
constexpr int kStatusFile = 242;
constexpr int kStatusStream = 243;
constexpr int kStatusConnected = 247;

class CVendaroDlg : public Dialog,
                    public TabSettingsOwner,
                    public TimecodeDialogOwner,
                    public EncodingLogOwner,
                    public PreviewOwner,
                    public StatusPanelOwner {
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

  // --- Starting a session ---
  void OnStartClicked();
  // Every check of the panel in its order, then the session; E_FAIL at the first refusal.
  HRESULT StartEncoding();
  // The engine's calls of a start, the session header in the log file and the usage session.
  HRESULT PrepareAndStart();
  // The checked panel rows in row order, then the profile's streams beyond the third.
  std::vector<PresetStream> GetOutputStreams();
  std::u16string ExpandNameTags(const std::u16string& nameTemplate, int index);
  std::u16string GetArchiveExtension();
  static bool IsPositiveNumber(const std::u16string& text);
  static bool IsDigitsOrBlanks(const std::u16string& text);
  // The full path of name taken relative to the video folder.
  bool ResolveOutputPath(const std::u16string& name, std::u16string& path);
  void StartUsageSession();
  // Logs the "mp4:" warning when DVR recording of H.264 or AAC data needs that prefix.
  void CheckDvrStreamPrefixes();

  // --- Stop, DVR and exit ---
  void OnStopClicked();
  // restart is passed on to the rebuild of the previews (false after device loss or a failed run).
  void StopEncoding(bool restart);
  void OnRecordClicked();
  void OnClose();
  void OnExit();

  // --- Session settings ---
  int BuildSessionSettings(CaptureSettings& settings);
  int GetDurationLimitSeconds();

  // --- Menu ---
  void OnHelp();
  void OnAbout();
  void OnUsageProgramme();
  void OnOpenProfile();
  void OnUpdateOpenProfile(CommandState& state);
  void OnSaveProfile();

  // --- Statistics ---
  // Timer 1 killed, the engine stopped, the pages' blocks into the log file and the usage report;
  // the engine's stop result.
  HRESULT FinishSessionStatistics();
  bool IsVideoChecked() override;
  bool IsAudioChecked() override;
  std::u16string PrimaryServerUrl() override;
  std::u16string BackupServerUrl() override;

  // --- Devices ---
  void SetIdleControlsEnabled(bool enable);
  int GetAudioVolume(int* volume);
  bool UsesF4v();

  // --- Previews and live controls ---
  int BindPreviews();
  int BindPreviewRenderer();
  int BindOutputPreview();
  int BindLevelMeters();
  int DrawCropOverlay();
  int SelectOutputPreview(int index) override;
  void OnInputPreviewToggled();
  void OnOutputPreviewToggled();
  void OnAudioMetersToggled();
  void SetCropOverlayEnabled(bool on);
  void SetCropFromPreview(int left, int top, int right, int bottom) override;
  void CommitCropEdits() override;
  int SetAudioMute(bool mute, bool warn) override;
  bool IsEncoding() const override { return m_sessionState == 1; }
  DialogPreview* PreviewWindow() const { return m_preview; }

  // --- TabSettingsOwner ---
  void ApplyDeviceSelection(int how) override;
  int SetAudioVolume(int volume) override;
  int SetAudioDeviceOption(int* volume) override { return GetAudioVolume(volume); }
  int ToggleAutoAdjust() override;
  int RelayoutPreviewAndApply() override;
  bool IsCropDragActive() override;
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
  TabSettingsPreview* Preview() override;
  std::unique_ptr<MetadataPage> CreateMetadataPage(QWidget* panel) override;
  int RunAdvancedDialog(QWidget* panel, Vp6AdvancedValues& values) override;
  int RunAdvancedH264Dialog(QWidget* panel, H264AdvancedValues& values) override;
  int RunTimecodeDialog(QWidget* panel, TimecodeDialogValues& values) override;
  int RunAutoAdjustDialog(QWidget* panel, AutoAdjustDialogValues& values) override;
  bool ShowPropertySheet(QWidget* panel, const std::u16string& title, const std::vector<IUnknown*>& objects) override;

  // --- PreviewOwner ---
  void GetInputSize(int& width, int& height) override;
  void GetOutputSize(int& width, int& height) override;
  std::vector<std::pair<std::u16string, std::u16string>> OutputStreamSizes() override;
  bool IsMonoAudio() override;
  void GetCropValues(int& left, int& top, int& right, int& bottom) override;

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
  // True until the first Record or Pause press of a session.
  bool m_firstDvrCommand = true;

 protected:
  // What start-up asks of the screen and the user; tests answer these themselves.
  virtual void ShowSplash();
  virtual void AskUsageOptIn();
  virtual bool IsDisplayAccelerationSufficient();
  virtual int ScreenBitsPerPixel();
  // What the menu asks of the user; tests answer these themselves.
  virtual void AskUsageProgramme();
  virtual std::optional<std::u16string> ChooseProfileToOpen();
  virtual std::optional<std::u16string> ChooseProfileToSave();
  void ShowHelpFailure();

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
  // Timer 1: the engine's figures onto the statistics pages.
  void PollStatistics();
  bool IsMenuItemGreyed(UINT itemId, UINT itemState);
  void LayoutControls();
  // The posted line at the end of the log view, scrolled into sight.
  void AppendToLogView(const std::u16string& line);
  // The start's checks of one part of the panel; false after the refusal was shown.
  bool CheckVideo(std::vector<PresetStream>& rows);
  bool CheckArchive(std::size_t count);
  bool CheckArchiveLimits();
  bool CheckStreaming(std::size_t count);
  void EnterSessionControls();
  // Asks before leaving while something is published or recorded; true to leave.
  bool ConfirmLeaving();
  // Before the File popup opens, Open Profile takes its enable state.
  void ConnectMenuUpdates();
  bool OnMenuCommand(int id);
  // A refusal of the start: the warning, then the focus on the control (0 for none).
  bool Refuse(const std::u16string& title, const std::u16string& text, QWidget* focus = nullptr);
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
  DialogPreview* m_preview = nullptr;
  CTabSettings* m_panel = nullptr;
  CEncodingLog* m_logTab = nullptr;
  ReconnectValues m_reconnect{false, -1, 5};
  // The profile's streams after the panel's three rows: kept for sessions and saved back.
  std::vector<PresetStream> m_extraStreams;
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
  bool m_destroyed = false;
  // The menu items' texts, which their owner-drawn items point to.
  std::deque<std::u16string> m_menuTexts;
  // Set once leaving was confirmed, so the close that follows does not ask again.
  bool m_leaving = false;
  CLaunchHelp m_helpLauncher{this, [this] { ShowHelpFailure(); }};
};
