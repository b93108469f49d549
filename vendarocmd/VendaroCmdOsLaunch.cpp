// "/r" and "/u": the session's line in "OsLaunch.dat", which the OS-launch starter runs at system
// start.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "media/framework/TextFunctions.h"
#include "platform/win32/CommandLine.h"
#include "platform/win32/WideString.h"
#include "vendarocmd/CommonDataFile.h"
#include "vendarocmd/OsLaunchList.h"
#include "vendarocmd/VendaroCmd.h"

namespace {

// Adds the session's command line to the OS-launch list under its unique identifier, or removes it
// again. RegisterWithFilledLists prepares the name lists, has RegisterForOsLaunch do the checks
// and the adding, then empties the lists. UnregisterFromOsLaunch looks up the key and removes its
// entry, or lists the keys when no identifier was given. Both load the list before they search or
// change it.
bool CanBeOpened(const std::u16string& path) {
  std::FILE* file = std::fopen(Utf16ToUtf8(path).c_str(), "rb");
  if (file != nullptr) std::fclose(file);
  return file != nullptr;
}

// What a line of the file can carry: 8-bit characters, no "#" in the key, no line feed.
bool FitsOsLaunchLine(const std::u16string& key, const std::u16string& commandLine) {
  // The limit is one byte per character: "é" (0xE9) fits, "ł" (0x142) does not.
  const auto wide = [](char16_t c) { return c > 0xFF; };
  return key.find_first_of(u"#\n") == std::u16string::npos && commandLine.find(u'\n') == std::u16string::npos &&
         std::none_of(key.begin(), key.end(), wide) && std::none_of(commandLine.begin(), commandLine.end(), wide);
}

// Whether "/ap" or "/ab" carries its secret itself rather than as "@<file>".
bool HoldsDirectCredential(const std::u16string& commandLine) {
  // The search starts after the program name and stops one short of the end, so there is always a
  // next argument to look at. "/ap user:pw" counts as a direct secret, "/ap @cred.txt" does not.
  const std::vector<std::u16string> arguments = CommandLineToArgvW(commandLine);
  for (std::size_t i = 1; i + 1 < arguments.size(); ++i)
    if ((StringEqualsNoCase(arguments[i], u"/ap") || StringEqualsNoCase(arguments[i], u"/ab")) &&
        !arguments[i + 1].starts_with(u"@"))
      return true;
  return false;
}

// Removes spaces but not tabs. A name made of spaces becomes empty, which the test for an empty
// first stream name relies on.
void TrimTrailingBlanks(std::u16string& text) {
  while (!text.empty() && text.back() == u' ') text.pop_back();
}

}  // namespace

// Nothing is added to the list until all checks have passed; each refusal is logged with its
// reason and returns E_FAIL.
HRESULT CVendaroCmd::RegisterForOsLaunch() {
  std::u16string path;
  GetCommonDataFilePath(u"OsLaunch.dat", true, path);
  if (!CanBeOpened(path)) {
    // An empty path is not tried at all. O_NOFOLLOW refuses a symbolic link as the last part of
    // the path, and mode 0600 gives access to the owner alone. Without O_TRUNC, a file that exists
    // but could not be read keeps its content.
    const int fd = path.empty() ? -1 : open(Utf16ToUtf8(path).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      Log(u"File " + path + u" could't be created.\n");
      return E_FAIL;
    }
    close(fd);
  }
  std::u16string identifier;
  if (FAILED(GetUniqueIdentifier(identifier))) {
    Log(u"GetUniqueIdentifier Failed!");
    return E_FAIL;
  }
  // Tested before anything is stored, because a line feed in the command line would break one
  // entry into two lines.
  if (!FitsOsLaunchLine(identifier, m_commandLine)) {
    Log(u"The unique identifier or the command line holds a character that OSLaunch.dat cannot store.");
    return E_FAIL;
  }
  // The file is read at every system start: a secret is registered only as the file that holds it.
  if (HoldsDirectCredential(m_commandLine)) {
    Log(u"An authentication string given with /ap or /ab is not registered for OS launch. Give it as @<file> "
        u"instead.");
    return E_FAIL;
  }
  OsLaunchList list(path);
  std::u16string error;
  if (!list.Load(error)) {
    Log(error);
    return E_FAIL;
  }
  std::u16string existing;
  // An existing entry is not replaced. To register a changed command line under the same
  // identifier, the old entry has to be removed with "/u" first.
  if (list.FindCommandLine(identifier, existing)) {
    Log(u"Failed to Add entry in OSLaunch.dat file. This entry may already exist.\n");
    return E_FAIL;
  }
  return list.AddEntry(identifier, m_commandLine) ? S_OK : E_FAIL;
}

HRESULT CVendaroCmd::UnregisterFromOsLaunch() {
  std::u16string path;
  GetCommonDataFilePath(u"OsLaunch.dat", false, path);
  OsLaunchList list(path);
  // Comes before the test for the file, so asking for the list returns S_OK even when there is no
  // file.
  if (m_options.unregisterId.empty()) {
    const std::u16string keys = list.ListKeys();
    Log(keys.empty() ? u"No LVQE session is registered for OS Launch.\n" : u"All registered LVQE sessions are:\n" + keys);
    return S_OK;
  }
  if (!CanBeOpened(path)) {
    Log(u"File OSLaunch.dat not found.\n");
    return E_FAIL;
  }
  // The identifier as typed is turned into its key form once, and both the search and the removal
  // use that form.
  const std::u16string key = IdentifierKey(m_options.unregisterId, true);
  std::u16string error;
  // A file read only up to an invalid line is not rewritten.
  if (!list.Load(error)) {
    Log(error);
    return E_FAIL;
  }
  std::u16string commandLine;
  if (!list.FindCommandLine(key, commandLine)) {
    const std::u16string keys = list.ListKeys();
    if (keys.empty()) {
      Log(u"No LVQE session is registered for OS Launch operation.\n");
    } else {
      Log(u"LVQE with provided Unique Identifier not registered for OS Launch operation..\n");
      Log(u"All registered LVQE sessions are:\n" + keys);
    }
    return E_FAIL;
  }
  // The key was found just above, so a failure here is reported as a file that cannot be written,
  // not as an unknown identifier.
  if (!list.RemoveEntry(key)) {
    Log(u"Failed to unregister: " + path + u" cannot be written.\n");
    return E_FAIL;
  }
  Log(u"Successfully unregistered.\n");
  return S_OK;
}

// Both lists are empty again on every way out, the early returns included. The blanks trimmed from
// the stream name, however, stay trimmed in the settings.
void CVendaroCmd::RegisterWithFilledLists() {
  ConsoleSettings& s = m_settings;
  s.streamNames.clear();
  s.outputFiles.clear();
  // Publishing goes first: with both publishing and file output enabled, only the stream names are
  // filled.
  if (s.publishingEnabled) {
    TrimTrailingBlanks(s.streamName);
    if (s.streamName.find(u';') != std::u16string::npos) {
      SplitString(s.streamName, u";", s.streamNames);
      // Must come before front(), which needs at least one entry.
      if (s.streamNames.empty()) {
        Log(u"Stream Name is empty. Cannot register for OS launch");
        return;
      }
      TrimTrailingBlanks(s.streamNames.front());
      if (s.streamNames.front().empty()) {
        Log(u"First Stream Name is empty. Cannot register for OS launch");
        s.streamNames.clear();
        return;
      }
    } else {
      s.streamNames.push_back(ExpandNameTags(s.streamName, 0));
    }
  } else if (s.fileEnabled) {
    s.outputFiles.push_back(ExpandNameTags(s.outputPath, 0));
  }
  // The lists have to stay filled until this call returns. They are cleared afterwards because
  // FillCaptureSettings reads the same lists, and names left here would reach the engine.
  Log(SUCCEEDED(RegisterForOsLaunch()) ? u"Successfully registered for OS launch." : u"Failed to register for OS launch.");
  s.streamNames.clear();
  s.outputFiles.clear();
}
