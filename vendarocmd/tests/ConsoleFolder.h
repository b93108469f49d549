#pragma once
// The console encoder run as the program it is, from a program folder of the test's own.
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "media/framework/testsupport/TestFolder.h"
#include "profile/tests/ProfileFixtures.h"

namespace fs = std::filesystem;

// A program folder with a copy of the console encoder, and a home, configuration and work folder
// of the test's own.
class ConsoleFolder {
 public:
  ConsoleFolder() {
    for (const fs::path& folder : {Program(), Home(), Config(), Work(), Bin()}) fs::create_directories(folder);
    fs::copy_file(LUMIVEX_CONSOLE, Program() / "Lumivex_console");
  }
  fs::path Root() const { return m_folder.Path(); }
  fs::path Program() const { return Root() / "prog"; }
  fs::path Home() const { return Root() / "home"; }
  fs::path Videos() const { return Home() / "Videos"; }
  fs::path Config() const { return Root() / "config"; }
  fs::path Work() const { return Root() / "work"; }
  fs::path Bin() const { return Root() / "bin"; }
  // The machine-wide folder and the two files the console encoders share in it.
  fs::path Common() const { return Root() / "common"; }
  fs::path OsLaunchFile() const { return Common() / "Quenmark" / "Lumivex 3.1" / "OsLaunch.dat"; }
  fs::path RegistryFile() const { return Common() / "Quenmark" / "Lumivex 3.1" / "lvqsessions.dat"; }
  fs::path StartupProfile() const { return Config() / "Quenmark" / "Lumivex 3.1" / "startup.xml"; }
  // A checked-in profile, written as profile files are (UTF-16LE).
  static void CopyProfile(const std::string& name, const fs::path& to) {
    profiletest::WriteBytes(to.string(), profiletest::Utf16LeBytes(profiletest::ReadBytes(PROFILE_DATA "/" + name)));
  }

  // Runs the console with the arguments (shell words) from the work folder; its output, with the
  // time stamps taken out, and its exit code.
  // runAs goes before the program (setpriv and its options, for another user).
  std::string Run(const std::string& arguments, int* exitCode = nullptr, const std::string& runAs = "") const {
    const std::string command = "cd '" + Work().string() + "' && HOME='" + Home().string() + "' XDG_CONFIG_HOME='" +
                                Config().string() + "' LV_COMMON_APPDATA='" + Common().string() + "' PATH='" +
                                Bin().string() + ":/usr/bin:/bin' " + runAs + " '" +
                                (Program() / "Lumivex_console").string() + "' " + arguments + " 2>&1";
    const std::string text = Shell(command, exitCode);
    return Unstamped(text);
  }
  // Runs shell text; what it printed, and its exit code.
  static std::string Shell(const std::string& command, int* exitCode = nullptr) {
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    for (std::size_t n; pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    if (exitCode != nullptr) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return text;
  }
  static std::string Unstamped(const std::string& text) {
    static const std::regex stamp(R"([A-Z][a-z]{2} [A-Z][a-z]{2} \d{2} \d{4} \d{2}:\d{2}:\d{2} : )");
    return std::regex_replace(text, stamp, "");
  }
  // Waits (generously) for a file a started program writes.
  static std::string WaitForFile(const fs::path& path) {
    for (int i = 0; i < 600 && !fs::exists(path); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return lvtest::ReadWholeFile(path);
  }
  // The session log files in the videos folder.
  std::vector<fs::path> LogFiles() const {
    std::vector<fs::path> files;
    if (fs::exists(Videos()))
      for (const auto& entry : fs::directory_iterator(Videos())) files.push_back(entry.path());
    return files;
  }
  void WriteScript(const fs::path& path, const std::string& body) const {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
  }

 private:
  lvtest::TestFolder m_folder;
};

inline const std::string kConsoleBanner =
    "Quenmark\u00AE Lumivex\u00AE Command Line Utility v 3.1.0.8703\nCopyright (C) 2026 Quenmark. All rights "
    "reserved.\n\n";
