// The Encoding Options panel's right-hand pages as real windows under Xvfb: the output page with
// its controls set as a user would, and the metadata page (the window's own DialogMetadata) in
// its place. The panel runs over the built-in test devices with the defaults loaded.
#include "media/capture/CaptureDevices.h"
#include "platform/com/Apartment.h"
#include "platform/dshow/SystemClasses.h"
#include "platform/ui/QtText.h"
#include "platform/ui/testsupport/WindowShot.h"
#include "profile/panel/TabSettings.h"
#include "profile/panel/testsupport/FakeTabSettingsOwner.h"
#include "vendarodlg/DialogMetadata.h"

namespace {

using namespace tabsettings;

WindowShots g_shots;

// The metadata page the window makes: its entries kept in the page's own list.
class WindowMetadataPage : public MetadataPage {
 public:
  explicit WindowMetadataPage(QWidget* panel) : page_(new vendarodlg::DialogMetadata(panel)) {}
  QWidget* Window() override { return page_; }
  void SetEntries(const std::vector<MetadataEntry>& entries) override {
    vendarodlg::MetadataMap map;
    for (const MetadataEntry& entry : entries) vendarodlg::InsertMetadataEntry(map, entry.key, entry.value);
    page_->SetEntries(map);
  }
  std::vector<MetadataEntry> GetEntries() override {
    std::vector<MetadataEntry> entries;
    for (const auto& [key, entry] : page_->GetEntries()) entries.push_back(entry.Record());
    return entries;
  }
  void EnableEditing(bool enable) override { page_->EnableEditing(enable); }

 private:
  vendarodlg::DialogMetadata* page_;  // owned by the panel
};

class WindowOwner : public FakeTabSettingsOwner {
 public:
  std::unique_ptr<MetadataPage> CreateMetadataPage(QWidget* panel) override {
    return std::make_unique<WindowMetadataPage>(panel);
  }
};

void Pages() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  RegisterSystemClasses();
  RegisterCaptureDevices();
  WindowOwner owner;
  owner.programFolder = u"" LV_SHIPPED_PRESETS_FOLDER "/";
  CTabSettings panel(owner);
  panel.OnInitDialog();
  panel.LoadDefaults(true);
  panel.m_backupUrl = u"rtmp://backup.example.net/live";
  panel.m_limitByDuration = 1;
  panel.m_hours = u"2";
  panel.m_minutes = u"30";
  panel.m_metadataEntries = {{u"author", u"Studio 4"}, {u"title", u"Evening news"}, {u"venue", u"Hall B"}};
  panel.SetApplying(true);
  panel.UpdateData(false);
  panel.RefreshVideoBitrateRows();
  // As the window does: the profile's sample rate and audio bit rate put into their lists first.
  for (const auto& [id, text] : {std::pair{kSampleRateList, panel.m_sampleRate}, std::pair{kAudioBitrateList, panel.m_audioBitrate}}) {
    auto* list = qobject_cast<QComboBox*>(panel.GetDlgItem(id));
    list->addItem(ToQString(text));
    list->setCurrentIndex(list->count() - 1);
  }
  panel.OnVideoDeviceSelected();
  panel.OnAudioDeviceSelected();
  panel.FillAudioFormats();
  panel.SetApplying(false);
  panel.EnableControls(true);
  panel.UpdateTotalBandwidth();
  panel.GetMetadataPage()->SetEntries(panel.m_metadataEntries);
  panel.show();
  g_shots.Shoot(panel, "panel-output-page");

  auto* pages = qobject_cast<QComboBox*>(panel.GetDlgItem(kPanelOptionsList));
  pages->setCurrentIndex(pages->findText("Metadata"));
  panel.OnPanelOptionsSelected();
  g_shots.Shoot(panel, "panel-metadata-page");
  panel.hide();
  CoUninitialize();
}

}  // namespace

int main(int argc, char** argv) { return RunWindowShots(argc, argv, g_shots, Pages); }
