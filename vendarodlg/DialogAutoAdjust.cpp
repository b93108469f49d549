/*
 * Lets the user pick a buffer size and a lowest video bit rate, and keeps the latter within the
 * bit rates the caller added. The caller calls AddBitrate and sets the members before the dialog
 * is shown, because showEvent copies them to the controls and fills the bit-rate list. While the
 * user types, OnMinBitrateChange corrects the box, and an event filter fills an empty box when the
 * focus leaves. OnCommand copies the controls back to the members on IDOK only.
 */
#include "vendarodlg/DialogAutoAdjust.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <climits>

#include "media/framework/TextFunctions.h"
#include "platform/ui/Button.h"
#include "platform/ui/CComboBoxRounded.h"
#include "platform/ui/CGroupBox.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/QtText.h"
#include "platform/ui/StaticControls.h"

namespace {
constexpr int kTitle = 1223, kMaxBuffer = 1226, kGroup = 1337, kMinBitrate = 1231, kPreserve = 1233,
              kMinBitrateLabel = 1282, kKbps = 1232;

const DialogTemplate kTemplate{
    258,
    u"",
    175,
    136,
    u"MS Shell Dlg",
    8,
    0,
    {{&MakeStatic, kTitle, u"", 7, 5, 161, 9, 0},
     {&MakeStatic, IDC_STATIC, u"Maximum Buffer Size", 12, 34, 76, 9, 0},
     {&MakeControl<CComboBoxRounded>, kMaxBuffer, u"", 90, 32, 40, 80, WS_TABSTOP},
     {&MakeStatic, IDC_STATIC, u"sec", 134, 34, 20, 9, 0},
     {&MakeControl<CGroupBox>, kGroup, u"Degrade Quality Settings", 7, 52, 161, 54, 0},
     {&MakeStatic, kMinBitrateLabel, u"Minimum Video Bitrate", 14, 68, 74, 9, 0},
     {&MakeControl<CComboBoxRounded>, kMinBitrate, u"", 90, 66, 40, 80, WS_TABSTOP},
     {&MakeStatic, kKbps, u"Kbps", 134, 68, 20, 9, 0},
     {&MakeControl<CheckBox>, kPreserve, u"Preserve Per Frame Quality", 14, 86, 140, 10, WS_TABSTOP},
     {&MakeControl<Button>, IDOK, u"OK", 31, 114, 50, 14, WS_TABSTOP},
     {&MakeControl<Button>, IDCANCEL, u"Cancel", 93, 114, 50, 14, WS_TABSTOP}}};

const std::map<int, std::u16string> kToolTips = {{kMaxBuffer, u"RTMP Max Buffer Size"},
                                                 {kGroup, u"Degrade Quality Settings"},
                                                 {kMinBitrate, u"Minimum Video Bitrate upto which Quality is degraded"}};

// The number a text holds, 0 when it is not one.
int NumberIn(const std::u16string& text) {
  int value = 0;
  // Zero stands for both "no number" and a real 0, so the callers treat the two alike and replace
  // them by half the top bit rate.
  return StringToInt(text, value) ? value : 0;
}

std::u16string NumberText(int value) { return FromQString(QString::number(value)); }
}  // namespace

DialogAutoAdjust::DialogAutoAdjust()
    : SettingsDialog(kTemplate, {kTitle, u"Auto Adjust Settings", DialogFamily::ReadOnlyEditsAsEdits, 30},
                     kToolTips) {
  auto* buffer = qobject_cast<QComboBox*>(GetDlgItem(kMaxBuffer));
  for (const char* entry : {"1", "2", "3", "4", "5"}) buffer->addItem(entry);
  auto* box = qobject_cast<QComboBox*>(GetDlgItem(kMinBitrate));
  box->setEditable(true);
  // Without this, Qt would add a typed text to the list when the user presses Enter.
  box->setInsertPolicy(QComboBox::NoInsert);
  // The signal textEdited comes from user edits and not from texts set in code, so the corrections
  // that OnMinBitrateChange writes do not call it again.
  connect(box->lineEdit(), &QLineEdit::textEdited, this, [this] { OnMinBitrateChange(); });
  box->lineEdit()->installEventFilter(this);
}

void DialogAutoAdjust::AddBitrate(const std::u16string& text) { bitrates_.push_back(text); }

int DialogAutoAdjust::TopBitrate() const { return bitrates_.empty() ? 0 : NumberIn(bitrates_.back()); }

void DialogAutoAdjust::showEvent(QShowEvent* event) {
  auto* buffer = qobject_cast<QComboBox*>(GetDlgItem(kMaxBuffer));
  // A text that is not among the five entries gives -1 from findText, which leaves the list
  // without a selection.
  buffer->setCurrentIndex(buffer->findText(ToQString(m_maxBuffer)));
  SetWindowText(GetDlgItem(kMinBitrate), m_minBitrate);
  qobject_cast<CheckBox*>(GetDlgItem(kPreserve))->SetCheck(m_preserveQuality ? 1 : 0);
  if (m_dropFrames) {
    // Disabling returns before the bit-rate list is filled, so the greyed box keeps the minimum as
    // the caller passed it.
    EnableDegradeControls(false);
  } else if (m_degradeQuality) {
    EnableDegradeControls(true);
  }
  SettingsDialog::showEvent(event);
}

void DialogAutoAdjust::EnableDegradeControls(bool enable) {
  for (int id : {kMinBitrate, kPreserve, kMinBitrateLabel, kKbps}) GetDlgItem(id)->setEnabled(enable);
  if (!enable) return;
  auto* box = qobject_cast<QComboBox*>(GetDlgItem(kMinBitrate));
  if (bitrates_.empty()) {
    box->setEditText(QString());
    return;
  }
  // Qt selects the first item added to an empty combo box and copies it into the edit, so each
  // branch below has to set the text or the selection again.
  for (const std::u16string& text : bitrates_) box->addItem(ToQString(text));
  const int top = TopBitrate();
  const int minimum = NumberIn(m_minBitrate);
  if (m_minBitrate.empty() || minimum == 0) {
    // With a top of 1000, a missing or zero minimum becomes 500.
    SetWindowText(box, NumberText(top / 2));
  } else if (minimum >= top) {
    // A minimum at or above the top selects the last item, which is the top bit rate itself.
    box->setCurrentIndex(box->count() - 1);
  } else {
    SetWindowText(box, m_minBitrate);
  }
}

// Works on the number in the box after each edit. With a top of 1000, "0" becomes 500, "-300"
// becomes 300 and "1500" becomes 1000.
void DialogAutoAdjust::OnMinBitrateChange() {
  if (bitrates_.empty()) return;
  QWidget* box = GetDlgItem(kMinBitrate);
  const std::u16string text = GetWindowText(box);
  const int top = TopBitrate();
  int value = NumberIn(text);
  bool changed = false;
  if (value == 0) {
    value = top / 2;
    changed = true;
  } else if (value < 0) {
    // Negating INT_MIN would overflow an int, so it becomes INT_MAX, which the check against the
    // top then lowers.
    value = value == INT_MIN ? INT_MAX : -value;
    changed = true;
  }
  if (value > top) {
    value = top;
    changed = true;
  }
  // A text with a character other than a digit is rewritten even if its number was in range. Plain
  // digits in range are left alone, so the caret does not move while the user types.
  if (changed || text.find_first_not_of(u"0123456789") != std::u16string::npos) SetWindowText(box, NumberText(value));
}

void DialogAutoAdjust::OnMinBitrateKillFocus() {
  QWidget* box = GetDlgItem(kMinBitrate);
  if (!GetWindowText(box).empty()) return;
  SetWindowText(box, bitrates_.empty() ? u"1" : NumberText(TopBitrate() / 2));
}

bool DialogAutoAdjust::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) OnMinBitrateKillFocus();
  // The base class decides the result; returning true here would keep the focus loss from the line
  // edit itself.
  return SettingsDialog::eventFilter(watched, event);
}

void DialogAutoAdjust::OnCommand(int id) {
  if (id == IDOK) {
    // The controls are read before the base class handles the command, so the members are set by
    // the time it acts on IDOK. With other ids, Cancel included, they keep the caller's values.
    m_maxBuffer = GetWindowText(GetDlgItem(kMaxBuffer));
    m_minBitrate = GetWindowText(GetDlgItem(kMinBitrate));
    m_preserveQuality = qobject_cast<CheckBox*>(GetDlgItem(kPreserve))->GetCheck() == 1;
  }
  SettingsDialog::OnCommand(id);
}
