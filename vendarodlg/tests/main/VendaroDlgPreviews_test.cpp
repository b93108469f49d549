// The main dialog's previews and live controls: the crop overlay, the renderers' source
// rectangles over the real engine's source graph, the previewed output, mute and auto-adjust
// during a session over the fake engine with its usage events, and mute over the real engine's
// mixer lines.
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <sstream>

#include "engine/VendaroCore.h"
#include "engine/testsupport/MixerCaptureFilter.h"
#include "engine/testsupport/SourceTestGraph.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/PinWalk.h"
#include "platform/dshow/RendererInterfaces.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/testsupport/Probe.h"
#include "profile/panel/TabSettings.h"
#include "vendarodlg/CropOverlay.h"
#include "vendarodlg/DialogPreview.h"
#include "vendarodlg/tests/main/MainDialogFixture.h"
#include "vendarodlg/tests/main/SessionFixture.h"

namespace {

TEST(CropOverlayTest, BlackAroundTheWhiteCropWithHandleSquares) {
  QImage overlay(640, 480, QImage::Format_RGB32);
  // The four crop numbers are margins measured in from the left, top, right and bottom edges, so
  // the white area ends at 640 - 30 = 610 and 480 - 40 = 440. Each handle covers five pixels
  // either side of its centre: the corner at (10, 20) gives x 5 to 14 and y 15 to 24, and the
  // middle of the top edge, (10 + 610) / 2 = 310, gives x 305 to 314. The handles are outlines, so
  // (10, 20) inside one keeps the white of the crop and (9, 19) the black around it.
  PaintCropOverlay(overlay, true, {10, 20, 30, 40});
  // The white rectangle runs from (10, 20) to (610, 440), right and bottom outside.
  ExpectColours(overlay, {{100, 20, "#FFFFFF"},  {100, 19, "#000000"}, {9, 200, "#000000"},   {10, 200, "#FFFFFF"},
                          {609, 300, "#FFFFFF"}, {610, 300, "#000000"}, {300, 439, "#FFFFFF"}, {300, 440, "#000000"},
                          // 10 x 10 frames centred on the corners and on the middles of the edges
                          {5, 15, "#FEFEFE"},    {14, 24, "#FEFEFE"},   {605, 435, "#FEFEFE"}, {614, 444, "#FEFEFE"},
                          {10, 20, "#FFFFFF"},   {9, 19, "#000000"},    {305, 15, "#008080"},  {314, 24, "#008080"},
                          {605, 225, "#008080"}, {5, 225, "#008080"},   {305, 435, "#008080"}});
  // The same image is painted a second time on purpose: black borders and handles left over from
  // the first call would lower the count of white pixels. White stands for transparent because the
  // renderer's overlay uses it as its colour key.
  PaintCropOverlay(overlay, false, {10, 20, 30, 40});
  EXPECT_EQ(CountColour(overlay, overlay.rect(), qRgb(255, 255, 255)), 640 * 480) << "all transparent without crop";
}

// A main dialog that records the property sheets it would show.
class PreviewsDlg : public TestVendaroDlg {
 public:
  using TestVendaroDlg::TestVendaroDlg;
  int sheets = 0;
  // Counts the request and reports success without opening a window, so a test can tell that
  // device pages were asked for and is not held up by a dialog. The title and the objects passed
  // in are ignored.
  bool ShowPropertySheet(QWidget*, const std::u16string&, const std::vector<IUnknown*>&) override {
    ++sheets;
    return true;
  }
};

// Holds its own dialog in run, built by StartWith, so that each test picks the engine factory and
// device services before the dialog initialises. The tests then drive the dialog directly or click
// its controls, and read the outcome from the fake engine's records, the mixer filter's pins or
// the dialog's list of shown messages.
class VendaroDlgPreviewsTest : public VendaroDlgTest {
 protected:
  // Builds the dialog, calls OnInitDialog by hand and lets pending work settle before the test
  // touches a control. The returned reference is good until run is reset or StartWith is called
  // again.
  PreviewsDlg& StartWith(EngineFactory engines, CaptureDeviceServices devices = {}) {
    run = std::make_unique<PreviewsDlg>(std::vector<std::u16string>{u"Lumivex"}, std::move(engines), devices);
    run->OnInitDialog();
    Settle();
    return *run;
  }
  // The cast is unchecked, so the id has to be that of a check box in the panel.
  CheckBox* Box(int id) { return static_cast<CheckBox*>(run->Panel()->GetDlgItem(id)); }
  // Whether each mixer line of the filter is enabled.
  static std::vector<bool> Lines(IBaseFilter* filter) {
    // Walks the filter's pins in order and asks each for the mixer interface. Pins without it are
    // skipped, so an index in the result counts mixer lines and not pins.
    std::vector<bool> lines;
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins.p());
    ComPtr<IPin> pin;
    // A null fetched count is allowed because one pin is asked for at a time; the end of the list
    // gives S_FALSE and ends the loop.
    while (pins->Next(1, &pin.p(), nullptr) == S_OK) {
      ComPtr<IAMAudioInputMixer> line;
      if (FAILED(pin->QueryInterface(IID_IAMAudioInputMixer, line.ppv()))) continue;
      // Preset, so a line whose state cannot be read counts as disabled.
      BOOL enabled = FALSE;
      line->get_Enable(&enabled);
      lines.push_back(enabled != FALSE);
    }
    return lines;
  }

  // Kept as a pointer so a test can destroy the dialog while the filters and graph it worked with
  // are still alive.
  std::unique_ptr<PreviewsDlg> run;
};

// Muting wants a disabled line and both lines are enabled, so the first is switched and the second
// left alone: {true, true} becomes {false, true}. Unmuting wants an enabled line; the first is now
// the one that differs, which brings back {true, true}.
TEST_F(VendaroDlgPreviewsTest, MuteSwitchesTheFirstMixerLineThatDiffers) {
  LONG objects = 0;
  ComPtr<lvtest::MixerCaptureFilter> mixer = lvtest::MixerCaptureFilter::Create(&objects, {true, true});
  engine.SetAudioSourceFilter(mixer.get());
  PreviewsDlg& dlg = StartWith(engine.Factory());
  EXPECT_EQ(dlg.SetAudioMute(true, true), 0);
  EXPECT_EQ(Lines(mixer.get()), (std::vector<bool>{false, true}));
  EXPECT_EQ(dlg.SetAudioMute(false, true), 0);
  EXPECT_EQ(Lines(mixer.get()), (std::vector<bool>{true, true}));
  EXPECT_EQ(dlg.sheets, 0);
  // The dialog goes first, then the engine gives up the filter, and the local mixer reference is
  // released last, at the end of the test. The engine belongs to the fixture and outlives this
  // test body, so it must not keep the pointer.
  run.reset();
  engine.SetAudioSourceFilter(nullptr);
}

TEST_F(VendaroDlgPreviewsTest, AMuteTheDeviceCannotCarryOutWarnsAndOpensItsPages) {
  LONG objects = 0;
  ComPtr<lvtest::MixerCaptureFilter> mixer = lvtest::MixerCaptureFilter::Create(&objects, {true});
  engine.SetAudioSourceFilter(mixer.get());
  CaptureDeviceServices devices;
  // Makes the chosen audio device answer as a DV device. The filter does have an enabled mixer
  // line, so its unchanged state at the end shows that the refusal came before any switching.
  devices.isDvDevice = [](const std::u16string& name) { return name == u"Test Tone"; };
  PreviewsDlg& dlg = StartWith(engine.Factory(), devices);
  // The DV answer depends on this exact name; with another device selected the rest of the test
  // would check nothing.
  ASSERT_EQ(dlg.Panel()->m_audioDevice, u"Test Tone");
  // Drops messages from the start of the dialog, because the list is compared as a whole below.
  dlg.shown.clear();
  auto* mute = static_cast<CheckBox*>(dlg.PreviewWindow()->GetDlgItem(preview::kMuteBox));
  // A real click takes the path of the user: the box changes first, the dialog then tries to mute,
  // warns, opens the pages and has to turn the box back.
  QTest::mouseClick(mute, Qt::LeftButton);
  EXPECT_EQ(dlg.shown, std::vector<std::string>{"Mute functionality not supported by device : This device does not "
                                                "support mute functionality, please use Device property page"});
  EXPECT_EQ(dlg.sheets, 1) << "the device's pages, through the panel";
  EXPECT_FALSE(dlg.PreviewWindow()->IsMuteOn()) << "the box is put back";
  EXPECT_EQ(Lines(mixer.get()), std::vector<bool>{true});
  // Without the warning the same is no error.
  EXPECT_EQ(dlg.SetAudioMute(true, false), 0);
  run.reset();
  engine.SetAudioSourceFilter(nullptr);
}

TEST_F(VendaroDlgPreviewsTest, WithoutAnAudioSourceMuteFails) {
  PreviewsDlg& dlg = StartWith(engine.Factory());
  dlg.shown.clear();
  // The second argument asks for a warning, yet a missing audio source gives a plain failure code
  // and no message, unlike a device that refuses.
  EXPECT_EQ(dlg.SetAudioMute(true, true), E_FAIL);
  EXPECT_TRUE(dlg.shown.empty());
}

TEST_F(VendaroDlgPreviewsTest, ChoosingAnOutputSendsCommand7AndLaysOutAgain) {
  PreviewsDlg& dlg = StartWith(engine.Factory());
  DialogPreview& preview = *dlg.PreviewWindow();
  auto* zoom = static_cast<QComboBox*>(preview.GetDlgItem(preview::kInputZoom));
  zoom->setCurrentIndex(zoom->findText("50%"));
  // Read after the zoom was chosen, so the later difference in size can come from
  // SelectOutputPreview alone and not from the change of the combo box.
  const QSize before = preview.InputWindow()->size();
  EXPECT_EQ(dlg.SelectOutputPreview(1), 0);
  EXPECT_EQ(engine.PreviewSelections(), std::vector<int32_t>{1});
  EXPECT_NE(preview.InputWindow()->size(), before) << "laid out with the new zoom";
}

TEST_F(VendaroDlgPreviewsTest, AutoAdjustDuringASessionSendsThePackedRecord) {
  PreviewsDlg& dlg = StartWith(engine.Factory());
  CTabSettings& panel = *dlg.Panel();
  panel.m_streamOn = 1;
  panel.m_autoAdjust = 1;
  panel.m_maxBuffer = u"3";
  panel.m_dropFrames = 0;
  panel.m_degradeQuality = 1;
  panel.m_minVideoBitrate = u"150";
  panel.m_preservePerFrameQuality = 1;
  // Writes the members to the controls, so that panel and controls agree before the toggle builds
  // its command.
  panel.UpdateData(false);
  EXPECT_EQ(dlg.ToggleAutoAdjust(), S_OK);
  // The other members keep their values, 3 and 150 among them, so the zeros expected in the second
  // command show that switching off does not pass on what the panel still holds.
  panel.m_autoAdjust = 0;
  panel.UpdateData(false);
  EXPECT_EQ(dlg.ToggleAutoAdjust(), S_OK);
  const std::vector<VDCore::AutoAdjustCommand> sent = engine.AutoAdjustCommands();
  // Fatal on a mismatch, since both entries are indexed below.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].maxBuffer, 3);
  EXPECT_EQ(sent[0].modeFlags, 2) << "bit 1: degrade quality";
  EXPECT_EQ(sent[0].minVideoBitrate, 150);
  EXPECT_EQ(sent[0].preserve, 1);
  EXPECT_EQ(std::vector<int>({sent[1].maxBuffer, sent[1].modeFlags, sent[1].minVideoBitrate, sent[1].preserve}),
            std::vector<int>({0, 0, 0, 0}))
      << "switched off: all zero";
}

// The auto-adjust box switched during a session of one row: each switch reaches the usage report
// of the session as its event.
class AutoAdjustUsageTest : public VendaroDlgSessionTest {
 protected:
  // The usage events of auto-adjust in the call file, their values in order.
  std::vector<std::string> AutoAdjustEvents() const {
    std::vector<std::string> events;
    // Reads the whole file afresh, so each call returns the events from the start of the test and
    // not just the new ones.
    std::istringstream lines(lvtest::ReadWholeFile(m_calls));
    for (std::string line; std::getline(lines, line);) {
      const std::string event = "\tDuring_Encoding\tAutoAdjust\t";
      const std::size_t at = line.find(event);
      // Keeps what follows the marker, so a matching line ending in AutoAdjust_Start, 0 and 0
      // gives those three values still separated by tabs. Other logged calls and other events are
      // passed over.
      if (line.starts_with("UTLogEvent\t") && at != std::string::npos) events.push_back(line.substr(at + event.size()));
    }
    return events;
  }
  void SetUp() override {
    // The call file and the opt-in are set before the base SetUp, so whatever that starts already
    // finds them. The variable belongs to the whole process, which is why TearDown removes it
    // again.
    setenv("TRACKORA_CALL_FILE", m_calls.c_str(), 1);
    UTSetOptIn(1);
    VendaroDlgSessionTest::SetUp();
  }
  void TearDown() override { unsetenv("TRACKORA_CALL_FILE"); }

  // The temporary folder is a base class member and so exists before this path is built from it.
  const std::filesystem::path m_calls = folder.Path() / "calls.txt";
};

TEST_F(AutoAdjustUsageTest, SwitchedOnAndOffDuringASessionItReportsStartAndStop) {
  Show();
  ASSERT_TRUE(SUCCEEDED(dialog->StartEncoding())) << LastShown();
  QWidget* box = PanelControl(tabsettings::kAutoAdjustBox);
  // Qt drops clicks on a disabled widget; checking here makes that cause visible instead of a
  // missing event later.
  ASSERT_TRUE(box->isEnabled());
  QTest::mouseClick(box, Qt::LeftButton);
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(AutoAdjustEvents(), (std::vector<std::string>{"AutoAdjust_Start\t0\t0", "AutoAdjust_Stop\t0\t0"}));
  const std::vector<VDCore::AutoAdjustCommand> sent = engine.AutoAdjustCommands();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].modeFlags, 1) << "switched on: the drop-frames choice the box sets";
  EXPECT_EQ(sent[0].maxBuffer, 1);
  EXPECT_EQ(std::vector<int>({sent[1].maxBuffer, sent[1].modeFlags, sent[1].minVideoBitrate, sent[1].preserve}),
            std::vector<int>({0, 0, 0, 0}));
  // Two clicks have left the box off, so the click after the stop switches it on. That would send
  // a start during a session, and the counts staying at two show that it does not when idle.
  dialog->OnStopClicked();
  // Idle, the box sends nothing and reports nothing.
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_EQ(AutoAdjustEvents().size(), 2u);
  EXPECT_EQ(engine.AutoAdjustCommands().size(), 2u);
}

// Over the real engine with the built-in devices: the source graph's renderers bound by the
// dialog.
class RealEnginePreviewsTest : public VendaroDlgPreviewsTest {
 protected:
  // Looks a filter up by name in the engine's current graph. The result is null when the engine
  // lacks the interface or the name is not found, so callers test it before use. The settings
  // pointer is a plain one and is released by hand.
  ComPtr<IBaseFilter> Renderer(const char16_t* name) {
    VDCore::ICoreSettings* settings = nullptr;
    run->Engine()->QueryInterface(uuidof<VDCore::ICoreSettings>(), reinterpret_cast<void**>(&settings));
    ComPtr<IBaseFilter> filter;
    if (settings != nullptr) {
      settings->FindFilter(name, &filter.p());
      settings->Release();
    }
    return filter;
  }
  // Gives left, top, width and height, not right and bottom. The renderer must not be null.
  static std::vector<LONG> Source(IBaseFilter* renderer) {
    ComPtr<IBasicVideo> video;
    renderer->QueryInterface(IID_IBasicVideo, video.ppv());
    LONG left = 0, top = 0, width = 0, height = 0;
    video->GetSourcePosition(&left, &top, &width, &height);
    return {left, top, width, height};
  }
};

TEST_F(RealEnginePreviewsTest, TheCropGivesTheOutputPreviewItsSourceRectangleAndTheOverlay) {
  StartWith(EngineFactory{});
  CTabSettings& panel = *run->Panel();
  ASSERT_EQ(panel.m_videoDevice, u"Test Pattern");
  panel.m_inputSize = u"640x480";
  panel.m_cropOn = 1;
  panel.m_cropLeft = 10, panel.m_cropTop = 20, panel.m_cropRight = 30, panel.m_cropBottom = 40;
  panel.UpdateData(false);
  // The crop has to have reached the check box before the devices are applied, or the rectangles
  // below would be those of an uncropped picture.
  ASSERT_NE(Box(tabsettings::kCropBox)->GetCheck(), 0);
  run->ApplyDeviceSelection(1);
  ComPtr<IBaseFilter> output = Renderer(u"Output Video Renderer");
  ComPtr<IBaseFilter> input = Renderer(u"Input Video Renderer");
  ASSERT_TRUE(output && input);
  // The output preview shows just the crop: 640 - 10 - 30 = 600 wide and 480 - 20 - 40 = 420 high.
  // The input preview keeps the full picture and gets the overlay drawn over it instead.
  EXPECT_EQ(Source(output.get()), (std::vector<LONG>{10, 20, 600, 420}));
  EXPECT_EQ(Source(input.get()), (std::vector<LONG>{0, 0, 640, 480}));
  ComPtr<IVMRMixerBitmap> mixer;
  ASSERT_EQ(input->QueryInterface(IID_IVMRMixerBitmap, mixer.ppv()), S_OK);
  VMRALPHABITMAP overlay{};
  mixer->GetAlphaBitmapParameters(&overlay);
  EXPECT_FLOAT_EQ(overlay.fAlpha, 0.6f);
  // White is the colour left out in blending, so the crop area shows the picture unchanged while
  // the black around it is laid over at 0.6.
  EXPECT_EQ(overlay.clrSrcKey, RGB(255, 255, 255));
  EXPECT_EQ(std::vector<LONG>({overlay.rSrc.left, overlay.rSrc.top, overlay.rSrc.right, overlay.rSrc.bottom}),
            std::vector<LONG>({0, 0, 640, 480}));
  EXPECT_EQ(overlay.dwFlags & VMRBITMAP_DISABLE, 0u);

  // Both previews have their renderers' windows.
  OAHWND owner = 0;
  ComPtr<IVideoWindow> window;
  output->QueryInterface(IID_IVideoWindow, window.ppv());
  window->get_Owner(&owner);
  EXPECT_EQ(owner, reinterpret_cast<OAHWND>(run->PreviewWindow()->GetDlgItem(preview::kOutputWindow)));

  // The box is changed from code, so the test calls DrawCropOverlay itself to bring the renderers
  // in line with it.
  Box(tabsettings::kCropBox)->SetCheck(0);
  EXPECT_EQ(run->DrawCropOverlay(), 0);
  EXPECT_EQ(Source(output.get()), (std::vector<LONG>{0, 0, 640, 480})) << "the full rectangle again";
}

// The mute box over the real engine whose audio source is a sound card of two mixer lines, the
// first enabled: its graph handed to the engine as the engine's own tests do.
TEST_F(RealEnginePreviewsTest, MuteDisablesTheEnabledMixerLineAndUnmuteEnablesItAgain) {
  StartWith(EngineFactory{});
  auto* core = static_cast<VDCore::VendaroCore*>(run->Engine());
  // The engine is stopped before its graph is exchanged for the one built here.
  ASSERT_EQ(core->Stop(), S_OK);
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(lvtest::NewFilterGraph(graph), S_OK);
  ComPtr<lvtest::MixerCaptureFilter> mixer = lvtest::MixerCaptureFilter::Create(nullptr, {true, false});
  ASSERT_EQ(graph->AddFilter(mixer.get(), u"AUDIO SOURCE"), S_OK);
  core->SetGraph(graph, nullptr, 1);
  auto* mute = static_cast<CheckBox*>(run->PreviewWindow()->GetDlgItem(preview::kMuteBox));
  run->shown.clear();
  QTest::mouseClick(mute, Qt::LeftButton);
  EXPECT_TRUE(run->PreviewWindow()->IsMuteOn());
  // The second line was disabled from the start, so muting changes the first alone. Unmuting must
  // bring back {true, false}; enabling both lines would turn on an input the user had off.
  EXPECT_EQ(Lines(mixer.get()), (std::vector<bool>{false, false}));
  QTest::mouseClick(mute, Qt::LeftButton);
  EXPECT_FALSE(run->PreviewWindow()->IsMuteOn());
  EXPECT_EQ(Lines(mixer.get()), (std::vector<bool>{true, false}));
  // The message after the check is evaluated on failure alone, when the list has a first entry to
  // print.
  EXPECT_TRUE(run->shown.empty()) << run->shown.front();
  EXPECT_EQ(run->sheets, 0);
  run.reset();
}

TEST_F(RealEnginePreviewsTest, AMonoDeviceBindsOnlyTheLeftMeter) {
  StartWith(EngineFactory{});
  CTabSettings& panel = *run->Panel();
  panel.m_channels = 0;
  panel.UpdateData(false);
  // The owner checks below make sense for mono alone, so the test is skipped when the choice does
  // not read back as channel mode 1.
  if (panel.GetChannelMode() != 1) GTEST_SKIP() << "the test tone offers no mono here";
  run->ApplyDeviceSelection(1);
  // Gives 0 when the filter is absent, has no video window or has no owner. The right meter may
  // therefore be missing or merely unbound; the left one has to be found and owned by its control.
  const auto ownerOf = [&](const char16_t* name) {
    ComPtr<IBaseFilter> meter = Renderer(name);
    OAHWND owner = 0;
    ComPtr<IVideoWindow> window;
    if (meter && SUCCEEDED(meter->QueryInterface(IID_IVideoWindow, window.ppv()))) window->get_Owner(&owner);
    return owner;
  };
  EXPECT_EQ(ownerOf(u"Meter Render"), reinterpret_cast<OAHWND>(run->PreviewWindow()->GetDlgItem(preview::kLeftMeter)));
  EXPECT_EQ(ownerOf(u"Meter Render Right"), 0);
}

}  // namespace
