// The main dialog's start-up, timer 2, teardown, look and layout.
#include "vendarodlg/VendaroDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

#include "media/framework/DeviceFunctions.h"
#include "media/framework/ProgramFolders.h"
#include "media/framework/TextFunctions.h"
#include "platform/ui/BitmapButton.h"
#include "platform/ui/Button.h"
#include "platform/ui/CCustomStaticText.h"
#include "platform/ui/CTabCtrlPretty.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/DialogLook.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StaticControls.h"
#include "platform/ui/Window.h"
#include "platform/vendor/Trackora.h"
#include "platform/win32/PathFileExists.h"
#include "platform/win32/ModuleFileName.h"
#include "profile/panel/TabSettings.h"
#include "vendarodlg/DialogPreview.h"
#include "vendarodlg/DialogSplash.h"
#include "vendarodlg/GlimmetDialog.h"
#include "vendarodlg/MainMenu.h"

namespace {
constexpr UINT_PTR kStartupTimer = 2;
constexpr UINT MB_ICONINFORMATION = 0x40;

// The positions are all 0 because LayoutControls places every control; only the sizes matter here.
const DialogTemplate kTemplate{
    130,
    u"Quenmark Lumivex 3.1",
    666,
    369,
    u"MS Shell Dlg",
    8,
    0,
    {{&MakeControl<CCustomStaticText>, kPreviewLabel, u"Preview:", 0, 0, 30, 10, 0},
     {&MakeControl<CheckBox>, kOwnerInputVideoBox, u"Input Video", 0, 0, 50, 10, WS_TABSTOP},
     {&MakeControl<CheckBox>, kOwnerOutputVideoBox, u"Output Video", 0, 0, 55, 10, WS_TABSTOP},
     {&MakeControl<CheckBox>, kOwnerAudioMetersBox, u"Audio", 0, 0, 35, 10, WS_TABSTOP},
     {&MakeControl<CTabCtrlPretty>, kMainTabControl, u"", 0, 0, 640, 240, WS_TABSTOP},
     {&MakeStatic, kStatusIcon, u"", 0, 0, 28, 20, 0},
     {&MakeStaticNoWrap, kStatusLine, u"Status...", 0, 0, 200, 10, 0},
     {&MakeControl<BitmapButton>, kOwnerStartButton, u"", 0, 0, 80, 18, WS_TABSTOP},
     {&MakeControl<BitmapButton>, kStopButton, u"", 0, 0, 80, 18, WS_TABSTOP},
     {&MakeControl<CheckBox>, kOwnerDvrAutoRecordBox, u"DVR Auto Record", 0, 0, 70, 10, WS_TABSTOP},
     {&MakeControl<Button>, kRecordButton, u"Record", 0, 0, 50, 14, WS_TABSTOP}}};

const std::map<int, std::u16string> kToolTips = {
    {kOwnerInputVideoBox, u"Enable Input Video Preview"},
    {kOwnerOutputVideoBox, u"Enable Output Video Preview"},
    {kOwnerAudioMetersBox, u"Enable Audio VU Meters"},
    {kOwnerStartButton, u"Start Encoding"},
    {kStopButton, u"Stop Encoding"},
    {kOwnerDvrAutoRecordBox, u"Starts DVR immediately when encoding begins"},
    {kRecordButton, u"Record/Pause DVR while an encoding session is running"}};

const char16_t* const kStandardMetadataNames[] = {u"title", u"author", u"copyright", u"description", u"keywords",
                                                   u"rating"};
}  // namespace

// Only the window, its controls and the menu exist after this. The pages, the preview and the
// engine come with OnInitDialog, so m_tabs and m_panel are still null until then.
CVendaroDlg::CVendaroDlg(std::vector<std::u16string> arguments, EngineFactory engines, CaptureDeviceServices devices)
    : m_sink(this), m_arguments(std::move(arguments)), m_engines(std::move(engines)), m_devices(devices) {
  Create(kTemplate);
  SetMenu(MainMenuTemplate());
  setMinimumSize(1000, 600);
}

// Covers a dialog destroyed without having been closed; after a close the teardown has already
// run.
CVendaroDlg::~CVendaroDlg() {
  if (!m_destroyed) OnDestroy();
}

// Entry 0 is the program itself, so the search starts at 1. "/P show.xml" gives "show.xml"; a "/p"
// at the end gives an empty path, as does no "/p" at all. The first "/p" decides.
std::u16string CVendaroDlg::ProfilePathFromArguments() const {
  for (size_t i = 1; i < m_arguments.size(); ++i) {
    if (StringEqualsNoCase(m_arguments[i], u"/p")) return i + 1 < m_arguments.size() ? m_arguments[i + 1] : u"";
  }
  return {};
}

void CVendaroDlg::ShowSplash() {
  DialogSplash splash;
  splash.DoModal();
}

void CVendaroDlg::AskUsageOptIn() { GlimmetDialog::AskOptIn(true); }

// The leading :: picks the free function; without it the method would call itself.
bool CVendaroDlg::IsDisplayAccelerationSufficient() { return ::IsDisplayAccelerationSufficient(); }

int CVendaroDlg::ScreenBitsPerPixel() { return GetScreenBitsPerPixel(); }

// Only queues the texts. They are shown when the start-up timer fires, after OnInitDialog has
// returned.
void CVendaroDlg::QueueDisplayWarnings() {
  if (!IsDisplayAccelerationSufficient()) {
    m_queuedWarnings.emplace_back(kAccelerationWarningTitle, kAccelerationWarningText);
  }
  if (ScreenBitsPerPixel() < 32) {
    m_queuedWarnings.emplace_back(
        u"Display Color Quality Warning",
        u"Display color quality is currently lower than 32 bit. Colors in video display may be distorted when "
        u"encoding is not on. To change the display color, open the Display Properties, Settings tab and change "
        u"color quality to 32 bit.");
  }
}

// The order matters: the pages must exist before a profile can fill them, the profile must be
// applied before the device checks correct it, and the volume is tried only after a device has
// been selected.
bool CVendaroDlg::OnInitDialog() {
  ShowSplash();
  m_profilePath = ProfilePathFromArguments();
  setWindowIcon(QPixmap::fromImage(OnQueryDragIcon()));
  SetToolTipsFromTable(this, kToolTips);
  MakeMenuOwnerDrawn(GetMenu());
  ConnectMenuUpdates();
  // Ignores the control's class and id, so all controls coloured through it get the same text and
  // dark background.
  ApplyControlColours(*this, CtlColorHandler([](WindowClass, UINT) {
                        return ControlColours{look::kText, look::kDark, look::kDark};
                      }));
  QueueDisplayWarnings();

  WCHAR program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  m_programFolder = program;
  // Keeps the trailing slash: "/opt/app/prog" becomes "/opt/app/". Without a slash, npos + 1 wraps
  // to 0 and the folder becomes empty.
  m_programFolder.erase(m_programFolder.find_last_of(u'/') + 1);

  m_preview = new DialogPreview(*this, this);
  SetControlId(m_preview, kPreviewArea);
  m_preview->OnInitDialog();
  m_preview->move(0, 0);
  // Keeps the preview behind the sibling controls.
  m_preview->lower();
  m_preview->show();

  static_cast<BitmapButton*>(GetDlgItem(kOwnerStartButton))->SetBitmaps(222, 223, 224, 225);
  static_cast<BitmapButton*>(GetDlgItem(kStopButton))->SetBitmaps(226, 227, 228, 229);
  m_tabs = static_cast<CTabCtrlPretty*>(GetDlgItem(kMainTabControl));
  // Page 0 is the settings panel and the other one the encoding log. Both members are set inside
  // this callback, and the code below uses them without a null check.
  m_tabs->CreatePages([this](int page, QWidget* parent) -> QWidget* {
    if (page == 0) {
      m_panel = new CTabSettings(*this, parent, m_devices);
      m_panel->OnInitDialog();
      return m_panel;
    }
    m_logTab = new CEncodingLog(*this, parent);
    m_logTab->OnInitDialog();
    return m_logTab;
  });
  m_tabs->InsertItem(0, u"   ");
  m_tabs->InsertItem(1, u"    Encoding Options    ");
  m_tabs->InsertItem(2, u"    Encoding Log          ");
  // Lays the dialog out again whenever the tab control reports that its pages were updated.
  connect(m_tabs, &PageTabControl::PagesUpdated, this, &CVendaroDlg::LayoutControls);
  m_logTab->InitStatisticsTabs();

  resize(1024, 768);
  m_tabs->SelectPage(1);

  GetVideoFolder(m_videoFolder);
  GetAppDataFolder(m_appDataFolder, true);
  // A path from the command line wins; the start-up profile is used only when none was given.
  if (m_profilePath.empty()) GetStartupProfilePath(m_profilePath, true);

  m_engines.create(&m_engine, &m_sink);
  // The factory may leave the engine null; the dialog then still starts, without one.
  if (m_engine != nullptr) m_engine->Initialize();

  std::u16string warnings;
  // A missing file and one that fails to load both end in the defaults. Only a successful load
  // copies the profile to the panel.
  if (!m_profilePath.empty() && PathFileExistsW(m_profilePath.c_str())) {
    if (FAILED(LoadProfile(m_profilePath, warnings))) {
      ResetToDefaults(true);
    } else {
      ProfileToPanel();
    }
  } else {
    ResetToDefaults(true);
  }

  // Adds the standard names the profile lacks, with empty values. Entries already there keep their
  // value and place.
  for (const char16_t* name : kStandardMetadataNames) {
    bool found = false;
    for (const MetadataEntry& entry : m_panel->m_metadataEntries) found = found || entry.key == name;
    if (!found) m_panel->m_metadataEntries.push_back({name, u""});
  }

  ApplyProfileToUi();

  // The user gets a general message later, while the details go to the log now.
  if (!warnings.empty()) {
    m_queuedWarnings.emplace_back(u"Profile Validation",
                                  u"Some of the tags in the profile have incorrect or no values. Lumivex will use "
                                  u"default values for these tags. For details, please refer to encoding logs.");
    LogMessage(warnings, false);
  }
  const auto deviceCount = [this](int id) { return static_cast<QComboBox*>(m_panel->GetDlgItem(id))->count(); };
  // With an empty device list the name, the switch and the check box are cleared together, so that
  // the panel's data and what it shows agree. Audio below is treated the same way.
  if (deviceCount(tabsettings::kVideoDeviceList) == 0) {
    m_queuedWarnings.emplace_back(u"No video capture devices detected.",
                                  u"Lumivex requires a video capture device to be connected and properly installed.");
    m_panel->m_videoDevice.clear();
    m_panel->m_videoOn = 0;
    static_cast<CheckBox*>(m_panel->GetDlgItem(tabsettings::kVideoBox))->SetCheck(0);
  }
  if (deviceCount(tabsettings::kAudioDeviceList) == 0) {
    m_queuedWarnings.emplace_back(u"No audio capture devices detected.",
                                  u"Lumivex requires an audio capture device to be connected and properly installed.");
    m_panel->m_audioDevice.clear();
    m_panel->m_audioOn = 0;
    static_cast<CheckBox*>(m_panel->GetDlgItem(tabsettings::kAudioBox))->SetCheck(0);
  }

  m_archiveNames.clear();
  m_streamNames.clear();
  // Runs after the checks above, so it sees the device names and switches they may have cleared.
  ApplyDeviceSelection(1);

  if (m_panel->m_audioOn != 0) {
    // A negative result means the device refuses a volume; the controls are then disabled and the
    // reason logged, but audio stays on.
    const bool allowed = SetAudioVolume(m_panel->m_volume) >= 0;
    m_volumeAdjustable = allowed;
    m_panel->EnableVolumeControls(allowed);
    if (!allowed) {
      LogMessage(u"The selected audio device \"" + m_panel->m_audioDevice +
                     u"\" doesn't allow setting volume intensity. Disabling the volume slider control.",
                 false);
    }
  }
  GetDlgItem(kStopButton)->setEnabled(false);
  UpdateConnectionUi();
  // Puts off usage tracking and the queued warnings for half a second, so that OnInitDialog can
  // return first.
  SetTimer(kStartupTimer, 500);
  return true;
}

void CVendaroDlg::OnTimer(UINT_PTR id) {
  if (id == kStartupTimer) {
    // Stopped before any dialog opens, so the start-up work cannot run a second time while one
    // waits for the user.
    KillTimer(kStartupTimer);
    StartUsageTracking();
    for (const auto& [title, text] : m_queuedWarnings) ShowWarning(title, text, MB_ICONINFORMATION);
  } else if (id == kStatisticsTimer) {
    PollStatistics();
  }
  Dialog::OnTimer(id);
}

// Needs m_programFolder, so OnInitDialog must have set it before.
void CVendaroDlg::StartUsageTracking() {
  UTInitialize("LVQE", 1, StringToNarrow(m_programFolder).c_str());
  AskUsageOptIn();
  if (QWidget* start = GetDlgItem(kOwnerStartButton)) start->setFocus();
}

void CVendaroDlg::closeEvent(QCloseEvent* event) {
  // The close box and the system's close ask as Exit does.
  if (!m_leaving && !m_destroyed && m_panel != nullptr && !ConfirmLeaving()) {
    event->ignore();
    return;
  }
  // Closing ends the dialog; the teardown runs as the window goes.
  OnDestroy();
  event->accept();
  done(IDCANCEL);
}

// Reached from closeEvent and the destructor; the flag, set before any work, makes the teardown
// run once.
void CVendaroDlg::OnDestroy() {
  if (m_destroyed) return;
  m_destroyed = true;
  if (m_engine != nullptr) {
    // The engine goes back to the factory that made it. The pointer is cleared so that nothing
    // later in the teardown uses it.
    m_engines.destroy(m_engine);
    m_engine = nullptr;
  }
  KillTimer(kStatisticsTimer);
  // Without a panel OnInitDialog never got that far, and saving would have no settings to read.
  if (m_panel == nullptr) return;
  PanelToProfile();
  std::u16string path;
  // Saves to the start-up profile path, not to m_profilePath, so a profile given with "/p" is left
  // alone unless it is that same file.
  GetStartupProfilePath(path, true);
  m_profile.SetPath(path);
  // Unlike the rest of the teardown, a lost profile would go unnoticed: say so in the log.
  if (FAILED(m_profile.SaveToFile())) LogMessage(u"The profile could not be saved to " + path + u".", false);
  m_usageReporter.CloseSession();
}

void CVendaroDlg::OnCommand(int id) {
  if (id == kOwnerInputVideoBox) return OnInputPreviewToggled();
  if (id == kOwnerOutputVideoBox) return OnOutputPreviewToggled();
  if (id == kOwnerAudioMetersBox) return OnAudioMetersToggled();
  switch (id) {
    case kOwnerStartButton: OnStartClicked(); return;
    case kStopButton: OnStopClicked(); return;
    case kRecordButton: OnRecordClicked(); return;
    // OK and Cancel stop here and never reach the base class.
    case IDOK:
    case IDCANCEL: return;
    default: break;
  }
  // Ids that are no control above are offered to the menu first; the base class gets what the menu
  // does not take.
  if (OnMenuCommand(id)) return;
  Dialog::OnCommand(id);
}

void CVendaroDlg::resizeEvent(QResizeEvent* event) {
  Dialog::resizeEvent(event);
  // Without a window manager nothing holds the minimum tracking size: the dialog keeps it itself.
  const QSize minimum = minimumSize();
  // A size of 900 by 700 is corrected to 1000 by 700. The layout is skipped here because the
  // corrected size brings its own resize event.
  if (width() < minimum.width() || height() < minimum.height()) {
    resize(std::max(width(), minimum.width()), std::max(height(), minimum.height()));
    return;
  }
  LayoutControls();
}

void CVendaroDlg::keyPressEvent(QKeyEvent* event) {
  // The system's close accelerator, which the window manager gives where there is one.
  if (event->key() == Qt::Key_F4 && event->modifiers() == Qt::AltModifier) {
    close();
    return;
  }
  if (event->key() == Qt::Key_F1) {
    // Takes the same path as the help command itself.
    OnCommand(kStandardHelpCommand);
    return;
  }
  Dialog::keyPressEvent(event);
}

void CVendaroDlg::LayoutControls() {
  // Resize events can arrive before OnInitDialog has found the tab control.
  if (m_tabs == nullptr) return;
  const QRect client = ClientRect();
  const int tabHeight = m_tabs->height();
  const int left = (client.width() - m_tabs->width()) / 2;
  // Leaves 40 pixels below the tab control for the status line and buttons. In a client area 740
  // high from y 0, tabs of 480 start at 220 and end at 700.
  const int top = client.top() + client.height() - tabHeight - 40;
  m_tabs->move(left, top);
  // The pages are moved separately, to an offset inside the tab control that leaves its strip
  // visible.
  for (int page = 0; page < 2; ++page) {
    if (QWidget* shown = m_tabs->Page(page)) shown->move(left + 5, top + 21);
  }
  const int right = left + m_tabs->width();
  // Offsets are measured back from the tab control's right edge, so these controls follow it when
  // it moves.
  const std::pair<int, int> onTopLine[] = {{kPreviewLabel, 289}, {kOwnerInputVideoBox, 237},
                                           {kOwnerOutputVideoBox, 151}, {kOwnerAudioMetersBox, 58}};
  // On the strip's line, in front of it.
  for (const auto& [id, offset] : onTopLine) {
    GetDlgItem(id)->move(right - offset, top + 2);
    GetDlgItem(id)->raise();
  }
  const int bottom = top + tabHeight;
  const std::tuple<int, int, int> below[] = {{kStatusIcon, 0, 0},        {kStatusLine, 48, 4},
                                             {kOwnerStartButton, 348, 3}, {kStopButton, 488, 3},
                                             {kOwnerDvrAutoRecordBox, 780, 10}, {kRecordButton, 890, 6}};
  for (const auto& [id, dx, dy] : below) GetDlgItem(id)->move(left + dx, bottom + dy);
  if (m_preview != nullptr) {
    // The preview ends 4 pixels above the tabs: with the numbers above, 740 - 2 - 480 - 44 = 214
    // high from y 2 reaches 216. In a low window the height stops at 0 instead of going negative.
    m_preview->setGeometry(4, client.top() + 2, client.width() - 4 - 8,
                           std::max(0, client.height() - 2 - tabHeight - 44));
  }
}

void CVendaroDlg::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(look::kDark));
  if (isMinimized()) {
    const QRect client = ClientRect();
    // Centres the icon, with an odd pixel rounded up: 32 in a width of 160 starts at 64, in 161 at
    // 65.
    DrawIcon(painter, client.left() + (client.width() - kSystemIconSize + 1) / 2,
             client.top() + (client.height() - kSystemIconSize + 1) / 2, OnQueryDragIcon());
  }
}

// Serves both as the window icon and as the picture painted while minimised.
const QImage& CVendaroDlg::OnQueryDragIcon() const { return LoadIconResource(128); }
