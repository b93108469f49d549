// The panel against the real engine and the built-in test devices: the device list, the sizes and
// frame rates "Test Pattern" offers, the owner's apply on a device change, and the property pages
// of the engine's own capture filter.
#include "engine/ICoreSettings.h"
#include "engine/IVendaroCore.h"
#include "engine/IVendaroCoreSink.h"
#include "media/capture/CaptureDevices.h"
#include "platform/com/Apartment.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/SystemClasses.h"
#include "profile/panel/tests/PanelFixture.h"

using namespace tabsettings;

namespace {

// Runs one panel over a live core and the registered capture devices, with a fake owner that
// records what the panel asks of it. The fixture brings up COM, the classes, the core and the
// panel in that order and takes them down in reverse. The tests pick list entries through Choose()
// and click buttons, then compare the owner's recorded calls, the list contents and the panel's
// fields. Clearing the owner's record before a step keeps earlier calls out of the comparison.
struct QuietSink : VDCore::IVendaroCoreSink {
  void OnEvent(const char16_t*, const char16_t*, const char16_t*, const char16_t*) override {}
};

class PanelOnEngineTest : public ::testing::Test {
 protected:
  // The classes are registered before the core starts, and the owner gets the engine before the
  // panel is built on it. UpdateData(false) follows LoadDefaults() because it carries the loaded
  // fields into the controls.
  PanelOnEngineTest() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(RegisterSystemClasses(), S_OK);
    EXPECT_EQ(RegisterCaptureDevices(), S_OK);
    CreateVendaroCore(&core, &sink);
    EXPECT_NE(core, nullptr);
    EXPECT_EQ(core->Initialize(), S_OK);
    owner.engine = core;
    panel = std::make_unique<CTabSettings>(owner);
    panel->OnInitDialog();
    panel->LoadDefaults(true);
    panel->UpdateData(false);
    panel->show();
  }

  // The panel goes first because its owner still points at the core. Left to the member
  // destructors, it would be destroyed after the core. COM is released last.
  ~PanelOnEngineTest() override {
    panel.reset();
    DestroyVendaroCore(core);
    CoUninitialize();
  }

  QComboBox* Combo(int id) const { return qobject_cast<QComboBox*>(panel->GetDlgItem(id)); }
  std::vector<std::u16string> Items(int id) const {
    std::vector<std::u16string> items;
    for (int i = 0; i < Combo(id)->count(); ++i) items.push_back(FromQString(Combo(id)->itemText(i)));
    return items;
  }
  // Qt emits activated() for user choices, not for setCurrentIndex(), so it is emitted by hand to
  // run the panel's handler. A missing item fails the assertion, which ends this helper but not
  // the calling test.
  void Choose(int id, const std::u16string& item) {
    const int index = Combo(id)->findText(ToQString(item));
    ASSERT_GE(index, 0);
    Combo(id)->setCurrentIndex(index);
    emit Combo(id)->activated(index);
  }

  QuietSink sink;
  VDCore::IVendaroCore* core = nullptr;
  FakeTabSettingsOwner owner;
  std::unique_ptr<CTabSettings> panel;
};

bool Contains(const std::vector<std::u16string>& list, const std::u16string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST_F(PanelOnEngineTest, TheTestPatternFillsTheListsAndADeviceChangeAppliesOnce) {
  ASSERT_TRUE(Contains(Items(kVideoDeviceList), u"Test Pattern"));
  owner.Clear();
  Choose(kVideoDeviceList, u"Test Pattern");
  EXPECT_EQ(owner.Count("ApplyDeviceSelection"), 1);
  EXPECT_EQ(owner.calls.front(), "LogMessage Selected video input device: Test Pattern");
  const std::vector<std::u16string> sizes = Items(kInputSizeList);
  EXPECT_TRUE(Contains(sizes, u"320x240"));
  EXPECT_TRUE(Contains(sizes, u"640x480"));
  EXPECT_EQ(panel->m_inputSize, u"320x240");  // the default is offered
  const std::vector<std::u16string> rates = Items(kFrameRateList);
  ASSERT_FALSE(rates.empty());
  // A frame interval in whole 100 ns units, as DirectShow counts it, cannot hold 1/15 s exactly:
  // 666666 gives 15.000015 fps, while 666667 gives 14.9999925, which reads 14.99 when cut to two
  // decimals. Either text is accepted.
  EXPECT_TRUE(Contains(rates, u"15.00") || Contains(rates, u"14.99"));
  EXPECT_EQ(panel->m_frameRate, FromQString(Combo(kFrameRateList)->currentText()));
  EXPECT_TRUE(panel->GetDlgItem(kInputSizeList)->isEnabled());

  owner.Clear();
  // While the panel is applying, the same choice is still logged but must not trigger an apply of
  // its own.
  panel->SetApplying(true);
  Choose(kVideoDeviceList, u"Test Pattern");
  EXPECT_EQ(owner.Count("ApplyDeviceSelection"), 0);
  EXPECT_EQ(owner.Count("LogMessage Selected video input device: Test Pattern"), 1);
}

TEST_F(PanelOnEngineTest, ThePropertyPagesOfTheEnginesCaptureFilter) {
  CaptureSettings settings;
  core->GetDefaultSettings(settings);
  settings.videoEnabled = true;
  settings.videoinfo.videodevice = u"Test Pattern";
  settings.videoinfo.captureWidth = 320;
  settings.videoinfo.captureHeight = 240;
  settings.videoinfo.frameRate = 15;
  settings.audioEnabled = false;
  ASSERT_EQ(core->SetSettings(settings), S_OK);
  int video = 0, audio = 0;
  // The source graph is built before the button is clicked, so that the engine has a capture
  // filter whose pages can be shown.
  ASSERT_EQ(core->BuildSourceGraph(false, &video, &audio), S_OK);
  Choose(kVideoDeviceList, u"Test Pattern");
  owner.Clear();
  owner.sheetHasPages = true;
  QTest::mouseClick(panel->GetDlgItem(kVideoDeviceSettings), Qt::LeftButton, {}, QPoint(4, 4));
  // The capture filter has no crossbar: its own pages only; then the sizes again and one apply.
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"ShowPropertySheet Settings 1", "ApplyDeviceSelection 1"}));
  ASSERT_EQ(owner.sheetObjects.size(), 1u);
  ComPtr<IBaseFilter> filter;
  ASSERT_TRUE(SUCCEEDED(owner.sheetObjects[0]->QueryInterface(IID_IBaseFilter, filter.ppv())));
  EXPECT_TRUE(Contains(Items(kInputSizeList), u"320x240"));
  // Without pages the click ends in the warning: no apply follows it, unlike the first click.
  owner.sheetHasPages = false;
  owner.Clear();
  QTest::mouseClick(panel->GetDlgItem(kVideoDeviceSettings), Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_EQ(owner.calls, (std::vector<std::string>{
                             "ShowPropertySheet Settings 1",
                             "ShowWarning Device Settings : Selected device does not expose any property pages. (64)"}));
  core->Stop();
}

}  // namespace
