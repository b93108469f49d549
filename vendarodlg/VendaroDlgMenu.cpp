// The main dialog's menu: opening and saving profiles, the exit, the help, the About box and the
// usage programme.
#include <QMenu>

#include "media/framework/TextFunctions.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "platform/vendor/Trackora.h"
#include "profile/panel/TabSettings.h"
#include "vendarodlg/DialogAbout.h"
#include "vendarodlg/GlimmetDialog.h"
#include "vendarodlg/SessionRules.h"
#include "vendarodlg/VendaroDlg.h"

namespace {
// Routes menu commands to their handlers and moves profiles between XML files and the dialog.
// Opening a profile loads it, falls back to the defaults if that fails, applies the result to the
// controls and then reports the corrections. Saving goes the other way: the controls are gathered
// into m_profile, which is then written. The Open Profile entry is enabled or greyed afresh when
// its menu is about to show.
constexpr UINT MB_ICONEXCLAMATION = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr char16_t kProfileFilter[] = u"Profiles (*.xml)|*.xml||";

bool EndsWithXml(const std::u16string& path) {
  // The length test must come first: for a path such as "xml", size() - 4 would wrap round and
  // substr would throw.
  return path.size() >= 4 && StringEqualsNoCase(path.substr(path.size() - 4), u".xml");
}
}  // namespace

void CVendaroDlg::ConnectMenuUpdates() {
  Menu* file = GetMenu() != nullptr ? GetMenu()->GetSubMenu(0) : nullptr;
  if (file == nullptr) return;
  // The state depends on the session and on the typed addresses, so it is worked out at each
  // opening of the menu rather than kept up to date in between.
  connect(static_cast<QMenu*>(file->Widget()), &QMenu::aboutToShow, this, [this] {
    CommandState state{kOpenProfileCommand};
    OnUpdateOpenProfile(state);
    GetMenu()->EnableMenuItem(kOpenProfileCommand, state.enabled);
  });
}

// Returns true for an id handled here and false for others, so the caller can tell whether the
// command was taken.
bool CVendaroDlg::OnMenuCommand(int id) {
  switch (static_cast<UINT>(id)) {
    case kOpenProfileCommand: OnOpenProfile(); return true;
    case kSaveProfileCommand: OnSaveProfile(); return true;
    case kExitCommand: OnExit(); return true;
    case kHelpCommand:
    case kStandardHelpCommand: OnHelp(); return true;
    case kAboutCommand: OnAbout(); return true;
    case kUsageProgrammeCommand: OnUsageProgramme(); return true;
    default: return false;
  }
}

void CVendaroDlg::OnHelp() {
  // Closed first so that asking for help again starts from a closed launcher.
  m_helpLauncher.Close();
  m_helpLauncher.Create();
}

void CVendaroDlg::ShowHelpFailure() {
  ShowMessageBox(u"Error opening help",
                 u"Error encountered while opening help. Please check if Kovhelp.dll is present, your internet "
                 u"connection is working, or try re-installing the application",
                 MB_ICONEXCLAMATION);
}

void CVendaroDlg::OnAbout() {
  DialogAbout about;
  about.DoModal();
}

void CVendaroDlg::AskUsageProgramme() { GlimmetDialog::AskOptIn(false); }

void CVendaroDlg::OnUsageProgramme() {
  // The answer is compared with the one before the question, so confirming the same choice neither
  // ends nor restarts a usage session.
  const int before = UTGetOptIn();
  AskUsageProgramme();
  const int after = UTGetOptIn();
  if (after == before) return;
  if (after == 0) m_usageReporter.CloseSession();
  if (after == 1) StartUsageSession();
}

std::optional<std::u16string> CVendaroDlg::ChooseProfileToOpen() {
  return ChooseFileToOpen(this, u"", QtFileFilter(kProfileFilter), m_appDataFolder, u"xml");
}

std::optional<std::u16string> CVendaroDlg::ChooseProfileToSave() {
  return ChooseFileToSave(this, u"", QtFileFilter(kProfileFilter), m_appDataFolder + u"/", u"xml");
}

void CVendaroDlg::OnOpenProfile() {
  const std::optional<std::u16string> path = ChooseProfileToOpen();
  // No path means the choice was cancelled; nothing has been changed yet.
  if (!path) return;
  // Reads the tab's controls into its members, so the test below sees the current setting.
  m_logTab->DoDataExchange(true);
  // The profile's log settings open a log file of their own.
  if (m_logTab->m_logToFile != 0) CloseLogFile();
  std::u16string warnings;
  if (FAILED(LoadProfile(*path, warnings))) {
    ResetToDefaults(true);
  } else {
    ProfileToPanel();
  }
  // Runs after a failed load too, then showing the defaults. It also opens the log file, so the
  // warnings below can be written to it.
  ApplyProfileToUi();
  if (!warnings.empty()) {
    ShowWarning(u"Profile Validation",
                u"Some of the tags in the profile have incorrect or no values. Lumivex will use default values for "
                u"these tags. For details, please refer to encoding logs.",
                MB_ICONINFORMATION);
    LogMessage(warnings, false);
  }
  ApplyDeviceSelection(true);
}

void CVendaroDlg::OnUpdateOpenProfile(CommandState& state) {
  const std::u16string primary = GetWindowText(m_panel->GetDlgItem(tabsettings::kUrl));
  const std::u16string backup = GetWindowText(m_panel->GetDlgItem(tabsettings::kBackupUrl));
  // A session state of 1, or a connection state of 1 on either address as typed in the panel,
  // blocks opening a profile.
  state.Enable(m_sessionState != 1 && GetConnectionState(primary) != 1 && GetConnectionState(backup) != 1);
}

void CVendaroDlg::OnSaveProfile() {
  const std::optional<std::u16string> chosen = ChooseProfileToSave();
  if (!chosen) return;
  // Trimmed before the ending is checked: "show.xml " becomes "show.xml" and not "show.xml .xml".
  // "show" becomes "show.xml", and "show.XML" stays as it is.
  std::u16string path = TrimWhiteSpace(*chosen);
  if (!EndsWithXml(path)) path += u".xml";
  // SaveToFile writes m_profile, so the panel's values and the path must be in it first.
  PanelToProfile();
  m_profile.SetPath(path);
  // Unsaved work must not pass for saved.
  if (FAILED(m_profile.SaveToFile())) {
    ShowWarning(u"Profile not saved",
                u"The profile could not be saved to " + path +
                    u". Please check that the folder exists and that you may write to it.",
                MB_ICONEXCLAMATION);
  }
}
