/*
 * Runs the preview panel: it creates the controls, wires them to the owner and works out where
 * each one stands. Relayout is the centre, reading video sizes from the owner and zooms from the
 * text of the zoom boxes, then placing the controls and both scroll bars. Resizing, scrolling and
 * the setters called with relayout set end there, while a user's zoom choice goes to the owner
 * first. The Attach methods put renderer windows inside the placed widgets, so they depend on a
 * layout having been done. The shown flags of the bars carry over from one layout to the next and
 * decide when a bar is centred afresh.
 */
#include "vendarodlg/DialogPreview.h"

#include <QComboBox>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "platform/com/ComPtr.h"
#include "platform/dshow/RendererInterfaces.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBoxBorderless.h"
#include "platform/ui/DialogLook.h"
#include "platform/ui/RendererWindows.h"
#include "platform/ui/StaticControls.h"
#include "platform/ui/WindowHandle.h"
#include "platform/win32/WideFormat.h"
#include "platform/win32/WideString.h"
#include "vendarodlg/PreviewOwner.h"

using namespace preview;

namespace {
// Relayout centres a zoom box with a literal 28, half of this width, and sets the output choice 64
// from the right edge, so a changed width needs those numbers changed too.
constexpr int kZoomBoxWidth = 56;
constexpr int kBoxHeight = 20;
constexpr int kChoiceWidth = 64;
constexpr int kMeterWidth = 7;
constexpr int kMuteSize = 16;
constexpr int kBarThickness = 16;

// Positions are all 0 here because Relayout gives each of these controls its real geometry.
const DialogTemplate kTemplate{244,
                               u"",
                               511,
                               182,
                               u"MS Shell Dlg",
                               8,
                               WS_CHILD,
                               {{&MakeControl<WindowPreviewInput>, kInputWindow, u"", 0, 0, 164, 124, 0},
                                {&MakeStaticNoWrap, kInputLabel, u"Input", 0, 0, 40, 8, 0},
                                {&MakeControl<ComboBoxBorderless>, kInputZoom, u"", 0, 0, 38, 60, WS_TABSTOP},
                                {&MakeControl<QWidget>, kOutputWindow, u"", 0, 0, 164, 124, 0},
                                {&MakeStaticNoWrap, kOutputLabel, u"Output", 0, 0, 40, 8, 0},
                                {&MakeControl<ComboBoxBorderless>, kOutputZoom, u"", 0, 0, 38, 60, WS_TABSTOP},
                                {&MakeControl<ComboBoxBorderless>, kOutputChoice, u"", 0, 0, 44, 60, WS_TABSTOP},
                                {&MakeControl<QWidget>, kLeftMeter, u"", 0, 0, 5, 100, 0},
                                {&MakeControl<QWidget>, kRightMeter, u"", 0, 0, 5, 100, 0},
                                {&MakeControl<CheckBox>, kMuteBox, u"", 0, 0, 11, 11, WS_TABSTOP}}};

const std::map<int, std::u16string> kToolTips = {{kInputZoom, u"Input Video Magnification"},
                                                  {kOutputZoom, u"Output Video Magnification"},
                                                  {kOutputChoice, u"Select Output Video Preview"},
                                                  {kMuteBox, u"Audio"}};

// Descending order matters: ZoomInsertPosition returns indexes into this list. OnInitDialog also
// looks up "100%" by its text.
const char16_t* const kZooms[] = {u"400%", u"200%", u"150%", u"100%", u"75%", u"50%", u"25%"};

QString ToQ(const std::u16string& text) { return QString::fromUtf16(text.data(), qsizetype(text.size())); }
std::u16string FromQ(const QString& text) { return text.toStdU16String(); }

// atoi stops at the first character that is not a digit, so "150%" gives 150; an empty text gives
// 0.
int NumberOf(const std::u16string& text) { return std::atoi(Utf16ToUtf8(text).c_str()); }

void Place(QWidget* control, int x, int y, int width, int height, bool shown) {
  control->setGeometry(x, y, width, height);
  control->setVisible(shown);
}
}  // namespace

// Steps are integer fractions of the span: on a range of 0 to 930 a line moves 9 and a page 46. A
// span below 100 gives a line step of 0. The final clamp also bounds the thumb position, which is
// taken as it comes, and needs minimum <= maximum.
int preview::ScrollPosition(int code, int thumb, int position, int minimum, int maximum) {
  const int span = maximum - minimum;
  switch (code) {
    case SB_LINEUP: position = std::max(position - span / 100, 0); break;
    case SB_LINEDOWN: position = std::min(position + span / 100, maximum); break;
    case SB_PAGEUP: position = std::max(position - span / 20, 0); break;
    case SB_PAGEDOWN: position = std::min(position + span / 20, maximum); break;
    case SB_TOP: position = minimum; break;
    case SB_BOTTOM: position = maximum; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: position = thumb; break;
    default: break;
  }
  return std::clamp(position, minimum, maximum);
}

DialogPreview::DialogPreview(PreviewOwner& owner, QWidget* parent) : Dialog(parent), m_owner(owner) {
  InstallRendererWindows();
  Create(kTemplate);
  // These casts are unchecked and rely on kTemplate creating the matching control class for each
  // id.
  m_input = static_cast<WindowPreviewInput*>(GetDlgItem(kInputWindow));
  m_output = GetDlgItem(kOutputWindow);
  m_inputZoom = static_cast<QComboBox*>(GetDlgItem(kInputZoom));
  m_outputZoom = static_cast<QComboBox*>(GetDlgItem(kOutputZoom));
  m_outputChoice = static_cast<QComboBox*>(GetDlgItem(kOutputChoice));
  m_leftMeter = GetDlgItem(kLeftMeter);
  m_rightMeter = GetDlgItem(kRightMeter);
  m_mute = static_cast<CheckBox*>(GetDlgItem(kMuteBox));
  // The bars are not in the template. They are children of the panel, so Qt deletes them with it,
  // and they stay hidden until FitBar finds content that does not fit.
  m_horizontal = new QScrollBar(Qt::Horizontal, this);
  m_vertical = new QScrollBar(Qt::Vertical, this);
  m_horizontal->hide();
  m_vertical->hide();
}

bool DialogPreview::OnInitDialog() {
  SetToolTipsFromTable(this, kToolTips);
  ApplyControlColours(*this, CtlColorHandler([](WindowClass, UINT) {
                        return ControlColours{look::kText, look::kDark, look::kDark};
                      }));
  // A plain child widget does not fill its background by itself; with this the output and the
  // meters are black while no renderer draws in them.
  for (QWidget* window : {m_output, m_leftMeter, m_rightMeter}) {
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::black);
    window->setPalette(palette);
  }
  for (QComboBox* box : {m_inputZoom, m_outputZoom}) {
    for (const char16_t* zoom : kZooms) box->addItem(ToQ(zoom));
    // The first item added becomes current, which would be 400%, so the start zoom is chosen
    // explicitly.
    box->setCurrentIndex(box->findText(QStringLiteral("100%")));
    // Qt emits activated only for a choice made by the user. The setCurrentIndex calls in
    // SelectZoom therefore do not come back here and cause another layout.
    connect(box, &QComboBox::activated, this, [this] { m_owner.RelayoutPreviewAndApply(); });
  }
  connect(m_outputChoice, &QComboBox::activated, this, [this](int index) { m_owner.SelectOutputPreview(index); });
  m_mute->SetBitmaps(250, 238);
  connect(m_mute, &QAbstractButton::clicked, this, [this] {
    const bool on = m_mute->GetCheck() != 0;
    // The click has already changed the box, so a negative result from the owner puts the former
    // state back.
    if (m_owner.SetAudioMute(on, true) < 0) m_mute->SetCheck(on ? 0 : 1);
  });
  connect(m_horizontal, &QAbstractSlider::actionTriggered, this, [this](int action) { OnBarAction(m_horizontal, action); });
  connect(m_vertical, &QAbstractSlider::actionTriggered, this, [this](int action) { OnBarAction(m_vertical, action); });
  m_input->Init(&m_owner, this);
  m_debugLog.Open("preview.txt", u"Window\\Preview", false);
  return true;
}

void DialogPreview::OnCommand(int id) {
  // The mute box's clicks come through its signal; Enter and Escape do nothing in a page.
  if (id == IDOK || id == IDCANCEL || id == kMuteBox) return;
  Dialog::OnCommand(id);
}

int DialogPreview::ZoomOf(const QComboBox* box) { return NumberOf(FromQ(box->currentText())); }

std::u16string DialogPreview::InputZoomText() const { return FromQ(m_inputZoom->currentText()); }
std::u16string DialogPreview::OutputZoomText() const { return FromQ(m_outputZoom->currentText()); }

// Gives the index of the next smaller preset, before which the zoom is inserted: 60 lies between
// 75% (index 4) and 50% (index 5) and gives 5. Indexes count the entries of kZooms alone. On -1
// SelectZoom appends the text at the end.
int DialogPreview::ZoomInsertPosition(int zoom) {
  if (25 < zoom && zoom < 50) return 6;
  if (50 < zoom && zoom < 75) return 5;
  if (75 < zoom && zoom < 100) return 4;
  if (100 < zoom && zoom < 150) return 3;
  if (150 < zoom && zoom < 200) return 2;
  if (200 < zoom && zoom < 400) return 1;
  return -1;
}

void DialogPreview::SelectZoom(QComboBox* box, int zoom) {
  // Zero means no zoom is given and keeps the current choice.
  if (zoom == 0) return;
  const QString text = ToQ(FormatUtf16(u"%d%%", zoom));
  // Only a text not yet in the list is inserted, so choosing the same custom zoom again adds no
  // duplicate.
  if (box->findText(text, Qt::MatchFixedString) < 0) {
    const int position = ZoomInsertPosition(zoom);
    box->insertItem(position < 0 ? box->count() : position, text);
  }
  box->setCurrentIndex(box->findText(text, Qt::MatchFixedString));
}

void DialogPreview::SetLayoutState(bool showInput, bool showOutput, bool showMeters, bool cropMode, int inputZoom,
                                   int outputZoom, bool relayout) {
  m_showInput = showInput;
  m_showOutput = showOutput;
  m_showMeters = showMeters;
  // Set on the input window directly, because SetCropMode would make the owner lay out before the
  // new zooms are selected.
  m_input->SetCropEnabled(cropMode);
  SelectZoom(m_inputZoom, inputZoom);
  SelectZoom(m_outputZoom, outputZoom);
  if (relayout) Relayout();
}

void DialogPreview::SetShowInputVideo(bool show, bool relayout) {
  m_showInput = show;
  if (relayout) Relayout();
}

void DialogPreview::SetShowOutputVideo(bool show, bool relayout) {
  m_showOutput = show;
  if (relayout) Relayout();
}

void DialogPreview::SetShowAudioMeters(bool show, bool relayout) {
  m_showMeters = show;
  if (relayout) Relayout();
}

void DialogPreview::SetCropMode(bool on) {
  m_input->SetCropEnabled(on);
  m_owner.RelayoutPreviewAndApply();
}

// Zero survives the layout only for a bar that is already shown; a bar that appears in this
// Relayout is centred by FitBar instead.
void DialogPreview::ResetScroll(bool reset) {
  if (reset) {
    m_horizontal->setValue(0);
    m_vertical->setValue(0);
  }
  Relayout();
}

bool DialogPreview::IsMuteOn() { return m_mute->GetCheck() != 0; }

void DialogPreview::ClearMute() {
  m_owner.SetAudioMute(false, false);
  m_mute->SetCheck(0);
}

// Row numbers here are the indexes Relayout uses into OutputStreamSizes, so both must keep the
// same order. With no streams the index is -1 and Relayout falls back to 320 x 240 while encoding.
void DialogPreview::FillOutputList() {
  m_outputChoice->clear();
  const auto rows = m_owner.OutputStreamSizes();
  for (std::size_t row = 0; row < rows.size(); ++row) m_outputChoice->addItem(ToQ(FormatUtf16(u"Video %d", int(row) + 1)));
  m_outputChoice->setCurrentIndex(rows.empty() ? -1 : 0);
}

// The content is centred before this call, so the returned offset is measured from the middle.
// With total 900 and page 700 the overflow is 200, the bar runs from 0 to 231 and starts at 100,
// which gives offset 0. At value 0 the offset is -100, which moves the left edge from -100 to 0.
int DialogPreview::FitBar(QScrollBar* bar, bool& shown, int& maximum, int total, int page) {
  if (page >= total) {
    shown = false;
    return 0;
  }
  const int overflow = total - page;
  maximum = total + 30;
  // Qt's maximum is the last position a page can start at, as Windows clamps it.
  bar->setRange(0, maximum - page + 1);
  bar->setPageStep(page);
  // Only a bar that was hidden is centred; on later layouts the user's position is kept.
  if (!shown) bar->setValue(overflow / 2);
  shown = true;
  return bar->value() - overflow / 2;
}

void DialogPreview::Relayout() {
  const int PW = width();
  const int PH = height();
  int iw = 0, ih = 0;
  m_owner.GetInputSize(iw, ih);
  // One unusable dimension replaces both, so the fallback keeps its 4:3 shape.
  if (iw <= 0 || ih <= 0) iw = 320, ih = 240;
  const int zi = InputZoom();
  // The extra 4 pixels are a border of 2 on each side, matching the rectangle AttachInputRenderer
  // uses: 640 at 50% gives 324. Multiplying before dividing keeps the integer result exact to the
  // pixel.
  const int IW = iw * zi / 100 + 4;
  const int IH = ih * zi / 100 + 4;
  const bool encoding = m_owner.IsEncoding();
  int ow = 0, oh = 0;
  if (encoding) {
    const auto rows = m_owner.OutputStreamSizes();
    const int row = m_outputChoice->currentIndex();
    // While encoding, the size is that of the chosen stream, stored as texts. A row outside the
    // list leaves 0 and takes the fallback below.
    if (row >= 0 && row < int(rows.size())) ow = NumberOf(rows[row].first), oh = NumberOf(rows[row].second);
  } else {
    m_owner.GetOutputSize(ow, oh);
  }
  if (ow <= 0 || oh <= 0) ow = 320, oh = 240;
  const int zo = OutputZoom();
  const int OW = ow * zo / 100 + 4;
  const int OH = oh * zo / 100 + 4;

  int inTop = (PH - IH) / 2;
  int outTop = (PH - OH) / 2;
  int TW = 0, TH = 0, inLeft = 0, outLeft = 0;
  // Side by side, the pair is centred as one block with a gap of 8: in a panel 1000 wide, two
  // windows of 324 give TW 656, inLeft 172 and outLeft 504.
  if (m_showInput && m_showOutput) {
    TW = IW + OW + 8;
    TH = std::max(IH, OH) + 8;
    inLeft = (PW - TW) / 2;
    outLeft = inLeft + IW + 8;
  } else if (m_showInput || m_showOutput) {
    TW = m_showInput ? IW : OW;
    TH = m_showInput ? IH : OH;
    inLeft = outLeft = (PW - TW) / 2;
  } else {
    inLeft = outLeft = PW / 2;
  }
  if (m_showMeters) {
    // The meters stand left of the first window. Widening the block by 24 and moving the windows
    // right by half of that keeps meters and windows centred together.
    TW += 24, TH += 24;
    inLeft += 12, outLeft += 12;
  }
  TW += 4, TH += 4;
  inLeft += 4, outLeft += 4;

  // Must come after the totals are final and before anything is placed, since it decides both the
  // offsets and the shown flags used below.
  const int dx = FitBar(m_horizontal, m_horizontalShown, m_horizontalMaximum, TW, PW);
  inLeft -= dx, outLeft -= dx;
  const int dy = FitBar(m_vertical, m_verticalShown, m_verticalMaximum, TH, PH);
  inTop -= dy, outTop -= dy;
  // Near the top of the scroll range the windows stay at least 24 down, the room needed by the
  // zoom boxes, which stand 24 above them.
  if (m_vertical->value() < 12) inTop = std::max(inTop, 24), outTop = std::max(outTop, 24);

  // The meters and the mute box follow one reference window: the input if shown, else the output,
  // else an imaginary one 256 high in the middle of the panel.
  int refLeft = inLeft, refTop = (PH - 256) / 2, refHeight = 256;
  if (m_showInput) {
    refTop = inTop, refHeight = IH;
  } else if (m_showOutput) {
    refLeft = outLeft, refTop = outTop, refHeight = OH;
  }
  // Cut at the panel's bottom edge so that a tall video does not push the mute box out of view.
  refHeight = std::min(refHeight, PH - refTop);

  Place(m_input, inLeft, inTop, IW, IH, m_showInput);
  Place(GetDlgItem(kInputLabel), inLeft + 4, inTop - 18, 60, 14, m_showInput);
  Place(m_inputZoom, inLeft + IW / 2 - 28, inTop - 24, kZoomBoxWidth, kBoxHeight, m_showInput);
  Place(m_output, outLeft, outTop, OW, OH, m_showOutput);
  // The label and the output choice exclude each other: the choice appears only while encoding.
  Place(GetDlgItem(kOutputLabel), outLeft + 4, outTop - 18, 60, 14, m_showOutput && !encoding);
  Place(m_outputChoice, outLeft + OW - 64, outTop + OH + 1, kChoiceWidth, kBoxHeight, m_showOutput && encoding);
  Place(m_outputZoom, outLeft + OW / 2 - 28, outTop - 24, kZoomBoxWidth, kBoxHeight, m_showOutput);

  // Leaves room for the mute box below. With height 256 and no horizontal bar the meter is 236,
  // and a gap of 4 plus the box of 16 ends exactly at 256; with the bar everything ends 16 higher,
  // clear of it.
  const int meterHeight = refHeight - 36 + (m_horizontalShown ? 0 : 16);
  const bool mono = m_owner.IsMonoAudio();
  Place(m_leftMeter, refLeft - (mono ? 18 : 24), refTop, kMeterWidth, meterHeight, m_showMeters);
  Place(m_rightMeter, refLeft - (mono ? 18 : 12), refTop, kMeterWidth, meterHeight, m_showMeters);
  Place(m_mute, refLeft - 20, refTop + meterHeight + 4, kMuteSize, kMuteSize, m_showMeters);
  // One channel: both meters stand in one place, the one with a renderer in front.
  if (mono) m_leftMeter->raise();

  // Each bar is shortened by the thickness of the other when both are shown, so they do not
  // overlap in the corner.
  Place(m_horizontal, 0, PH - kBarThickness, PW - (m_verticalShown ? kBarThickness : 0), kBarThickness,
        m_horizontalShown);
  Place(m_vertical, PW - kBarThickness, 0, kBarThickness, PH - (m_horizontalShown ? kBarThickness : 0),
        m_verticalShown);
  // Raised last because scrolled windows can reach under the bars.
  m_horizontal->raise();
  m_vertical->raise();
  update();
}

// A lighter path than Relayout for use during cropping: only the size and top of the output window
// change, so the input window being cropped stays where it is. The left edge is kept, and the top
// is never less than 24, leaving room for the zoom box.
void DialogPreview::RefitOutputWhileCropping() {
  int w = 0, h = 0;
  if (m_input->IsCropEnabled()) {
    m_input->GetCroppedSize(w, h);
  } else {
    m_owner.GetOutputSize(w, h);
  }
  const int zoom = OutputZoom();
  const int OW = w * zoom / 100 + 4;
  const int OH = h * zoom / 100 + 4;
  m_output->setGeometry(m_output->x(), std::max((height() - OH) / 2, 24), OW, OH);
}

// The owner is set before the position, because DirectShow then takes the coordinates relative to
// the owner's client area. Steps done before a failure are not undone.
HRESULT DialogPreview::AttachVideoWindow(IBaseFilter* renderer, QWidget* target, QWidget* drain, const QRect& position) {
  if (renderer == nullptr) return E_POINTER;
  ComPtr<IVideoWindow> window;
  HRESULT hr = renderer->QueryInterface(IID_IVideoWindow, window.ppv());
  if (FAILED(hr)) return hr;
  if (FAILED(hr = window->put_Owner(reinterpret_cast<OAHWND>(HwndOf(target))))) return hr;
  if (FAILED(hr = window->put_WindowStyle(LONG(WS_CHILD)))) return hr;
  if (FAILED(hr = window->SetWindowPosition(position.x(), position.y(), position.width(), position.height())))
    return hr;
  // DirectShow passes the mouse and keyboard messages of the video window on to the drain.
  if (FAILED(hr = window->put_MessageDrain(reinterpret_cast<OAHWND>(HwndOf(drain))))) return hr;
  if (FAILED(hr = window->put_WindowState(SW_SHOW))) return hr;
  return 0;
}

// The input window is its own drain, so mouse input over the video reaches it; the other renderers
// drain to the panel. The rectangle comes from the widget's size at this moment, and Relayout does
// not move the renderer's window later.
HRESULT DialogPreview::AttachInputRenderer(IBaseFilter* renderer) {
  return AttachVideoWindow(renderer, m_input, m_input, QRect(2, 2, m_input->width() - 4, m_input->height() - 4));
}

HRESULT DialogPreview::AttachOutputRenderer(IBaseFilter* renderer) {
  return AttachVideoWindow(renderer, m_output, this, QRect(2, 2, m_output->width() - 4, m_output->height() - 4));
}

HRESULT DialogPreview::AttachLeftMeter(IBaseFilter* renderer) {
  return AttachVideoWindow(renderer, m_leftMeter, this, m_leftMeter->rect());
}

HRESULT DialogPreview::AttachRightMeter(IBaseFilter* renderer) {
  return AttachVideoWindow(renderer, m_rightMeter, this, m_rightMeter->rect());
}

// The request is worked out against the content maximum, and the bar then clamps to its own
// smaller range: with maximum 930 and a bar ending at 231, SB_BOTTOM gives 930 and the bar holds
// 231. Relayout reads the clamped value.
void DialogPreview::Scroll(QScrollBar* bar, int maximum, int code, int thumb) {
  const int position = ScrollPosition(code, thumb, bar->value(), 0, maximum);
  // Qt sets the value from the slider position after actionTriggered returns, so setting the value
  // alone would be overwritten.
  bar->setSliderPosition(position);
  bar->setValue(position);
  Relayout();
}

void DialogPreview::OnHScroll(int code, int thumb) {
  if (code != SB_ENDSCROLL) Scroll(m_horizontal, m_horizontalMaximum, code, thumb);
}

void DialogPreview::OnVScroll(int code, int thumb) {
  m_debugLog.Printf("nSBCode=%d\n", code);
  m_debugLog.Printf("nPos=%d\n", thumb);
  if (code != SB_ENDSCROLL) Scroll(m_vertical, m_verticalMaximum, code, thumb);
}

void DialogPreview::OnBarAction(QScrollBar* bar, int action) {
  // Actions without a counterpart stay end-scroll, which both handlers ignore for scrolling.
  int code = SB_ENDSCROLL;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
    case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
    case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
    case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
    case QAbstractSlider::SliderToMinimum: code = SB_TOP; break;
    case QAbstractSlider::SliderToMaximum: code = SB_BOTTOM; break;
    case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
    default: break;
  }
  // Read before the next statement overwrites it; during a drag this is where the user has moved
  // the thumb.
  const int thumb = bar->sliderPosition();
  // The action's own step is undone: the request decides from the position before it.
  bar->setSliderPosition(bar->value());
  if (bar == m_horizontal) {
    OnHScroll(code, thumb);
  } else {
    OnVScroll(code, thumb);
  }
}

void DialogPreview::resizeEvent(QResizeEvent* event) {
  Dialog::resizeEvent(event);
  Relayout();
}

void DialogPreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(look::kDark));
}
