// The video capture device: its list, a new selection, its sizes and frame rates, the nearest
// offered values, its property pages and its own format dialog.
#include <QComboBox>
#include <cstdlib>
#include <cstring>

#include "media/framework/DeviceFunctions.h"
#include "media/framework/TextFunctions.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/DShow.h"
#include "platform/dshow/MediaTypeHelpers.h"
#include "platform/ui/ComboSelectExact.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtText.h"
#include "platform/ui/WindowHandle.h"
#include "platform/win32/WideFormat.h"
#include "platform/win32/WideString.h"
#include "profile/panel/TabSettings.h"

using namespace tabsettings;

namespace {
// "%dx%d"; 0 and 0 for a text that does not start so.
void SizeOfText(const std::u16string& text, int& width, int& height) {
  // Zeroed first because sscanf leaves an output alone when its conversion fails: "640x480" gives
  // 640 and 480, "640" gives 640 and 0.
  width = height = 0;
  std::sscanf(Utf16ToUtf8(text).c_str(), "%dx%d", &width, &height);
}

// strtod stops at the first character that cannot belong to a number and returns 0 if there is
// none, so an empty text counts as a rate of 0.
double RealOfText(const std::u16string& text) { return std::strtod(Utf16ToUtf8(text).c_str(), nullptr); }

// The first item whose distance to the value is the smallest (a tie keeps the earlier one).
template <class Distance>
void SelectNearest(QComboBox* list, Distance distance) {
  // -1 stands for no candidate yet, so an empty list ends without a selection being set.
  int best = -1;
  for (int item = 0; item < list->count(); ++item) {
    if (best < 0 || distance(FromQString(list->itemText(item))) < distance(FromQString(list->itemText(best)))) {
      best = item;
    }
  }
  // setCurrentIndex does not emit activated, so a choice made here does not run the handlers that
  // RouteNotifications connects for the user's picks.
  if (best >= 0) list->setCurrentIndex(best);
}
}  // namespace

void CTabSettings::ParseSize(int& width, int& height) const { SizeOfText(ComboText(kInputSizeList), width, height); }

// The shown name is read before FillList clears the list, then looked up among the new names. If
// that device is gone the first one is taken, and with no devices the list stays empty. The caller
// stores the returned text as the current device.
std::u16string CTabSettings::FillDeviceList(int id, HRESULT (*names)(std::vector<std::u16string>& names)) {
  const std::u16string remembered = ComboText(id);
  std::vector<std::u16string> listed;
  names(listed);
  // An empty name could not be told from "nothing selected", which ComboText also reports as an
  // empty text.
  std::erase_if(listed, [](const std::u16string& name) { return name.empty(); });
  FillList(id, listed);
  if (!listed.empty() && ComboSelectExact(Combo(id), -1, remembered) < 0) Combo(id)->setCurrentIndex(0);
  return ComboText(id);
}

void CTabSettings::FillVideoDevices() { m_videoDevice = FillDeviceList(kVideoDeviceList, m_devices.videoDeviceNames); }

// Looks for devices again each time the list opens. A single device is treated as picked at once,
// so its sizes and rates are loaded without a click on the item.
void CTabSettings::OnVideoDeviceDropDown() {
  FillVideoDevices();
  if (Combo(kVideoDeviceList)->count() == 1) OnVideoDeviceSelected();
}

void CTabSettings::OnVideoDeviceSelected() {
  // Runs before the early return so that the controls are also updated when no device is selected.
  EnableVideoControls(true, HasSelection(kVideoDeviceList));
  if (!HasSelection(kVideoDeviceList)) return;
  m_videoDevice = ComboText(kVideoDeviceList);
  m_owner->LogMessage(u"Selected video input device: " + m_videoDevice, false);
  // Sizes come first, then rates, then the crop, so the crop steps run with the new device's size
  // already in place. FillFrameRates asks by m_videoDevice, which therefore has to be set above.
  if (QueryVideoSizes()) FillInputSizes();
  FillFrameRates();
  if (Checked(kCropBox)) ClampCropToInputSize();
  UpdateCropSpinRanges();
  // While the applying flag is set the selection comes from loading a profile, not from the user,
  // and the owner is not asked to apply it.
  if (!m_applying) Apply();
}

// The sizes are cleared before the query so that a failure cannot leave those of the previous
// device. True means only that the call succeeded; the list may still be empty, which
// FillInputSizes checks.
bool CTabSettings::QueryVideoSizes() {
  m_inputSizes.clear();
  m_videoDevice = ComboText(kVideoDeviceList);
  return SUCCEEDED(m_devices.videoCapabilities(m_videoDevice, m_inputSizes));
}

bool CTabSettings::FillInputSizes() {
  // A list that shows nothing yet (the first device after a profile) keeps the stored size.
  std::u16string remembered = ComboText(kInputSizeList);
  if (remembered.empty()) remembered = m_inputSize;
  FillList(kInputSizeList, {});
  // With no sizes the list is left empty, and m_inputSize keeps its value for a later fill.
  if (m_inputSizes.empty()) return false;
  for (const auto& [width, height] : m_inputSizes) {
    Combo(kInputSizeList)->addItem(ToQString(FormatUtf16(u"%dx%d", width, height)));
  }
  // Qt selects the first item added to an empty list by itself; this undoes it, so the selection
  // comes from the exact match or the nearest size below.
  Combo(kInputSizeList)->setCurrentIndex(-1);
  if (ComboSelectExact(Combo(kInputSizeList), -1, remembered) < 0) SelectNearestInputSize(remembered);
  m_inputSize = ComboText(kInputSizeList);
  return true;
}

// For "704x480" against 320x240 and 640x480 the squared distances are 205056 and 4096, so 640x480
// is selected. A text that cannot be read counts as 0x0 and picks the smallest frame.
void CTabSettings::SelectNearestInputSize(const std::u16string& size) {
  int width = 0, height = 0;
  SizeOfText(size, width, height);
  SelectNearest(Combo(kInputSizeList), [width, height](const std::u16string& item) {
    int w = 0, h = 0;
    SizeOfText(item, w, h);
    return SquaredDistance(width, height, w, h);
  });
  m_inputSize = ComboText(kInputSizeList);
}

// With 30.00, 25.00 and 15.00 listed, "29.97" selects 30.00. Only the list changes here; the
// caller reads the text back into m_frameRate.
void CTabSettings::SelectNearestFrameRate(const std::u16string& rate) {
  const double value = RealOfText(rate);
  SelectNearest(Combo(kFrameRateList),
                [value](const std::u16string& item) { return SquaredDistanceF(value, 0, RealOfText(item), 0); });
}

void CTabSettings::SelectNearestNumber(QComboBox* list, const std::u16string& number) {
  int value = 0;
  StringToInt(number, value);
  SelectNearest(list, [value](const std::u16string& item) {
    int other = 0;
    StringToInt(item, other);
    // The second coordinates are both 0, which reduces the distance to the squared difference of
    // the two numbers.
    return SquaredDistance(value, 0, other, 0);
  });
}

void CTabSettings::FillFrameRates() {
  std::list<double> rates;
  m_devices.frameRates(m_videoDevice, rates);
  std::vector<std::u16string> texts;
  // Two decimals are what the list shows and what m_frameRate then holds: 30000/1001 becomes
  // "29.97".
  for (double rate : rates) texts.push_back(FormatUtf16(u"%.2f", rate));
  FillList(kFrameRateList, texts);
  SelectNearestFrameRate(m_frameRate);
  m_frameRate = ComboText(kFrameRateList);
}

// Acts only for a capture filter with a Video for Windows format dialog; for other devices it
// returns early and the list simply opens. The size set in that dialog then replaces the whole
// list.
void CTabSettings::OnInputSizeDropDown() {
  if (!HasSelection(kInputSizeList)) return;
  VDCore::ICoreSettings* settings = CoreSettings();
  ComPtr<IBaseFilter> filter;
  if (settings == nullptr || FAILED(settings->GetVideoSourceFilter(&filter.p())) || !filter) return;
  ComPtr<IAMVfwCaptureDialogs> dialogs;
  if (FAILED(filter->QueryInterface(IID_IAMVfwCaptureDialogs, dialogs.ppv())) || !dialogs ||
      dialogs->HasDialog(VfwCaptureDialog_Format) != S_OK) {
    return;
  }
  const int answer = m_owner->ShowMessageBox(
      u"Select video size",
      u"This will take you to the Advanced Settings Property Page.\n\t      Click Yes to select video size. \n\n\n\n\n "
      u"Note: Frame rate selected in encoder's fps combo box will be\n           used for encoding.",
      MB_OKCANCEL | MB_ICONINFORMATION);
  // -1 means the owner's box could not be created, so a plain message box reports that instead.
  if (answer == -1) {
    MessageBoxW(this, u"Dialog box could not be created!", u"", MB_OK);
    return;
  }
  if (answer != IDOK) return;
  try {
    // A Video for Windows dialog can only be shown while its filter is stopped.
    if (VDCore::IVendaroCore* engine = m_owner->Engine()) engine->Stop();
    dialogs->ShowDialog(VfwCaptureDialog_Format, HwndOf(this));
    ICaptureGraphBuilder2* builder = nullptr;
    ComPtr<IAMStreamConfig> config;
    AM_MEDIA_TYPE* type = nullptr;
    if (SUCCEEDED(settings->GetCaptureGraphBuilder(&builder)) && builder != nullptr &&
        SUCCEEDED(builder->FindInterface(nullptr, nullptr, filter.get(), IID_IAMStreamConfig, config.ppv())) &&
        SUCCEEDED(config->GetFormat(&type)) && type != nullptr) {
      // pbFormat is an untyped block of cbFormat bytes, so its type, length and pointer are all
      // checked before it is read as a VIDEOINFOHEADER.
      if (type->formattype == FORMAT_VideoInfo && type->cbFormat >= sizeof(VIDEOINFOHEADER) && type->pbFormat) {
        VIDEOINFOHEADER header;
        std::memcpy(&header, type->pbFormat, sizeof(header));
        FillList(kInputSizeList, {FormatUtf16(u"%dx%d", header.bmiHeader.biWidth, header.bmiHeader.biHeight)});
        Combo(kInputSizeList)->setCurrentIndex(0);
      }
      // GetFormat allocates the media type for the caller, so it is freed here whether or not its
      // format was usable.
      DeleteMediaType(&type);
    }
    OnInputSizeSelected();
  } catch (...) {
    // The selection is still processed after an exception, but the return skips the Apply at the
    // end.
    OnInputSizeSelected();
    return;
  }
  IGraphBuilder* graph = nullptr;
  ComPtr<IMediaControl> control;
  // Starts as stopped, so a missing graph or media control leads to Apply. GetState waits up to
  // 5000 ms for a pending state change.
  OAFilterState state = State_Stopped;
  if (SUCCEEDED(settings->GetGraphBuilder(&graph)) && graph != nullptr &&
      SUCCEEDED(graph->QueryInterface(IID_IMediaControl, control.ppv())) && control) {
    control->GetState(5000, &state);
  }
  if (state != State_Running) Apply();
}

void CTabSettings::OnVideoDeviceProperties() {
  VDCore::ICoreSettings* settings = CoreSettings();
  ComPtr<IBaseFilter> filter;
  // On failure the filter stays null and is passed on as such, because ShowDeviceProperties
  // reports that case to the user.
  if (settings != nullptr) settings->GetVideoSourceFilter(&filter.p());
  if (ShowDeviceProperties(filter.get()) && !m_devices.isDvDevice(m_videoDevice)) {
    // The property pages can change what the device offers, so its sizes are read again before
    // applying.
    if (QueryVideoSizes()) FillInputSizes();
    Apply();
  }
}

// True only when the property sheet was shown. A Video for Windows source dialog takes the place
// of the sheet and returns false, so the caller neither reads the sizes again nor applies.
bool CTabSettings::ShowDeviceProperties(IBaseFilter* filter) {
  if (filter == nullptr) {
    m_owner->ShowWarning(u"Unable to show device property page", u"The selected device is either busy or not connected.",
                         MB_ICONINFORMATION, 0);
    return false;
  }
  ComPtr<IAMVfwCaptureDialogs> dialogs;
  if (SUCCEEDED(filter->QueryInterface(IID_IAMVfwCaptureDialogs, dialogs.ppv())) && dialogs) {
    // HasDialog answers S_FALSE for a missing dialog, which SUCCEEDED would accept, hence the
    // comparison with S_OK.
    if (dialogs->HasDialog(VfwCaptureDialog_Source) == S_OK) {
      VDCore::IVendaroCore* engine = m_owner->Engine();
      if (engine != nullptr) engine->Stop();
      dialogs->ShowDialog(VfwCaptureDialog_Source, HwndOf(this));
      if (engine != nullptr) engine->Start();
    }
    return false;
  }
  // The sheet covers the filter and, if the graph builder finds one for its video capture pin, the
  // crossbar that routes the inputs.
  std::vector<IUnknown*> objects{filter};
  VDCore::ICoreSettings* settings = CoreSettings();
  ICaptureGraphBuilder2* builder = nullptr;
  ComPtr<IAMCrossbar> crossbar;
  if (settings != nullptr && SUCCEEDED(settings->GetCaptureGraphBuilder(&builder)) && builder != nullptr &&
      SUCCEEDED(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter, IID_IAMCrossbar,
                                       crossbar.ppv())) &&
      crossbar) {
    objects.push_back(crossbar.get());
  }
  const bool shown = m_owner->ShowPropertySheet(this, u"Settings", objects);
  // Read after the sheet closes, since the user may have switched inputs there. If the routing
  // cannot be read, the stored inputs stay as they were.
  LONG video = m_videoCrossbarInput, audio = m_audioCrossbarInput;
  if (builder != nullptr && SUCCEEDED(GetCrossbarRouting(builder, filter, &video, &audio))) {
    m_videoCrossbarInput = video;
    m_audioCrossbarInput = audio;
  }
  if (!shown) {
    m_owner->ShowWarning(u"Device Settings", u"Selected device does not expose any property pages.", MB_ICONINFORMATION,
                         0);
  }
  return shown;
}
