#pragma once
// The main dialog over the fake engine with a profile of the test's making shown in the panel,
// for the start, stop and session settings tests.
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Window.h"
#include "profile/panel/TabSettings.h"
#include "vendarodlg/tests/main/MainDialogFixture.h"

class VendaroDlgSessionTest : public VendaroDlgTest {
 protected:
  // Started once with the defaults; each Show puts a fresh profile into the panel.
  void SetUp() override { Start(); }

  // The default panel with the built-in test devices, one stream to rtmp://127.0.0.1/live and a
  // file in the video folder, changed by change, loaded into the panel as Open Profile does.
  void Show(const std::function<void(EncodingProfile&)>& change = {}) {
    // The panel's defaults first, into its controls too, so nothing of the last Show stays.
    dialog->ResetToDefaults(true);
    dialog->ApplyProfileToUi();
    dialog->PanelToProfile();
    EncodingProfile& p = dialog->Profile();
    p.videoDevice = u"Test Pattern";
    p.audioDevice = u"Test Tone";
    p.videoWidth = u"320";
    p.videoHeight = u"240";
    p.videoDataRates = {u"200"};
    p.outputSizes = {{u"320", u"240"}};
    p.rtmpEnabled = true;
    p.rtmpUrl = u"rtmp://127.0.0.1/live";
    p.rtmpBackupUrl.clear();
    p.rtmpStream = u"livestream";
    p.fileEnabled = true;
    p.filePath = u"out.flv";
    p.logLevel = u"0";
    if (change) change(p);
    dialog->ProfileToPanel();
    dialog->ApplyProfileToUi();
    Settle();
    dialog->shown.clear();
  }
  // True when the control or a part of it has the dialog's focus.
  bool HasFocus(int panelControl) const {
    QWidget* focus = dialog->focusWidget();
    QWidget* control = PanelControl(panelControl);
    return focus != nullptr && (focus == control || control->isAncestorOf(focus));
  }
  // The last message box as "title : text", empty when none was shown.
  std::string LastShown() const { return dialog->shown.empty() ? std::string() : dialog->shown.back(); }
  QWidget* PanelControl(int id) const { return dialog->Panel()->GetDlgItem(id); }
  QWidget* Control(int id) const { return dialog->GetDlgItem(id); }
  std::string TextOf(QWidget* control) const { return Utf16ToUtf8(GetWindowText(control)); }
  static std::vector<std::string> Narrow(const std::vector<std::u16string>& texts) {
    std::vector<std::string> narrow;
    for (const std::u16string& text : texts) narrow.push_back(Utf16ToUtf8(text));
    return narrow;
  }
  std::string Folder() const { return Utf16ToUtf8(VideoFolder()); }
  static std::u16string VideoFolder() {
    std::u16string folder;
    GetVideoFolder(folder);
    return folder;
  }
};
