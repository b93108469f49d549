#pragma once
// The preview panel of the main dialog: the input and output previews with their zoom boxes, the
// output choice while encoding, the two level meters and the mute box, laid out centred from the
// capture size, the output size and the zooms, with scroll bars when they do not fit. The
// engine's renderers draw into its windows; the user's choices go to the main dialog.
#include <QScrollBar>
#include <string>

#include "media/framework/DebugLog.h"
#include "platform/dshow/FilterInterfaces.h"
#include "platform/ui/Dialog.h"
#include "profile/panel/TabSettingsOwner.h"
#include "vendarodlg/WindowPreviewInput.h"

class CheckBox;
class PreviewOwner;
class QComboBox;

namespace preview {
constexpr int kInputWindow = 1054;
constexpr int kInputLabel = 1107;
constexpr int kInputZoom = 1119;
constexpr int kOutputWindow = 1056;
constexpr int kOutputLabel = 1109;
constexpr int kOutputZoom = 1121;
constexpr int kOutputChoice = 1278;
constexpr int kLeftMeter = 1133;
constexpr int kRightMeter = 1134;
constexpr int kMuteBox = 1149;

// Scroll requests (SB_ codes).
constexpr int SB_LINEUP = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_ENDSCROLL = 8;

// The position a scroll request gives on a bar of that range (span / 100 a line, span / 20 a
// page, clamped to the range); end-scroll keeps the position.
int ScrollPosition(int code, int thumb, int position, int minimum, int maximum);
}  // namespace preview

class DialogPreview : public Dialog, public TabSettingsPreview, public PreviewInputPanel {
  Q_OBJECT

 public:
  explicit DialogPreview(PreviewOwner& owner, QWidget* parent = nullptr);

  bool OnInitDialog();
  void SetLayoutState(bool showInput, bool showOutput, bool showMeters, bool cropMode, int inputZoom, int outputZoom,
                      bool relayout);
  static int ZoomInsertPosition(int zoom);
  void Relayout();
  void ResetScroll(bool reset);
  void FillOutputList();
  // Crop mode of the input window; the main dialog lays out and applies.
  void SetCropMode(bool on);
  bool IsCropDragging() const { return m_input->IsDragging(); }

  // --- TabSettingsPreview ---
  void SetShowInputVideo(bool show, bool relayout) override;
  void SetShowOutputVideo(bool show, bool relayout) override;
  void SetShowAudioMeters(bool show, bool relayout) override;
  bool IsMuteOn() override;
  void ClearMute() override;

  // --- PreviewInputPanel ---
  int InputZoom() override { return ZoomOf(m_inputZoom); }
  void RefitOutputWhileCropping() override;
  // Relayout comes from PreviewInputPanel and is the one above.

  int OutputZoom() { return ZoomOf(m_outputZoom); }
  std::u16string InputZoomText() const;
  std::u16string OutputZoomText() const;

  // The renderer filters lent the panel's windows; HRESULTs.
  HRESULT AttachInputRenderer(IBaseFilter* renderer);
  HRESULT AttachOutputRenderer(IBaseFilter* renderer);
  HRESULT AttachLeftMeter(IBaseFilter* renderer);
  HRESULT AttachRightMeter(IBaseFilter* renderer);
  // Owner, WS_CHILD, the position inside the target, the drain, SW_SHOW; the first failure.
  static HRESULT AttachVideoWindow(IBaseFilter* renderer, QWidget* target, QWidget* drain, const QRect& position);

  // Scroll requests of the two bars.
  void OnHScroll(int code, int thumb);
  void OnVScroll(int code, int thumb);

  WindowPreviewInput* InputWindow() const { return m_input; }
  QScrollBar* HorizontalBar() const { return m_horizontal; }
  QScrollBar* VerticalBar() const { return m_vertical; }

 protected:
  void OnCommand(int id) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static int ZoomOf(const QComboBox* box);
  static void SelectZoom(QComboBox* box, int zoom);
  void Scroll(QScrollBar* bar, int maximum, int code, int thumb);
  // The scroll request of a bar action of Qt, with the thumb's position.
  void OnBarAction(QScrollBar* bar, int action);
  // Sets a bar for content `total` long in `page` pixels; the offset the content moves by.
  int FitBar(QScrollBar* bar, bool& shown, int& maximum, int total, int page);

  PreviewOwner& m_owner;
  WindowPreviewInput* m_input = nullptr;
  QWidget* m_output = nullptr;
  QComboBox* m_inputZoom = nullptr;
  QComboBox* m_outputZoom = nullptr;
  QComboBox* m_outputChoice = nullptr;
  QWidget* m_leftMeter = nullptr;
  QWidget* m_rightMeter = nullptr;
  CheckBox* m_mute = nullptr;
  QScrollBar* m_horizontal = nullptr;
  QScrollBar* m_vertical = nullptr;
  bool m_showInput = true;
  bool m_showOutput = true;
  bool m_showMeters = true;
  bool m_horizontalShown = false;
  bool m_verticalShown = false;
  // The bars' range maxima (the range starts at 0).
  int m_horizontalMaximum = 0;
  int m_verticalMaximum = 0;
  ryxcommon::DebugLog m_debugLog;
};
