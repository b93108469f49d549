// The profile a run uses and the session log file it writes.
#include <filesystem>

#include "media/framework/PathFunctions.h"
#include "media/framework/ProgramFolders.h"
#include "platform/win32/WideString.h"
#include "profile/ProfileValidator.h"
#include "vendarocmd/VendaroCmd.h"
#include "vendarodlg/CrashReport.h"

namespace {

// Settles which profile a run uses, loads and validates it, reports what went wrong and opens the
// log file. ChooseProfile takes the built-in defaults when no profile was asked for and the
// startup one is absent; otherwise LoadProfile reads the file into m_profile, lays the command
// line's restart interval over it and validates the result. The outcome travels in the flags and
// the warnings text, which ReportProfileProblems turns into messages. OpenLogFile takes the log
// level and folder from m_settings, so a usable profile must have been converted into that record
// by then.
bool FileExists(const std::u16string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(Utf16ToUtf8(path), error);
}

// The leading decimal integer of a text such as "150%"; 0 without one.
int LeadingInteger(const std::u16string& text) { return std::atoi(Utf16ToUtf8(text).c_str()); }

}  // namespace

// Writes the flags only on the paths that concern them, so the caller has to initialise all three.
// A given profile without a file sets missing and clears usable; the defaults path leaves every
// flag as it came.
void CVendaroCmd::ChooseProfile(bool& missing, bool& usable, bool& loaded, std::u16string& warnings) {
  std::u16string path = m_options.profilePath;
  if (!m_options.profileGiven) {
    // The same startup path is asked for in StopAndEnd, which saves the session's profile there,
    // so a run without a profile picks up the last saved session.
    GetStartupProfilePath(path, false);
    if (!FileExists(path)) {
      SetDefaultSettings();
      return;
    }
  } else if (!FileExists(path)) {
    missing = true;
    usable = false;
    return;
  }
  loaded = true;
  usable = SUCCEEDED(LoadProfile(path, warnings));
}

HRESULT CVendaroCmd::LoadProfile(const std::u16string& path, std::u16string& warnings) {
  m_profile.SetPath(path);
  std::u16string title;
  std::u16string message;
  const HRESULT loaded = m_profile.LoadFromFile(title, message);
  if (FAILED(loaded)) {
    PrintError(title, message);
    return loaded;
  }
  if (m_options.restartGiven) {
    // A profile saved later carries the command line's interval.
    const unsigned interval = m_options.restartMinutes;
    m_profile.restartIntervalSet = true;
    // The total in minutes is split into days, hours and minutes: 1590 gives 1590 / 1440 = 1 day,
    // 26 % 24 = 2 hours and 30 minutes. This comes before the validation, so the overriding values
    // are checked too.
    m_profile.restartDays = Utf8ToUtf16(std::to_string(interval / 1440));
    m_profile.restartHours = Utf8ToUtf16(std::to_string(interval / 60 % 24));
    m_profile.restartMinutes = Utf8ToUtf16(std::to_string(interval % 60));
  }
  // The console shows no previews: the switches are kept aside and written back on save.
  m_settings.inputPreview = m_profile.inputPreviewSet;
  m_settings.outputPreview = m_profile.outputPreviewSet;
  m_settings.audioPreview = m_profile.audioPreviewSet;
  m_settings.inputZoom = LeadingInteger(m_profile.inputZoom);
  m_settings.outputZoom = LeadingInteger(m_profile.outputZoom);
  // Cleared after the values are parked and before the validator runs, which therefore sees the
  // previews off. SettingsToProfile puts the parked values back.
  m_profile.inputPreviewSet = m_profile.outputPreviewSet = m_profile.audioPreviewSet = false;

  // The validator works on m_profile itself through the pointer, so whatever a repair changes is
  // what the session goes on with.
  ProfileValidator validator(&m_profile, m_devices);
  const bool rejected =
      validator.Validate(m_options.repairProfile ? ProfileValidator::kRepair : ProfileValidator::kStrict) != 0;
  if (validator.HasMessages()) {
    warnings = u"Profile Warnings : ";
    int n = 0;
    for (const std::u16string& warning : validator.GetMessages())
      warnings += Utf8ToUtf16(std::to_string(++n)) + u". " + warning + u"\r\n";
  }
  // Warnings alone do not reject the profile; they are handed back in either case.
  return rejected ? E_FAIL : loaded;
}

// The missing case comes first because ChooseProfile clears usable for it as well, and it would
// otherwise be reported as a validation failure.
void CVendaroCmd::ReportProfileProblems(bool missing, bool usable, const std::u16string& warnings) {
  if (missing) {
    Log(u"Error opening profile. The xml file for the profile does not exist.");
    Log(u"Closing Application.");
    return;
  }
  if (!usable) {
    PrintError(u"Profile validation Error", u"Validator failed.");
    // A file that failed to load never reached the validator, and LoadProfile has already printed
    // its reason.
    if (warnings.empty()) return;
    PrintError(u"Profile Validation",
               m_options.repairProfile
                   ? u"Some of the tags in the profile have incorrect or no values, which cannot be corrected. For "
                     u"details, please refer to encoding logs."
                   : u"Some of the tags in the profile have incorrect or no values. For details, please refer to "
                     u"encoding logs.");
    Log(warnings);
  } else if (!warnings.empty()) {
    PrintError(u"Profile Validation",
               u"Some of the tags in the profile have incorrect or no values. Lumivex will use default values for "
               u"these tags. For details, please refer to encoding logs.");
    Log(warnings);
  }
}

HRESULT CVendaroCmd::OpenLogFile(bool profileUsable) {
  std::u16string path;
  if (m_options.logGiven) {
    // Checked ahead of the log level, so a bad path given on the command line fails the call even
    // when no file would be written.
    if (!IsValidFilePath(m_options.logPath, true)) {
      PrintError(u"Invalid log file.",
                 u"The application cannot find the specified log file path or invalid file path.");
      return E_FAIL;
    }
    // A path with a separator, such as "logs/run.log", is used as given; "run.log" is resolved
    // against the default output folder.
    path = m_options.logPath;
    // A bare file name goes to the default output folder.
    if (path.find_first_of(u"/\\") == std::u16string::npos && ResolvePath(path, m_defaultOutputFolder, m_options.logPath))
      m_options.logPath = path;
  } else {
    MakeDefaultLogFileName(m_settings.logDirectory.empty() ? m_defaultOutputFolder : m_settings.logDirectory, path);
  }
  // Without file logging the file is still written when the profile cannot be used, so that the
  // reasons reach it.
  if (m_settings.logLevel <= 0 && profileUsable) return S_OK;
  std::u16string notice;
  if (path.empty() || !m_logFile.OpenLogFileWithRename(path, notice)) {
    PrintError(u"Log file cannot be created.", u"The application cannot create the log file.");
    return E_FAIL;
  }
  if (!notice.empty()) Log(notice);
  WriteModuleVersionHeader(m_logFile);
  SetCrashReportLogFile(m_logFile.Path());
  return S_OK;
}
