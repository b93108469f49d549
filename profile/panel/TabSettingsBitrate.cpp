// The three bit-rate rows with their output sizes, and keeping the sizes at the input aspect.
#include <QComboBox>
#include <cmath>

#include "media/framework/TextFunctions.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboSelectExact.h"
#include "platform/ui/QtText.h"
#include "platform/win32/WideFormat.h"
#include "profile/OptionTables.h"
#include "profile/ProfileCodes.h"
#include "profile/panel/TabSettings.h"

using namespace tabsettings;

namespace {
int IntOf(const std::u16string& text) {
  int value = 0;
  StringToInt(text, value);
  return value;
}

// The nearest even number to x, rounded away from x's side when the nearest is odd.
int EvenNear(double x) {
  // An odd result moves to the even neighbour on x's side: 135.2 gives 135, then 136, while 134.8
  // gives 135, then 134. Exactly 135 goes down to 134.
  int d = static_cast<int>(x + 0.5);
  if (d % 2 != 0) d += d < x ? 1 : -1;
  return d;
}
}  // namespace

// The order matters. Clearing the checks lets the input size reach all rows, SetBitrateRows then
// lays the stored rows over it, and EnableBitrateRows needs the resulting m_rowOn.
// CollectBitrateRows comes last because it empties m_bitrateRows and rebuilds it from the
// controls.
void CTabSettings::RefreshVideoBitrateRows() {
  ClearBitrateRowChecks();
  FillVideoBitratePresets();
  int width = 0, height = 0;
  ParseSize(width, height);
  FillBitrateCombos();
  SetUncheckedRowSizes(FormatUtf16(u"%d", width), FormatUtf16(u"%d", height));
  SetBitrateRows(m_bitrateRows);
  UpdateData(false);
  if (m_videoOn != 0) EnableBitrateRows(true);
  CollectBitrateRows();
}

void CTabSettings::FillVideoBitratePresets() {
  m_videoBitrateChoices.clear();
  if (IsVP6Selected() == kVideoFormatVP6) {
    // Every preset but the lowest, which VP6 does not offer.
    for (std::size_t preset = 1; preset < VideoBitratePresets.size(); ++preset) {
      m_videoBitrateChoices.push_back(VideoBitratePresets[preset].text);
    }
    return;
  }
  const H264BitrateTable* table = FindH264BitrateTable(GetH264Profile());
  // A profile without a table, or a level without a row in it, leaves the choices empty.
  if (table == nullptr) return;
  const float level = GetH264Level();
  for (const H264LevelBitrate& row : *table) {
    if (row.level != level) continue;
    for (const VideoBitratePreset& preset : VideoBitratePresets) {
      // Strictly below the maximum, because the level's own text is added last; a preset equal to
      // the maximum would otherwise be listed twice.
      if (preset.kbps < row.maxBitrate) m_videoBitrateChoices.push_back(preset.text);
    }
    m_videoBitrateChoices.push_back(row.text);
    return;
  }
}

void CTabSettings::FillBitrateCombos() {
  for (int row = 0; row < kRowCount; ++row) FillList(kRowBitrate[row], m_videoBitrateChoices);
}

void CTabSettings::SetBitrateRows(const std::vector<PresetStream>& rows) {
  // Rows past kRowCount are ignored. This loop only switches rows on, so rows left over from
  // before must be cleared first with ClearBitrateRowChecks.
  for (std::size_t i = 0; i < rows.size() && i < kRowCount; ++i) {
    m_rowBitrateText[i] = rows[i].bitrate;
    m_rowOn[i] = 1;
    m_rowWidthValue[i] = IntOf(rows[i].width);
    m_rowHeightValue[i] = IntOf(rows[i].height);
  }
  for (int row = 0; row < kRowCount; ++row) {
    QComboBox* combo = Combo(kRowBitrate[row]);
    if (m_rowOn[row] != 0) {
      // A bit rate that is not among the choices is kept as typed text in the editable combo.
      if (ComboSelectExact(combo, 0, m_rowBitrateText[row]) < 0) combo->setEditText(ToQString(m_rowBitrateText[row]));
    } else {
      // A row that is off shows the first choice, or nothing when the list is empty.
      combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
      m_rowBitrateText[row] = FromQString(combo->currentText());
    }
    Item(kRowBox[row])->update();
  }
}

void CTabSettings::GetBitrateRows(std::vector<PresetStream>& rows) {
  CollectBitrateRows();
  rows = m_bitrateRows;
}

// Reads the controls back into the row fields and lists the ticked rows in m_bitrateRows without
// gaps. With the first and third rows ticked they are numbered 1 and 2, and a later SetBitrateRows
// puts them in the first two rows.
void CTabSettings::CollectBitrateRows() {
  m_bitrateRows.clear();
  int number = 0;
  for (int row = 0; row < kRowCount; ++row) {
    m_rowOn[row] = Checked(kRowBox[row]) ? 1 : 0;
    m_rowBitrateText[row] = Text(kRowBitrate[row]);
    m_rowWidthValue[row] = Number(kRowWidth[row]);
    m_rowHeightValue[row] = Number(kRowHeight[row]);
    if (m_rowOn[row] != 0) {
      m_bitrateRows.push_back({m_rowBitrateText[row], FormatUtf16(u"%d", m_rowWidthValue[row]),
                               FormatUtf16(u"%d", m_rowHeightValue[row])});
      SetNumber(kRowNumber[row], ++number);
    }
    Show(kRowNumber[row], m_rowOn[row] != 0);
  }
}

void CTabSettings::ClearBitrateRowChecks() {
  for (int row = 0; row < kRowCount; ++row) {
    SetChecked(kRowBox[row], false);
    m_rowOn[row] = 0;
  }
}

// Writes both the fields and the edits, so a later UpdateData in either direction finds the same
// size.
void CTabSettings::SetUncheckedRowSizes(const std::u16string& width, const std::u16string& height) {
  for (int row = 0; row < kRowCount; ++row) {
    if (m_rowOn[row] != 0) continue;
    m_rowWidthValue[row] = IntOf(width);
    m_rowHeightValue[row] = IntOf(height);
    SetText(kRowWidth[row], width);
    SetText(kRowHeight[row], height);
  }
}

namespace {
// The controls of a row that follow its box.
std::array<int, 5> RowControls(int row) {
  return {kRowBitrate[row], kRowKbps[row], kRowWidth[row], kRowTimes[row], kRowHeight[row]};
}
}  // namespace

void CTabSettings::EnableBitrateRows(bool enable) {
  for (int row = 0; row < kRowCount; ++row) {
    Enable(kRowNumber[row], enable);
    Enable(kRowBox[row], enable);
    // Goes by m_rowOn rather than the box, so the field must be set before this call.
    for (int id : RowControls(row)) Enable(id, enable && m_rowOn[row] != 0);
  }
  Enable(kBitrateLabel, enable);
  Enable(kOutputSizeLabel, enable);
}

void CTabSettings::OnBitrateRowClicked(int row) {
  bool enable = true;
  if (Checked(kRowBox[row])) {
    int width = 0, height = 0;
    ParseSize(width, height);
    // m_rowOn still holds the state before the click until CollectBitrateRows runs below, so the
    // row just ticked gets the input size too.
    SetUncheckedRowSizes(FormatUtf16(u"%d", width), FormatUtf16(u"%d", height));
  } else {
    bool another = false;
    for (int other = 0; other < kRowCount; ++other) another = another || (other != row && Checked(kRowBox[other]));
    if (another) {
      enable = false;
    } else {
      SetChecked(kRowBox[row], true);  // one row always stays on
    }
  }
  for (int id : RowControls(row)) Enable(id, enable);
  // Runs before the total and the auto-adjust handler, so m_bitrateRows and the row numbers
  // already match the boxes by then.
  CollectBitrateRows();
  UpdateTotalBandwidth();
  OnAutoAdjustClicked();
  if (!m_applying) SelectCustomPreset();
}

void CTabSettings::OnBitrateSelected(int row) {
  const std::u16string before = m_rowBitrateText[row];
  UpdateData(true);
  QComboBox* combo = Combo(kRowBitrate[row]);
  if (combo->currentIndex() < 0) return;
  // Takes the item's text, since the current text of an editable combo may be something typed.
  m_rowBitrateText[row] = FromQString(combo->itemText(combo->currentIndex()));
  // During a programmatic update the rest still runs, so the controls and the total are refreshed
  // even for an equal text.
  if (m_rowBitrateText[row] == before && !m_applying) return;
  UpdateData(false);
  if (!m_applying) SelectCustomPreset();
  UpdateTotalBandwidth();
}

void CTabSettings::OnBitrateEdited(int) {
  if (!m_applying) SelectCustomPreset();
  UpdateTotalBandwidth();
}

void CTabSettings::OnOutputWidthChanged(int) {
  if (!m_applying) SelectCustomPreset();
  for (int row = 0; row < kRowCount; ++row) {
    // An emptied width counts as 0, and with the aspect kept the height follows it to 0.
    if (Checked(kRowBox[row]) && Text(kRowWidth[row]).empty()) SetText(kRowWidth[row], u"0");
  }
  UpdateHeightsFromWidths();
}

void CTabSettings::OnOutputHeightChanged(int) {
  if (!m_applying) SelectCustomPreset();
  for (int row = 0; row < kRowCount; ++row) {
    if (Checked(kRowBox[row]) && Text(kRowHeight[row]).empty()) SetText(kRowHeight[row], u"0");
  }
  UpdateWidthsFromHeights();
}

namespace {
// The input size less the crop, each side only when the crop fits into it.
void CroppedInput(int& width, int& height, bool crop, int left, int top, int right, int bottom) {
  if (!crop) return;
  // Each direction is judged alone: a width of 720 less 8 on both sides gives 704. A crop as wide
  // as the picture gives 0, and a wider one is ignored.
  if (width >= left + right) width -= left + right;
  if (height >= top + bottom) height -= top + bottom;
}
}  // namespace

void CTabSettings::UpdateHeightsFromWidths() { FitRowsToAspect(true); }

void CTabSettings::UpdateWidthsFromHeights() { FitRowsToAspect(false); }

void CTabSettings::FitRowsToAspect(bool heightsFromWidths) {
  if (!Checked(kMaintainAspectBox)) return;
  // Loads the sizes and crop margins just typed; the fields used below would otherwise lag behind
  // the edits.
  UpdateData(true);
  int width = 0, height = 0;
  ParseSize(width, height);
  CroppedInput(width, height, Checked(kCropBox), m_cropLeft, m_cropTop, m_cropRight, m_cropBottom);
  // Without a size (no device sizes, or a crop as wide as the picture) there is no aspect.
  if (width <= 0 || height <= 0) return;
  bool changed = false;
  for (int row = 0; row < kRowCount; ++row) {
    if (m_rowOn[row] == 0) continue;
    const int from = heightsFromWidths ? m_rowWidthValue[row] : m_rowHeightValue[row];
    // A reference, so the assignment below changes the row's field directly.
    int& to = heightsFromWidths ? m_rowHeightValue[row] : m_rowWidthValue[row];
    const double x = heightsFromWidths ? static_cast<double>(height) * from / width
                                       : static_cast<double>(width) * from / height;
    // The tolerance and the even result keep the two directions from changing each other back.
    if (std::fabs(to - x) > 1) {
      to = EvenNear(x);
      changed = true;
    }
  }
  // The controls are rewritten only after a real change, which lets a chain of width and height
  // updates come to rest.
  if (changed) UpdateData(false);
}
