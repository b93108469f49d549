// Cropping: the four edges with their spins and limits, and the picture size after the crop.
#include "platform/ui/CSpinControl.h"
#include "platform/ui/CheckBox.h"
#include "platform/win32/WideFormat.h"
#include "profile/panel/TabSettings.h"

using namespace tabsettings;

namespace {
// A cropped picture keeps at least this much.
constexpr int kMinWidth = 80, kMinHeight = 60;

// Ties the edit, spin and label of one crop edge together by control id, so that a loop over
// kEdges reaches the controls of all four edges.
struct Edge {
  int edit;
  int spin;
  int label;
};
constexpr Edge kEdges[] = {{kCropLeft, kCropLeftSpin, kCropLeftLabel},
                           {kCropTop, kCropTopSpin, kCropTopLabel},
                           {kCropRight, kCropRightSpin, kCropRightLabel},
                           {kCropBottom, kCropBottomSpin, kCropBottomLabel}};

// Turns the spin that was clicked into the edit it drives, for example kCropTopSpin into kCropTop.
// An id that is no crop spin gives 0.
int EditOfSpin(int spin) {
  for (const Edge& edge : kEdges) {
    if (edge.spin == spin) return edge.edit;
  }
  return 0;
}
}  // namespace

// With the crop box unchecked this is the plain input size. With it checked, 320x240 and margins
// of 10 left, 20 right and 20 at the bottom give 290x220.
void CTabSettings::GetSizeAfterCrop(int& width, int& height) const {
  ParseSize(width, height);
  if (!Checked(kCropBox)) return;
  int left = 0, top = 0, right = 0, bottom = 0;
  GetCropMargins(left, top, right, bottom);
  width -= left + right;
  height -= top + bottom;
}

// Reads the edits rather than the m_crop fields. The two can differ during a crop drag, when
// OnCropEdgeChanged leaves the fields alone.
void CTabSettings::GetCropMargins(int& left, int& top, int& right, int& bottom) const {
  left = Number(kCropLeft);
  top = Number(kCropTop);
  right = Number(kCropRight);
  bottom = Number(kCropBottom);
}

void CTabSettings::OnCropClicked() {
  const bool on = Checked(kCropBox);
  m_cropOn = on ? 1 : 0;
  // Margins kept from a larger input size may no longer fit, so they are checked before the edits
  // are enabled and the preview enters crop mode.
  if (on) ClampCropToInputSize();
  EnableCropControls(on);
  m_owner->SetPreviewCropMode(on);
  UpdateCropSpinRanges();
  UpdateHeightsFromWidths();
}

void CTabSettings::OnCropEdgeChanged(int id) {
  // While the owner drags the crop in the preview, neither the fields nor the preview are touched
  // from here; only the spin ranges follow.
  if (!m_owner->IsCropDragActive()) {
    int width = 0, height = 0;
    ParseSize(width, height);
    int* value = nullptr;
    int limit = 0;
    // An edge may grow until the picture, less the opposite margin, is down to the minimum. At a
    // width of 320 with 40 cropped on the right, the left limit is 320 - 40 - 80 = 200, so an
    // entry of 250 becomes 200.
    switch (id) {
      case kCropLeft: value = &m_cropLeft, limit = width - m_cropRight - kMinWidth; break;
      case kCropRight: value = &m_cropRight, limit = width - m_cropLeft - kMinWidth; break;
      case kCropTop: value = &m_cropTop, limit = height - m_cropBottom - kMinHeight; break;
      default: value = &m_cropBottom, limit = height - m_cropTop - kMinHeight; break;
    }
    *value = Number(id);
    if (limit >= 0 && limit < *value) {
      *value = limit;
      SetNumber(id, limit);
    }
    UpdateHeightsFromWidths();
    m_owner->RelayoutPreviewAndApply();
  }
  UpdateCropSpinRanges();
}

void CTabSettings::OnCropEdgeLeft(int id) {
  const int value = Number(id);
  // Margins are kept even by rounding up: 7 becomes 8, while 8 is left alone and causes no further
  // update. This waits until the edit is left, so it does not disturb typing.
  const std::u16string even = FormatUtf16(u"%d", value % 2 != 0 ? value + 1 : value);
  if (Text(id) == even) return;
  SetText(id, even);
  OnCropEdgeChanged(id);
}

void CTabSettings::OnCropSpin(int id, int delta) {
  // Each click moves the edge by 2; the spin keeps the value inside its range.
  auto* spin = static_cast<CSpinControl*>(Item(id));
  const int edit = EditOfSpin(id);
  spin->SetPos(Number(edit) + 2 * delta);
  SetNumber(edit, spin->GetPos());
  OnCropEdgeChanged(edit);
  UpdateCropSpinRanges();
}

void CTabSettings::UpdateCropSpinRanges() {
  // OnInitDialog sets this flag last, so the fixed starting ranges stand until then.
  if (!m_initialised) return;
  int width = 0, height = 0;
  ParseSize(width, height);
  static_cast<CSpinControl*>(Item(kCropLeftSpin))->SetRange(0, width - m_cropRight - kMinWidth);
  static_cast<CSpinControl*>(Item(kCropTopSpin))->SetRange(0, height - m_cropBottom - kMinHeight);
  static_cast<CSpinControl*>(Item(kCropRightSpin))->SetRange(0, width - m_cropLeft - kMinWidth);
  static_cast<CSpinControl*>(Item(kCropBottomSpin))->SetRange(0, height - m_cropTop - kMinHeight);
  // The spins stand at their edit's value, as a spin with a buddy does.
  for (const Edge& edge : kEdges) static_cast<CSpinControl*>(Item(edge.spin))->SetPos(Number(edge.edit));
}

void CTabSettings::ClampCropToInputSize() {
  int width = 0, height = 0;
  ParseSize(width, height);
  // Both margins of an axis are dropped together. At a width of 160, margins of 50 and 40 would
  // need 50 + 40 + 80 = 170, so both become 0; the vertical pair is judged separately.
  if (width < m_cropLeft + m_cropRight + kMinWidth) {
    SetText(kCropLeft, u"0");
    SetText(kCropRight, u"0");
    m_cropLeft = m_cropRight = 0;
  }
  if (height < m_cropTop + m_cropBottom + kMinHeight) {
    SetText(kCropTop, u"0");
    SetText(kCropBottom, u"0");
    m_cropTop = m_cropBottom = 0;
  }
}

void CTabSettings::EnableCropControls(bool enable) {
  // Enabling is refused while the crop box is unchecked, so callers can pass on the state of the
  // whole video part without testing the box. Disabling goes through in either case.
  if (enable && !Checked(kCropBox)) return;
  for (const Edge& edge : kEdges) {
    Enable(edge.edit, enable);
    Enable(edge.spin, enable);
    Enable(edge.label, enable);
  }
}
