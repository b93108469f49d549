// The main dialog's previews and the controls of a running graph: binding the graph's renderers
// and meters to the preview window, the crop overlay and crop dragging, the preview switches,
// the previewed output, mute and auto-adjust during a session.
#include "engine/AutoAdjustHost.h"
#include "engine/ICoreSettings.h"
#include "vendarodlg/EngineInterface.h"
#include "media/framework/TextFunctions.h"
#include "platform/com/ComPtr.h"
#include "platform/dshow/CaptureInterfaces.h"
#include "platform/dshow/RendererInterfaces.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/MemoryDC.h"
#include "platform/win32/WideString.h"
#include "profile/panel/TabSettings.h"
#include "vendarodlg/CropOverlay.h"
#include "vendarodlg/DialogPreview.h"
#include "vendarodlg/VendaroDlg.h"

namespace {
// Connects a graph's renderers and meters to the preview window and serves the controls that act
// on a running graph. Filters are looked up by name in the engine; the binding steps return 0 for
// success and kPreviewBindFailed for failure, and BindPreviews stops at the first failure. Crop
// values live in the panel: a drag in the preview writes them there and redraws the overlay, and
// the edit fields follow when the edits are committed. Mute works on the audio source filter's
// input pins, while auto-adjust and the choice of output go to the engine as commands.
constexpr UINT MB_ICONINFORMATION = 0x40;

// The graph's filter of that name; null when there is none.
ComPtr<IBaseFilter> GraphFilter(VDCore::IVendaroCore* engine, const char16_t* name) {
  ComPtr<IBaseFilter> filter;
  VDCore::ICoreSettings* settings = EngineInterface<VDCore::ICoreSettings>(engine);
  if (settings == nullptr || FAILED(settings->FindFilter(name, &filter.p()))) return {};
  return filter;
}

// SetSourcePosition takes a corner and a size, not four edges, so callers must subtract the crop
// margins themselves.
bool SetSource(IBaseFilter* renderer, LONG left, LONG top, LONG width, LONG height) {
  ComPtr<IBasicVideo> video;
  return SUCCEEDED(renderer->QueryInterface(IID_IBasicVideo, video.ppv())) &&
         SUCCEEDED(video->SetSourcePosition(left, top, width, height));
}

// Engine command 6's record: the buffer, the mode bits (0 drop frames, 1 degrade quality), the
// minimum video bit rate and the preserve bit; all zero switches auto-adjust off.
VDCore::AutoAdjustCommand PackAutoAdjustCommand(const AutoAdjustSettings& settings) {
  VDCore::AutoAdjustCommand command;
  command.maxBuffer = settings.maxBuffer;
  // Both options on give 3; only the lower quality gives 2.
  command.modeFlags = static_cast<BYTE>((settings.dropFrames ? 1 : 0) | (settings.degradeQuality ? 2 : 0));
  command.minVideoBitrate = settings.minVideoBitrate;
  command.preserve = settings.preserveQuality ? 1 : 0;
  return command;
}

// Text that StringToInt does not accept counts as 0, so callers need no error path.
int StringToIntOr0(const std::u16string& text) {
  int value = 0;
  return StringToInt(text, value) ? value : 0;
}
}  // namespace

TabSettingsPreview* CVendaroDlg::Preview() { return m_preview; }

// ---- PreviewOwner ----

void CVendaroDlg::GetInputSize(int& width, int& height) { m_panel->ParseSize(width, height); }

// Gives the size of the first listed stream, or 0 by 0 when no stream is listed.
void CVendaroDlg::GetOutputSize(int& width, int& height) {
  const auto rows = OutputStreamSizes();
  width = height = 0;
  if (rows.empty()) return;
  width = StringToIntOr0(rows.front().first);
  height = StringToIntOr0(rows.front().second);
}

std::vector<std::pair<std::u16string, std::u16string>> CVendaroDlg::OutputStreamSizes() {
  // GetOutputStreams read from the rows' controls: the layout may run before the panel's values are
  // filled, and must not change them.
  std::vector<std::pair<std::u16string, std::u16string>> sizes;
  for (int row = 0; row < tabsettings::kRowCount; ++row) {
    // An unticked row is left out and leaves no gap, so the first entry is the first ticked row.
    if (static_cast<CheckBox*>(m_panel->GetDlgItem(tabsettings::kRowBox[row]))->GetCheck() == 0) continue;
    sizes.emplace_back(GetWindowText(m_panel->GetDlgItem(tabsettings::kRowWidth[row])),
                       GetWindowText(m_panel->GetDlgItem(tabsettings::kRowHeight[row])));
  }
  // The streams beyond the rows, as GetOutputStreams gives them.
  for (const PresetStream& stream : m_extraStreams) sizes.emplace_back(stream.width, stream.height);
  return sizes;
}

bool CVendaroDlg::IsMonoAudio() { return m_panel->GetChannelMode() == 1; }

void CVendaroDlg::GetCropValues(int& left, int& top, int& right, int& bottom) {
  left = m_panel->m_cropLeft;
  top = m_panel->m_cropTop;
  right = m_panel->m_cropRight;
  bottom = m_panel->m_cropBottom;
}

// ---- Binding ----

int CVendaroDlg::RelayoutPreviewAndApply() {
  // The layout is brought up to date before the renderers are attached to it.
  m_preview->Relayout();
  return BindPreviews();
}

int CVendaroDlg::BindPreviews() {
  int result = 0;
  if (m_panel->m_videoOn != 0) {
    // The output preview is tried only after the input preview succeeds, and a failure in either
    // returns before the level meters are bound.
    result = BindPreviewRenderer();
    if (result == 0) result = BindOutputPreview();
    if (result != 0) return result;
  }
  if (m_panel->m_audioOn != 0) result = BindLevelMeters();
  return result;
}

int CVendaroDlg::BindPreviewRenderer() {
  ComPtr<IBaseFilter> renderer = GraphFilter(m_engine, u"Input Video Renderer");
  // A graph without this renderer is a normal case and not an error, so the caller goes on with
  // the next binding.
  if (!renderer) return 0;
  int width = 0, height = 0;
  GetInputSize(width, height);
  // If either side is missing or not positive, both are replaced, so a half-read size is never
  // mixed with a default.
  if (width <= 0 || height <= 0) width = 320, height = 240;
  if (!SetSource(renderer.get(), 0, 0, width, height)) return kPreviewBindFailed;
  // The overlay is drawn only while not encoding; during a session the input picture is attached
  // without it.
  if (!IsEncoding() && DrawCropOverlay() != 0) return kPreviewBindFailed;
  return FAILED(m_preview->AttachInputRenderer(renderer.get())) ? kPreviewBindFailed : 0;
}

int CVendaroDlg::BindOutputPreview() {
  ComPtr<IBaseFilter> renderer = GraphFilter(m_engine, u"Output Video Renderer");
  if (!renderer) return 0;
  // The source rectangle is set only outside a session. While encoding, the renderer is attached
  // with the rectangle it already has.
  if (!IsEncoding()) {
    int width = 0, height = 0;
    GetInputSize(width, height);
    if (width <= 0 || height <= 0) width = 320, height = 240;
    const CTabSettings& p = *m_panel;
    const bool cropped = static_cast<CheckBox*>(m_panel->GetDlgItem(tabsettings::kCropBox))->GetCheck() != 0;
    // The margins are taken off both sides: 640 by 480 with left 10, right 20, top 0 and bottom 8
    // shows 610 by 472 from the point 10, 0.
    const bool set = cropped ? SetSource(renderer.get(), p.m_cropLeft, p.m_cropTop, width - p.m_cropLeft - p.m_cropRight,
                                         height - p.m_cropTop - p.m_cropBottom)
                             : SetSource(renderer.get(), 0, 0, width, height);
    if (!set) return kPreviewBindFailed;
  }
  return FAILED(m_preview->AttachOutputRenderer(renderer.get())) ? kPreviewBindFailed : 0;
}

int CVendaroDlg::BindLevelMeters() {
  ComPtr<IBaseFilter> left = GraphFilter(m_engine, u"Meter Render");
  if (!left) return 0;
  if (FAILED(m_preview->AttachLeftMeter(left.get()))) return kPreviewBindFailed;
  // Mono sound has just the one meter, so the right one is not even looked for.
  if (IsMonoAudio()) return 0;
  ComPtr<IBaseFilter> right = GraphFilter(m_engine, u"Meter Render Right");
  if (!right) return 0;
  return FAILED(m_preview->AttachRightMeter(right.get())) ? kPreviewBindFailed : 0;
}

int CVendaroDlg::DrawCropOverlay() {
  ComPtr<IBaseFilter> renderer = GraphFilter(m_engine, u"Input Video Renderer");
  ComPtr<IVMRMixerBitmap> mixer;
  // Here a missing renderer is a failure, unlike in BindPreviewRenderer, which has already found
  // the renderer before it calls this.
  if (!renderer || FAILED(renderer->QueryInterface(IID_IVMRMixerBitmap, mixer.ppv()))) return kPreviewBindFailed;
  int width = 0, height = 0;
  GetInputSize(width, height);
  if (width <= 0 || height <= 0) width = 320, height = 240;
  const CTabSettings& p = *m_panel;
  const bool cropped = static_cast<CheckBox*>(m_panel->GetDlgItem(tabsettings::kCropBox))->GetCheck() != 0;
  {
    // The block sets the lifetime of the drawing surface: its handle must be valid during
    // SetAlphaBitmap, and it is released before the output preview is bound.
    MemoryDC context(width, height);
    PaintCropOverlay(context.Bitmap(), cropped, {p.m_cropLeft, p.m_cropTop, p.m_cropRight, p.m_cropBottom});
    VMRALPHABITMAP bitmap{};
    bitmap.dwFlags = VMRBITMAP_HDC | VMRBITMAP_SRCCOLORKEY;
    bitmap.hdc = context.Handle();
    bitmap.rSrc = {0, 0, width, height};
    // The target is given in fractions of the video, so 0 to 1 both ways covers the whole picture
    // at any window size.
    bitmap.rDest = {0.0f, 0.0f, 1.0f, 1.0f};
    bitmap.fAlpha = 0.6f;
    // White is the transparent colour: where PaintCropOverlay leaves white the video shows
    // unchanged, and the rest is blended over it at 0.6.
    bitmap.clrSrcKey = RGB(255, 255, 255);
    if (FAILED(mixer->SetAlphaBitmap(&bitmap))) return kPreviewBindFailed;
  }
  // New margins also change the part of the picture that the output preview shows, so it is bound
  // again. In a full bind this can run before BindPreviews does the same.
  if (m_previewSwitches[1] != 0) return BindOutputPreview();
  return 0;
}

int CVendaroDlg::SelectOutputPreview(int index) {
  if (m_engine != nullptr) {
    // The engine is told first, then the preview is laid out and bound for the newly chosen
    // stream. The local variable only has to last for the call, as long as SendCommand reads it
    // before returning.
    int32_t stream = index;
    m_engine->SendCommand(7, &stream);
  }
  m_preview->Relayout();
  return BindPreviews();
}

// ---- Preview switches ----

void CVendaroDlg::OnInputPreviewToggled() {
  // The box's state is stored even while video is off, and the view needs both. The user's choice
  // is thus kept for when video is switched on again.
  m_previewSwitches[0] = static_cast<CheckBox*>(GetDlgItem(kOwnerInputVideoBox))->GetCheck();
  m_preview->SetShowInputVideo(m_panel->m_videoOn != 0 && m_previewSwitches[0] != 0, true);
}

void CVendaroDlg::OnOutputPreviewToggled() {
  m_previewSwitches[1] = static_cast<CheckBox*>(GetDlgItem(kOwnerOutputVideoBox))->GetCheck();
  m_preview->SetShowOutputVideo(m_panel->m_videoOn != 0 && m_previewSwitches[1] != 0, true);
}

void CVendaroDlg::OnAudioMetersToggled() {
  // Follows the same rule as the video switches, but depends on audio being on.
  m_previewSwitches[2] = static_cast<CheckBox*>(GetDlgItem(kOwnerAudioMetersBox))->GetCheck();
  m_preview->SetShowAudioMeters(m_panel->m_audioOn != 0 && m_previewSwitches[2] != 0, true);
}

// ---- Crop ----

void CVendaroDlg::SetCropOverlayEnabled(bool on) { m_preview->SetCropMode(on); }

bool CVendaroDlg::IsCropDragActive() { return m_preview->IsCropDragging(); }

// Changes only the stored margins and the overlay. The edit fields keep their old text until
// CommitCropEdits, so a drag does not rewrite them at each step.
void CVendaroDlg::SetCropFromPreview(int left, int top, int right, int bottom) {
  m_panel->m_cropLeft = left;
  m_panel->m_cropTop = top;
  m_panel->m_cropRight = right;
  m_panel->m_cropBottom = bottom;
  DrawCropOverlay();
}

// Writes the stored margins into the four edit fields, the counterpart of SetCropFromPreview.
void CVendaroDlg::CommitCropEdits() {
  const std::pair<int, int> edits[] = {{tabsettings::kCropLeft, m_panel->m_cropLeft},
                                       {tabsettings::kCropRight, m_panel->m_cropRight},
                                       {tabsettings::kCropTop, m_panel->m_cropTop},
                                       {tabsettings::kCropBottom, m_panel->m_cropBottom}};
  for (const auto& [id, value] : edits) SetWindowText(m_panel->GetDlgItem(id), Utf8ToUtf16(std::to_string(value)));
}

// ---- Live controls ----

int CVendaroDlg::SetAudioMute(bool mute, bool warn) {
  VDCore::ICoreSettings* settings = EngineInterface<VDCore::ICoreSettings>(m_engine);
  ComPtr<IBaseFilter> filter;
  if (settings == nullptr || FAILED(settings->GetAudioSourceFilter(&filter.p())) || !filter) return E_FAIL;
  // A DV device counts as unsupported from the start, and its pins are not searched.
  bool supported = !m_devices.isDvDevice(m_panel->m_audioDevice);
  if (supported) {
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    if (SUCCEEDED(filter->EnumPins(&pins.p()))) {
      while (pins->Next(1, &pin.p(), nullptr) == S_OK) {
        PIN_DIRECTION direction{};
        // The mixer lines sit on the input pins of the capture filter; pins without the mixer
        // interface are passed over too.
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_INPUT) continue;
        ComPtr<IAMAudioInputMixer> line;
        if (FAILED(pin->QueryInterface(IID_IAMAudioInputMixer, line.ppv())) || !line) continue;
        BOOL enabled = FALSE;
        if (FAILED(line->get_Enable(&enabled))) {
          supported = false;
          break;
        }
        // Skips a line already in the wanted state. For mute, an enabled line gives true == false,
        // so it goes on to be disabled; a disabled line gives false == false and the search
        // continues. The first line that needs a change ends the search, whether or not the change
        // succeeds.
        if ((enabled != FALSE) == !mute) continue;
        supported = SUCCEEDED(line->put_Enable(mute ? FALSE : TRUE));
        break;
      }
    }
  }
  // With warn false the caller gets 0 even if the device refused, so 0 alone does not prove that
  // the sound is muted.
  if (supported || !warn) return 0;
  ShowWarning(u"Mute functionality not supported by device",
              u"This device does not support mute functionality, please use Device property page", MB_ICONINFORMATION);
  m_panel->ShowDeviceProperties(filter.get());
  return E_FAIL;
}

int CVendaroDlg::ToggleAutoAdjust() {
  CTabSettings& panel = *m_panel;
  // Reads the controls first, so changes made during the session take part in the command.
  panel.UpdateData(true);
  VDCore::AutoAdjustCommand command;
  std::u16string event = u"AutoAdjust_Stop";
  // Without streaming, or with the box off, the command is sent as constructed and the event stays
  // AutoAdjust_Stop.
  if (panel.m_streamOn != 0 && panel.m_autoAdjust != 0) {
    AutoAdjustSettings settings;
    settings.enabled = true;
    // The buffer travels in a single byte, so values from 0 to 255 arrive unchanged; the bit rate
    // below has 16 bits, up to 65535.
    settings.maxBuffer = static_cast<BYTE>(StringToIntOr0(panel.m_maxBuffer));
    settings.dropFrames = panel.m_dropFrames != 0;
    settings.degradeQuality = panel.m_degradeQuality != 0;
    settings.minVideoBitrate = static_cast<WORD>(StringToIntOr0(panel.m_minVideoBitrate));
    settings.preserveQuality = panel.m_preservePerFrameQuality != 0;
    command = PackAutoAdjustCommand(settings);
    event = u"AutoAdjust_Start";
  }
  m_usageReporter.LogEvent(u"During_Encoding", u"AutoAdjust", event);
  // The usage event is logged before this, even when there is no engine to take the command.
  return m_engine != nullptr ? m_engine->SendCommand(6, &command) : E_FAIL;
}
