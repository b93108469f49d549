#pragma once
// A console encoder with the scripted engine, its home, configuration and log file in a folder of
// the test's own, and the built-in defaults with two named devices.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/testsupport/FakeVendaroCore.h"
#include "media/framework/testsupport/TestFolder.h"
#include "platform/win32/WideString.h"
#include "vendarocmd/VendaroCmd.h"

namespace sessiontest {

inline bool Camera(int index, std::u16string& name) {
  name = u"Test Pattern";
  return index == 0;
}
inline bool Microphone(int index, std::u16string& name) {
  name = u"Test Tone";
  return index == 0;
}

// Every session of a test is one of these, one after the other: each captures standard output
// while it lives.
class ConsoleSession {
 public:
  // commandLine: the stored one, started by a restart; arguments: given after "/l" and its path.
  explicit ConsoleSession(TimerTickSource* ticks = nullptr, const std::u16string& commandLine = u"prog",
                          const std::vector<std::u16string>& arguments = {}) {
    setenv("HOME", (folder.Path() / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder.Path() / "config").c_str(), 1);
    // The instance registry of the test's own: sessions of other tests use the same identifiers.
    setenv("LV_COMMON_APPDATA", Common().c_str(), 1);
    CaptureDeviceServices devices;
    devices.videoDeviceName = Camera;
    devices.audioDeviceName = Microphone;
    command = std::make_unique<CVendaroCmd>(commandLine, devices, engine.Factory(), ticks);
    command->SetDefaultSettings();
    logPath = folder.Path() / "session.log";
    testing::internal::CaptureStdout();
    std::vector<std::u16string> words = {u"prog", u"/l", Utf8ToUtf16(logPath.string())};
    words.insert(words.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(command->ParseCommandLine(words), S_OK);
    EXPECT_EQ(command->OpenLogFile(true), S_OK);
  }
  ~ConsoleSession() {
    command.reset();
    Output();
  }
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  // What the program printed so far (once: the capture ends).
  std::string Output() {
    if (!capturing) return output;
    capturing = false;
    output = testing::internal::GetCapturedStdout();
    return output;
  }
  std::string Logged() const { return lvtest::ReadWholeFile(logPath); }
  std::filesystem::path StartupProfile() const {
    return folder.Path() / "config" / "Quenmark" / "Lumivex 3.1" / "startup.xml";
  }
  std::filesystem::path Videos() const { return folder.Path() / "home" / "Videos"; }
  std::filesystem::path Common() const { return folder.Path() / "common"; }

  // Served after everything queued before it: E_NOTIMPL while the loop runs, E_UNEXPECTED once it
  // has ended.
  LONG Marker() { return command->CallCommand(99); }
  // Waits (generously) for the command thread to end; a thread that never ends aborts the run
  // rather than hang it.
  void WaitForEnd() {
    for (int i = 0; i < 6000 && command->ThreadExists(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (command->ThreadExists()) {
      ADD_FAILURE() << "the command thread did not end";
      std::abort();
    }
  }

  lvtest::TestFolder folder;
  FakeVendaroCore engine;
  std::unique_ptr<CVendaroCmd> command;
  std::filesystem::path logPath;
  bool capturing = true;
  std::string output;
};

}  // namespace sessiontest
