/*
 * Plays the panel's owner in tests: actions become text lines in one shared list, and answers come
 * from public fields that a test sets beforehand. The preview and the metadata page hold a
 * reference to the owner and write into the same list, so the order of calls across all three can
 * be checked. Plain queries such as Preview and OwnerControl leave no line. The dialog functions
 * keep a copy of the values they were given, then let a test's callback edit them in place of a
 * user.
 */
#include "profile/panel/testsupport/FakeTabSettingsOwner.h"

#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Dialog.h"
#include "platform/win32/WideString.h"
#include "platform/ui/Window.h"

namespace {
std::string Narrow(const std::u16string& text) { return Utf16ToUtf8(text); }
std::string Flag(bool on) { return on ? "1" : "0"; }
}  // namespace

// Keeps no state of its own: mute is read from the owner's previewMute. The reference stays valid
// because the owner holds this object and so outlives it.
class FakeTabSettingsOwner::FakePreview : public TabSettingsPreview {
 public:
  explicit FakePreview(FakeTabSettingsOwner& owner) : owner_(owner) {}
  void SetShowInputVideo(bool show, bool relayout) override {
    owner_.Record("Preview.SetShowInputVideo " + Flag(show) + " " + Flag(relayout));
  }
  void SetShowOutputVideo(bool show, bool relayout) override {
    owner_.Record("Preview.SetShowOutputVideo " + Flag(show) + " " + Flag(relayout));
  }
  void SetShowAudioMeters(bool show, bool relayout) override {
    owner_.Record("Preview.SetShowAudioMeters " + Flag(show) + " " + Flag(relayout));
  }
  bool IsMuteOn() override { return owner_.previewMute; }
  void ClearMute() override {
    owner_.Record("Preview.ClearMute");
    // The state changes along with the recorded line, so IsMuteOn answers false from here on.
    owner_.previewMute = false;
  }

 private:
  FakeTabSettingsOwner& owner_;
};

// A page of the metadata page's size with one edit, so that its enabled state shows.
class FakeTabSettingsOwner::Page : public MetadataPage {
 public:
  Page(FakeTabSettingsOwner& owner, QWidget* panel) : owner_(owner), window_(new Dialog(panel)) {
    // With a parent given, the Qt::Widget flag makes this an embedded child of the panel rather
    // than a separate top-level window.
    window_->setWindowFlags(Qt::Widget);
    window_->resize(330, 300);
  }
  QWidget* Window() override { return window_; }
  void SetEntries(const std::vector<MetadataEntry>& entries) override { entries_ = entries; }
  std::vector<MetadataEntry> GetEntries() override { return entries_; }
  void EnableEditing(bool enable) override {
    owner_.metadataEditing = enable;
    owner_.Record("MetadataPage.EnableEditing " + Flag(enable));
  }

 private:
  FakeTabSettingsOwner& owner_;
  QWidget* window_;  // owned by the panel
  std::vector<MetadataEntry> entries_;
};

FakeTabSettingsOwner::FakeTabSettingsOwner() : window_(new QWidget), preview_(new FakePreview(*this)) {
  // The controls are found by id through OwnerControl, so each needs its id set here. The boxes
  // start checked, which makes a later unchecking visible.
  for (int id : {kOwnerInputVideoBox, kOwnerOutputVideoBox, kOwnerAudioMetersBox, kOwnerDvrAutoRecordBox}) {
    auto* box = new CheckBox(window_.get());
    SetControlId(box, id);
    box->SetCheck(1);
  }
  // The window is the button's parent and deletes it, so no pointer is kept.
  SetControlId(new Button(window_.get()), kOwnerStartButton);
}

// Defined here because the unique_ptr to FakePreview needs the complete class to delete it, and
// the header only declares that class.
FakeTabSettingsOwner::~FakeTabSettingsOwner() = default;

std::vector<std::string> FakeTabSettingsOwner::CallsStartingWith(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& call : calls) {
    // Searching backwards from position 0 can match only at the start. The prefix "SetAudioVolume
    // 5" therefore also finds "SetAudioVolume 50", and an empty prefix finds all calls.
    if (call.rfind(prefix, 0) == 0) found.push_back(call);
  }
  return found;
}

void FakeTabSettingsOwner::Record(const std::string& line) { calls.push_back(line); }

void FakeTabSettingsOwner::ApplyDeviceSelection(int how) { Record("ApplyDeviceSelection " + std::to_string(how)); }

int FakeTabSettingsOwner::SetAudioVolume(int volume) {
  Record("SetAudioVolume " + std::to_string(volume));
  return volumeResult;
}

int FakeTabSettingsOwner::SetAudioDeviceOption(int* volume) {
  Record("SetAudioDeviceOption");
  // A negative result leaves the caller's volume untouched; with zero or more, volume must point
  // to a valid int.
  if (deviceVolumeResult >= 0) *volume = deviceVolume;
  return deviceVolumeResult;
}

int FakeTabSettingsOwner::ToggleAutoAdjust() {
  Record("ToggleAutoAdjust");
  return 0;
}
int FakeTabSettingsOwner::RelayoutPreviewAndApply() {
  Record("RelayoutPreviewAndApply");
  return 0;
}
void FakeTabSettingsOwner::SetPreviewCropMode(bool on) { Record("SetPreviewCropMode " + Flag(on)); }

void FakeTabSettingsOwner::LogMessage(const std::u16string& text, bool raw) {
  Record("LogMessage " + Narrow(text) + (raw ? " (raw)" : ""));
}

void FakeTabSettingsOwner::ShowWarning(const std::u16string& title, const std::u16string& text, UINT flags, int) {
  Record("ShowWarning " + Narrow(title) + " : " + Narrow(text) + " (" + std::to_string(flags) + ")");
}

void FakeTabSettingsOwner::UpdateConnectionUi() { Record("UpdateConnectionUi"); }

int FakeTabSettingsOwner::ShowMessageBox(const std::u16string& title, const std::u16string& text, UINT flags) {
  Record("ShowMessageBox " + Narrow(title) + " : " + Narrow(text) + " (" + std::to_string(flags) + ")");
  return messageBoxResult;
}

void FakeTabSettingsOwner::SetVolumeAllowed(bool allowed) {
  volumeAllowed = allowed;
  Record("SetVolumeAllowed " + Flag(allowed));
}

QWidget* FakeTabSettingsOwner::OwnerControl(int id) { return GetDlgItem(window_.get(), id); }

TabSettingsPreview* FakeTabSettingsOwner::Preview() { return withPreview ? preview_.get() : nullptr; }

std::unique_ptr<MetadataPage> FakeTabSettingsOwner::CreateMetadataPage(QWidget* panel) {
  Record("CreateMetadataPage");
  // The caller owns the page object but the panel owns its window, so the page's window pointer is
  // good only as long as the panel lives.
  return std::make_unique<Page>(*this, panel);
}

int FakeTabSettingsOwner::RunAdvancedDialog(QWidget*, Vp6AdvancedValues& values) {
  Record("RunAdvancedDialog");
  // Copied before the edit, so a test can tell what the panel passed in from what it got back. The
  // edit runs whatever dialogResult is, and an unset callback leaves the values alone. The three
  // dialogs below work the same way.
  vp6Given = values;
  if (editVp6) editVp6(values);
  return dialogResult;
}

int FakeTabSettingsOwner::RunAdvancedH264Dialog(QWidget*, H264AdvancedValues& values) {
  Record("RunAdvancedH264Dialog");
  h264Given = values;
  if (editH264) editH264(values);
  return dialogResult;
}

int FakeTabSettingsOwner::RunTimecodeDialog(QWidget*, TimecodeDialogValues& values) {
  Record("RunTimecodeDialog");
  timecodeGiven = values;
  if (editTimecode) editTimecode(values);
  return dialogResult;
}

int FakeTabSettingsOwner::RunAutoAdjustDialog(QWidget*, AutoAdjustDialogValues& values) {
  Record("RunAutoAdjustDialog");
  autoAdjustGiven = values;
  if (editAutoAdjust) editAutoAdjust(values);
  return dialogResult;
}

bool FakeTabSettingsOwner::ShowPropertySheet(QWidget*, const std::u16string& title,
                                             const std::vector<IUnknown*>& objects) {
  Record("ShowPropertySheet " + Narrow(title) + " " + std::to_string(objects.size()));
  // Only the raw pointers are kept, with no reference added, so they may be compared later but
  // used only while the objects live.
  sheetObjects = objects;
  return sheetHasPages;
}
