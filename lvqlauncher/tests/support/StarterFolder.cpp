/*
 * Builds a folder tree in which the starter can run without touching the user's files, and reads
 * back what it started. The constructor puts a copy of the starter beside a shell script that
 * plays the console encoder and appends its start time and arguments to a record. Tests write a
 * launch file from Entry(), run Command() through Shell() and then parse the record with Starts().
 */
#include "lvqlauncher/tests/support/StarterFolder.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace lvtest {

StarterFolder::StarterFolder(const fs::path& starter) {
  fs::create_directories(Program());
  fs::create_directories(Common());
  fs::create_directories(Root() / "home");
  // The starter accepts just the console encoder in its own folder, so it has to run from here,
  // next to the script.
  fs::copy_file(starter, Program() / "LVQELauncher");
  // Each start: the time, one "[argument]" line per argument, "end".
  std::ofstream(Console()) << "#!/bin/sh\n{ date +%s.%N; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; "
                              "echo end; } >> '"
                           << Record().string() << "'\n";
  // A file written through a stream is not executable, and the starter could not start it.
  fs::permissions(Console(), fs::perms::owner_all);
}

void StarterFolder::WriteLaunchFile(const std::string& text) const {
  std::ofstream(LaunchFile(), std::ios::binary) << text;
}

// Rewritten with the same text on each call, so every Entry() has its profile in place.
std::string StarterFolder::Profile() const {
  const fs::path path = Root() / "profile.xml";
  std::ofstream(path) << "<?xml version=\"1.0\"?>\n<lumivex_profile><output><rtmp><url>rtmp://host/app</url>"
                         "<stream>live1;live2</stream></rtmp></output></lumivex_profile>\n";
  return path.string();
}

std::string StarterFolder::Entry(const std::string& key, const std::string& arguments) const {
  return key + "#" + Console().string() + " /p " + Profile() + arguments + "\n";
}

std::string StarterFolder::Command(int settleMs) const {
  return "LV_COMMON_APPDATA='" + (Root() / "common").string() + "' HOME='" + (Root() / "home").string() +
         "' XDG_CONFIG_HOME='" + (Root() / "home" / ".config").string() + "' '" +
         (Program() / "LVQELauncher").string() + "' " + std::to_string(settleMs);
}

std::string StarterFolder::Shell(const std::string& script, int* status) const {
  FILE* pipe = popen(script.c_str(), "r");
  std::string text;
  char buffer[4096];
  for (std::size_t n; pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  const int result = pipe != nullptr ? pclose(pipe) : -1;
  // A shell that could not be opened or was ended by a signal gives -1, which no exit code can
  // equal.
  if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return text;
}

std::vector<ConsoleStart> StarterFolder::Starts() const {
  // The stand-ins run on their own: give them the time to finish writing.
  Shell("sleep 0.3");
  std::vector<ConsoleStart> starts;
  std::istringstream lines(ReadWholeFile(Record()));
  for (std::string line; std::getline(lines, line);) {
    // Each record opens with the time; the lines up to "end" are arguments, whose brackets are cut
    // off: "[/p]" gives "/p". The brackets keep an empty argument visible as "[]".
    ConsoleStart start{std::stod(line), {}};
    while (std::getline(lines, line) && line != "end") start.arguments.push_back(line.substr(1, line.size() - 2));
    starts.push_back(start);
  }
  return starts;
}

}  // namespace lvtest
