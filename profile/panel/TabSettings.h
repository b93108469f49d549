#pragma once
// The "Encoding Options" tab of the encoder window: every setting of a session, shown and edited.
// The owner (the main dialog) copies the profile into the state fields below and back, and
// refreshes the controls with UpdateData; every engine action goes through the owner.
#include <QBrush>
#include <QComboBox>
#include <QPainter>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "media/framework/CaptureSettings.h"
#include "engine/ICoreSettings.h"
#include "platform/dshow/FilterInterfaces.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/DialogLook.h"
#include "profile/CaptureDeviceServices.h"
#include "profile/EncodingPreset.h"
#include "profile/panel/TabSettingsControls.h"
#include "profile/panel/TabSettingsOwner.h"

class CheckBox;

class CTabSettings : public Dialog {
  Q_OBJECT

 public:
  // The device functions default to the real ones; a test may hand in stand-ins.
  explicit CTabSettings(TabSettingsOwner& owner, QWidget* parent = nullptr,
                        const CaptureDeviceServices& devices = CaptureDeviceServices());
  ~CTabSettings() override;

  // --- Start, state and enabling ---
  bool OnInitDialog();
  void LoadDefaults(bool on);
  // save true reads the controls into the state fields, false writes the fields to the controls.
  bool UpdateData(bool save);
  void EnableControls(bool enable);
  void EnableVideoControls(bool videoOn, bool deviceSelected);
  void EnableAudioControls(bool audioOn, bool deviceSelected);
  void EnableVolumeControls(bool allowed);
  void EnableTimecodeSettingsButton(bool enable);
  void EnableAutoAdjustModeControls(bool enable);
  void SelectCustomPreset();
  void OnPanelOptionsSelected();
  // The tool tip text of the control, empty for none.
  std::u16string OnToolTipNeedText(int id);
  ControlColours OnCtlColor(WindowClass window, UINT request, int id) const;
  void OnPaint(QPainter& painter);
  void OnOK() {}
  void OnCancel() {}

  // --- Video source settings ---
  int IsVP6Selected() const;
  int GetH264Profile() const;
  float GetH264Level() const;
  void ParseSize(int& width, int& height) const;
  void FillVideoDevices();
  void OnVideoDeviceDropDown();
  void OnVideoDeviceSelected();
  bool QueryVideoSizes();
  bool FillInputSizes();
  void SelectNearestInputSize(const std::u16string& size);
  void SelectNearestFrameRate(const std::u16string& rate);
  void SelectNearestNumber(QComboBox* list, const std::u16string& number);
  void FillFrameRates();
  void OnInputSizeSelected();
  void OnFrameRateSelected();
  void OnInputSizeDropDown();
  void OnVideoDeviceProperties();
  bool ShowDeviceProperties(IBaseFilter* filter);
  void OnVideoFormatSelected();
  void OnAdvancedSettings();
  void OnVideoClicked();
  void EnableDeinterlace(bool enable);
  void OnTimecodeClicked();
  void OnTimecodeSettings();

  // --- Audio settings ---
  int GetAudioFormatIndex() const;
  int GetChannelMode() const;
  void FillAudioDevices();
  void FillAudioFormats();
  void FillAudioSampleRates();
  void OnAudioDeviceSelected();
  void OnAudioDeviceDropDown();
  void OnAudioDeviceProperties();
  void OnAudioFormatSelected();
  void OnChannelsSelected();
  void OnSampleRateSelected();
  void OnAudioBitrateSelected();
  void OnAudioClicked();
  // A horizontal scroll of the control with that id.
  void OnHScroll(int id);

  // --- Output settings ---
  void EnableStreamControls(bool enable);
  void EnableFileControls(bool enable);
  void EnableLimitSizeControls(bool enable);
  void EnableLimitDurationControls(bool enable);
  std::u16string GetArchiveExtension();
  void OnStreamClicked();
  void OnConnect();
  void OnAutoAdjustClicked();
  void OnDropFramesClicked();
  void OnDegradeQualityClicked();
  void OnAutoAdjustSettings();
  void OnSaveToFileClicked();
  void OnLimitBySizeClicked();
  void OnLimitByDurationClicked();
  // The hours (1256) or minutes (1258) edit.
  void OnDurationChanged(int id);
  void OnDurationLeft(int id);
  void OnBrowse();

  // --- Presets and totals ---
  void OnPresetSelected();
  void UpdateTotalBandwidth();

  // --- Video bit rates, output sizes and crop ---
  void RefreshVideoBitrateRows();
  void FillVideoBitratePresets();
  void FillBitrateCombos();
  void SetBitrateRows(const std::vector<PresetStream>& rows);
  void GetBitrateRows(std::vector<PresetStream>& rows);
  void CollectBitrateRows();
  void ClearBitrateRowChecks();
  void SetUncheckedRowSizes(const std::u16string& width, const std::u16string& height);
  void EnableBitrateRows(bool enable);
  void OnBitrateRowClicked(int row);
  void OnBitrateSelected(int row);
  void OnBitrateEdited(int row);
  void OnOutputWidthChanged(int row);
  void OnOutputHeightChanged(int row);
  void UpdateHeightsFromWidths();
  void UpdateWidthsFromHeights();
  void GetSizeAfterCrop(int& width, int& height) const;
  void GetCropMargins(int& left, int& top, int& right, int& bottom) const;
  void OnCropClicked();
  // The edge edit (1031 left, 1029 top, 1027 right, 1025 bottom).
  void OnCropEdgeChanged(int id);
  void OnCropEdgeLeft(int id);
  // The edge spin (1030, 1028, 1026, 1024) moved by delta steps.
  void OnCropSpin(int id, int delta);
  void UpdateCropSpinRanges();
  void ClampCropToInputSize();
  void EnableCropControls(bool enable);

  // --- State fields (the owner's contract) ---
  std::u16string m_presetName;
  std::u16string m_presetDescription;
  int m_videoOn = 1;
  std::u16string m_videoDevice;
  std::u16string m_inputSize;
  std::u16string m_frameRate;
  std::u16string m_videoFormat;
  std::vector<PresetStream> m_bitrateRows;
  int m_videoCrossbarInput = 0;
  std::list<FrameSize> m_inputSizes;
  int m_vp6KeyframeFrequency = 4;
  int m_vp6Quality = 2;
  int m_vp6NoiseReduction = 0;
  int m_vp6DatarateWindow = 2;
  int m_vp6CpuUsage = 3;
  int m_h264Profile = 0;
  int m_h264Level = 9;
  int m_h264KeyframeFrequency = 4;
  int m_timecodeOn = 0;
  int m_burnTimecode = 0;
  int m_vitcLine = 16;
  int m_frameInterval = 15;
  int m_burnRow = 0;
  int m_burnColumn = 0;
  int m_systemTimecode = 1;
  int m_deviceTimecode = 0;
  int m_cropOn = 0;
  int m_cropLeft = 0;
  int m_cropTop = 0;
  int m_cropRight = 0;
  int m_cropBottom = 0;
  int m_deinterlace = 0;
  int m_maintainAspect = 0;
  int m_audioOn = 1;
  std::u16string m_audioDevice;
  std::u16string m_audioFormat;
  std::u16string m_audioBitrate;
  std::u16string m_sampleRate;
  int m_channels = 0;
  int m_volume = 75;
  int m_audioCrossbarInput = 0;
  int m_autoAdjust = 0;
  std::u16string m_maxBuffer = u"1";
  int m_dropFrames = 0;
  int m_degradeQuality = 0;
  std::u16string m_minVideoBitrate;
  int m_preservePerFrameQuality = 0;
  int m_streamOn = 1;
  std::u16string m_url;
  std::u16string m_backupUrl;
  std::u16string m_stream;
  int m_saveToFile = 1;
  int m_limitBySize = 0;
  std::u16string m_size = u"10";
  int m_limitByDuration = 0;
  std::u16string m_hours = u"1";
  std::u16string m_minutes = u"0";
  std::u16string m_file = u"sample.flv";
  bool m_metadataPageShown = false;
  std::vector<MetadataEntry> m_metadataEntries;

  // --- Read by the owner and the tests ---
  bool IsInitialised() const { return m_initialised; }
  bool IsApplying() const { return m_applying; }
  // Set and cleared around a programmatic update of the panel.
  void SetApplying(bool applying) { m_applying = applying; }
  const std::vector<EncodingPreset>& Presets() const { return m_presets; }
  // The bit-rate choices of the current format, as the three row combos offer them.
  const std::vector<std::u16string>& VideoBitrateChoices() const { return m_videoBitrateChoices; }
  MetadataPage* GetMetadataPage() const { return m_metadataPage.get(); }

 protected:
  void DoDataExchange(bool save);
  void OnCommand(int id) override;
  void accept() override;
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The notification routing: selection, drop-down, typing, change, leave and spin events of
  // the controls to their handlers (clicks come through OnCommand).
  void RouteNotifications();
  void ApplyColours();
  // The rows' heights from their widths at the input aspect (after the crop), or the reverse.
  void FitRowsToAspect(bool heightsFromWidths);
  // Re-applies the devices to the engine through the owner.
  void Apply();
  // Empties the list and adds the texts; Qt would select the first item, a Windows list none.
  void FillList(int id, const std::vector<std::u16string>& texts);
  // A device list refilled with the non-empty names, the remembered name selected again or else
  // the first; the list's text.
  std::u16string FillDeviceList(int id, HRESULT (*names)(std::vector<std::u16string>& names));

  QWidget* Item(int id) const { return GetDlgItem(id); }
  QComboBox* Combo(int id) const;
  CheckBox* Box(int id) const;
  bool Checked(int id) const;
  void SetChecked(int id, bool checked);
  void Enable(int id, bool enable);
  void Show(int id, bool show);
  std::u16string Text(int id) const;
  void SetText(int id, const std::u16string& text);
  // The edit's text as a signed integer (0 when it holds none).
  int Number(int id) const;
  void SetNumber(int id, int value);
  // The combo rule on writing: the first item that begins with the text (ignoring case); an
  // editable combo without one shows the text itself.
  void SetComboText(int id, const std::u16string& text);
  std::u16string ComboText(int id) const;
  bool HasSelection(int id) const;
  // The server's connection state from the output manager (0 without one).
  int GetServerState(const std::u16string& url);
  VDCore::ICoreSettings* CoreSettings();

  TabSettingsOwner* m_owner;
  CaptureDeviceServices m_devices;
  std::vector<EncodingPreset> m_presets;
  std::vector<std::u16string> m_videoBitrateChoices;
  std::u16string m_rowBitrateText[tabsettings::kRowCount];
  int m_rowWidthValue[tabsettings::kRowCount] = {};
  int m_rowHeightValue[tabsettings::kRowCount] = {};
  int m_rowOn[tabsettings::kRowCount] = {};
  bool m_initialised = false;
  bool m_applying = false;
  QBrush m_panelBrush;
  QBrush m_controlBrush;
  QBrush m_dropListBrush;
  QBrush m_editBrush;
  std::unique_ptr<MetadataPage> m_metadataPage;
};
