#pragma once
// The main dialog started offscreen over the fake engine, with a home folder of its own (where
// the default profile and the video folder lie), the splash and the opt-in question answered by
// the test and every message box recorded instead of shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/testsupport/FakeVendaroCore.h"
#include "media/framework/ProgramFolders.h"
#include "media/framework/testsupport/TestFolder.h"
#include "platform/ui/QtText.h"
#include "platform/vendor/Trackora.h"
#include "platform/win32/WideString.h"
#include "vendarodlg/ProgramStartup.h"
#include "vendarodlg/VendaroDlg.h"

class TestVendaroDlg : public CVendaroDlg {
 public:
  using CVendaroDlg::CVendaroDlg;
  // "title : text" of each message box, and "OptIn" where the question was asked.
  std::vector<std::string> shown;
  int bits = 32;
  bool accelerated = true;
  // What every message box answers: 1 for OK or YES, 2 for NO.
  int answer = 1;
  // The real opt-in question instead of the record.
  bool askForReal = false;

  int ShowMessageBox(const std::u16string& title, const std::u16string& text, UINT) override {
    shown.push_back(Utf16ToUtf8(title) + " : " + Utf16ToUtf8(text));
    return answer;
  }
  using CVendaroDlg::OnTimer;
  // The file the Open or Save Profile dialog gives, none for a cancel.
  std::optional<std::u16string> chosenProfile;
  // The opt-in answer the usage programme's dialog gives (-1: the dialog records none).
  int optInAnswer = -1;

 protected:
  std::optional<std::u16string> ChooseProfileToOpen() override { return chosenProfile; }
  std::optional<std::u16string> ChooseProfileToSave() override { return chosenProfile; }
  void AskUsageProgramme() override {
    shown.push_back("UsageProgramme");
    if (optInAnswer >= 0) UTSetOptIn(optInAnswer);
  }
  void ShowSplash() override {}
  void AskUsageOptIn() override {
    if (askForReal) return CVendaroDlg::AskUsageOptIn();
    shown.push_back("OptIn");
  }
  bool IsDisplayAccelerationSufficient() override { return accelerated; }
  int ScreenBitsPerPixel() override { return bits; }
};

class VendaroDlgTest : public ::testing::Test {
 protected:
  VendaroDlgTest() {
    static const bool started = (StartEncoderProgram(), true);
    (void)started;
    setenv("HOME", folder.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder.Path() / ".config").c_str(), 1);
  }

  // Makes the dialog over the arguments after the program's name and runs its start-up.
  TestVendaroDlg& Start(std::vector<std::string> arguments = {}, CaptureDeviceServices devices = {},
                        int bits = 32, bool accelerated = true) {
    std::vector<std::u16string> wide{u"Lumivex"};
    for (const std::string& argument : arguments) wide.push_back(Utf8ToUtf16(argument));
    dialog = std::make_unique<TestVendaroDlg>(wide, engine.Factory(), devices);
    dialog->bits = bits;
    dialog->accelerated = accelerated;
    dialog->OnInitDialog();
    Settle();
    return *dialog;
  }
  // Runs the posted calls.
  static void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  std::string LogView() const { return dialog->LogTab()->LogView()->toPlainText().toStdString(); }
  // The engine calls whose names are among the listed ones, in order.
  std::vector<std::string> CallsNamed(const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const std::string& call : engine.Calls()) {
      for (const std::string& name : names) {
        if (call.rfind(name, 0) == 0) found.push_back(name);
      }
    }
    return found;
  }
  // The one session log file in the video folder (empty when there is none).
  std::filesystem::path SessionLogPath() const {
    std::filesystem::path found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
      if (entry.path().filename().string().rfind("lvqe_session_", 0) == 0) found = entry.path();
    }
    return found;
  }
  std::filesystem::path StartupProfile() const {
    std::u16string path;
    GetStartupProfilePath(path, false);
    return Utf16ToUtf8(path);
  }

  lvtest::TestFolder folder;
  FakeVendaroCore engine;
  std::unique_ptr<TestVendaroDlg> dialog;
};
