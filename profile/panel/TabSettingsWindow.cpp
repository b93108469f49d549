// The panel as a window: control access, commands and keys, colours, painting, tool tips and
// the routing of the controls' notifications.
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QToolTip>

#include "media/framework/TextFunctions.h"
#include "platform/ui/CEditFlat.h"
#include "platform/ui/CSpinControl.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/GdiDrawing.h"
#include "platform/ui/QtText.h"
#include "platform/ui/VolumeSlider.h"
#include "platform/win32/WideFormat.h"
#include "profile/panel/PanelControls.h"
#include "profile/panel/TabSettings.h"
#include "profile/panel/TabSettingsTemplate.h"
#include "publish/output/IConnectionConfig.h"

using namespace tabsettings;

// The cast gives null when the id belongs to another kind of control. The helpers below use the
// result unchecked, so pass them only ids of combo boxes; the same goes for Box and check boxes.
QComboBox* CTabSettings::Combo(int id) const { return qobject_cast<QComboBox*>(Item(id)); }
CheckBox* CTabSettings::Box(int id) const { return qobject_cast<CheckBox*>(Item(id)); }
// Only state 1 counts as checked; every other value reads as false.
bool CTabSettings::Checked(int id) const { return Box(id)->GetCheck() == 1; }
void CTabSettings::SetChecked(int id, bool checked) { Box(id)->SetCheck(checked ? 1 : 0); }
void CTabSettings::Enable(int id, bool enable) { Item(id)->setEnabled(enable); }
void CTabSettings::Show(int id, bool show) { Item(id)->setVisible(show); }
std::u16string CTabSettings::Text(int id) const { return GetWindowText(Item(id)); }
void CTabSettings::SetText(int id, const std::u16string& text) { SetWindowText(Item(id), text); }

int CTabSettings::Number(int id) const {
  // Starts at 0, the value returned if the conversion leaves it untouched.
  int value = 0;
  StringToInt(Text(id), value);
  return value;
}

void CTabSettings::SetNumber(int id, int value) { SetText(id, FormatUtf16(u"%d", value)); }

// An editable box takes the text as it is. A fixed list selects the first item that begins with
// the text, ignoring case, so "44100" would find "44100 Hz"; without a match the selection stays.
void CTabSettings::SetComboText(int id, const std::u16string& text) {
  QComboBox* combo = Combo(id);
  if (combo->isEditable()) {
    combo->setEditText(ToQString(text));
    return;
  }
  // An empty text is a prefix of every item and would otherwise select the first one.
  if (text.empty()) return;
  for (int item = 0; item < combo->count(); ++item) {
    const std::u16string candidate = FromQString(combo->itemText(item));
    if (candidate.size() >= text.size() && StringEqualsNoCase(candidate.substr(0, text.size()), text)) {
      combo->setCurrentIndex(item);
      return;
    }
  }
}

// An editable box returns what is typed even if it matches no item; a fixed list without a
// selection returns an empty text.
std::u16string CTabSettings::ComboText(int id) const {
  const QComboBox* combo = Combo(id);
  if (combo->isEditable()) return FromQString(combo->currentText());
  return combo->currentIndex() < 0 ? std::u16string() : FromQString(combo->itemText(combo->currentIndex()));
}

bool CTabSettings::HasSelection(int id) const { return Combo(id)->currentIndex() >= 0; }

void CTabSettings::FillList(int id, const std::vector<std::u16string>& texts) {
  QComboBox* combo = Combo(id);
  combo->clear();
  for (const std::u16string& text : texts) combo->addItem(ToQString(text));
  // Qt selects the first item added to an empty list. Resetting to -1 leaves the choice to the
  // caller, which must select an item itself if one should show.
  combo->setCurrentIndex(-1);
}

// Returns 0 when there is no engine or it has no connection interface, so callers need no check of
// their own. The Release matches the reference taken by QueryInterface.
int CTabSettings::GetServerState(const std::u16string& url) {
  VDCore::IVendaroCore* engine = m_owner->Engine();
  if (engine == nullptr) return 0;
  publish::IConnectionConfig* connections = nullptr;
  if (FAILED(engine->QueryInterface(uuidof<publish::IConnectionConfig>(), reinterpret_cast<void**>(&connections))) ||
      connections == nullptr) {
    return 0;
  }
  const int state = connections->GetServerState(StringToNarrow(url));
  connections->Release();
  return state;
}

// Null without an engine or when it lacks the interface, so test the result. The pointer is
// borrowed: a caller must not release it, nor use it after the engine is gone.
VDCore::ICoreSettings* CTabSettings::CoreSettings() {
  VDCore::IVendaroCore* engine = m_owner->Engine();
  VDCore::ICoreSettings* settings = nullptr;
  if (engine == nullptr ||
      FAILED(engine->QueryInterface(uuidof<VDCore::ICoreSettings>(), reinterpret_cast<void**>(&settings)))) {
    return nullptr;
  }
  // The engine's interfaces live as long as the engine; the reference is not kept.
  settings->Release();
  return settings;
}

void CTabSettings::Apply() { m_owner->ApplyDeviceSelection(1); }

std::u16string CTabSettings::OnToolTipNeedText(int id) {
  if (id == 0) return {};
  // One connected server, main or backup, is enough for the button to show the disconnect text.
  if (id == kConnect && (GetServerState(m_url) == 1 || GetServerState(m_backupUrl) == 1)) {
    return TabSettingsString(kDisconnectToolTip);
  }
  return TabSettingsString(id);
}

// The order of the tests matters: the window class decides first, so a combo box or edit gets its
// own colours whatever the request is. What is left falls through to the brush that OnPaint uses
// for the two blocks.
ControlColours CTabSettings::OnCtlColor(WindowClass window, UINT request, int id) const {
  const QRgb text = look::kText;
  if (window == WindowClass::ComboBox) return {look::kWhite, m_editBrush.color().rgb(), m_editBrush.color().rgb()};
  if (window == WindowClass::ComboLBox) return {text, m_dropListBrush.color().rgb(), m_dropListBrush.color().rgb()};
  if (window == WindowClass::Edit || request == CTLCOLOR_EDIT) {
    return {text, m_editBrush.color().rgb(), m_editBrush.color().rgb()};
  }
  // These two labels take the brush of the panel background instead of that of the blocks.
  if (request == CTLCOLOR_STATIC && (id == kPresetLabel || id == kPanelOptionsLabel)) {
    return {text, m_panelBrush.color().rgb(), m_panelBrush.color().rgb()};
  }
  return {text, m_controlBrush.color().rgb(), m_controlBrush.color().rgb()};
}

void CTabSettings::ApplyColours() {
  ApplyControlColours(*this, CtlColorHandlerById([this](WindowClass window, UINT request, int id) {
                        return OnCtlColor(window, request, id);
                      }));
}

// The whole panel is filled first so that its colour shows around the blocks and at their rounded
// corners. In a client area 900 wide the left block spans 2 to 608 and the right one 614 to 897;
// only the right one grows with the width.
void CTabSettings::OnPaint(QPainter& painter) {
  if (isMinimized()) return;
  const RECT client = ToRect(rect());
  painter.fillRect(rect(), m_panelBrush);
  const QRgb fill = m_controlBrush.color().rgb();
  const RECT left = MakeRect(client.left + 2, client.top + 36, client.left + 608, client.bottom - 3);
  const RECT right = MakeRect(left.right + 6, client.top + 36, client.right - 3, client.bottom - 3);
  FillRoundRect(painter, left, fill, fill, 16);
  FillRoundRect(painter, right, fill, fill, 16);
}

void CTabSettings::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  OnPaint(painter);
}

void CTabSettings::OnCommand(int id) {
  for (int row = 0; row < kRowCount; ++row) {
    // The row boxes have their ids in an array, which cannot serve as case labels, so they are
    // looked up before the switch.
    if (id == kRowBox[row]) return OnBitrateRowClicked(row);
  }
  switch (id) {
    case IDOK: return OnOK();
    case IDCANCEL: return OnCancel();
    case kVideoBox: return OnVideoClicked();
    case kVideoDeviceSettings: return OnVideoDeviceProperties();
    case kAdvancedSettings: return OnAdvancedSettings();
    case kMaintainAspectBox: return UpdateHeightsFromWidths();
    case kCropBox: return OnCropClicked();
    case kTimecodeBox: return OnTimecodeClicked();
    case kTimecodeSettings: return OnTimecodeSettings();
    case kAudioBox: return OnAudioClicked();
    case kAudioDeviceSettings: return OnAudioDeviceProperties();
    case kStreamBox: return OnStreamClicked();
    case kConnect: return OnConnect();
    case kAutoAdjustBox: return OnAutoAdjustClicked();
    case kDropFrames: return OnDropFramesClicked();
    case kDegradeQuality: return OnDegradeQualityClicked();
    case kAutoAdjustSettings: return OnAutoAdjustSettings();
    case kSaveBox: return OnSaveToFileClicked();
    case kBrowse: return OnBrowse();
    case kLimitSizeBox: return OnLimitBySizeClicked();
    case kLimitDurationBox: return OnLimitByDurationClicked();
    default: return;
  }
}

// Enter, Esc and the close box never close the panel.
void CTabSettings::accept() { OnOK(); }
void CTabSettings::reject() { OnCancel(); }

void CTabSettings::closeEvent(QCloseEvent* event) {
  // Closing does the same work as Enter. Ignoring the event is what makes Qt keep the window open.
  OnOK();
  event->ignore();
}

// Handles the tool tips of the controls and the moment an edit loses focus. RouteNotifications
// installs it on the controls that have an id and on the inner line edits of the crop and duration
// fields.
bool CTabSettings::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* control = qobject_cast<QWidget*>(watched);
    const std::u16string text = OnToolTipNeedText(GetDlgCtrlID(control));
    if (text.empty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), ToQString(text), control);
    }
    // The event is consumed so that Qt does not go on to its own tool tip handling. A focus change
    // is passed on instead, because the edit still has to process it.
    return true;
  }
  if (event->type() == QEvent::FocusOut) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // The focus belongs to the line edit inside the flat edit, and the id to the parent around it.
    // Any other object yields 0 and matches none of the fields below.
    const int id = edit == nullptr ? 0 : GetDlgCtrlID(edit->parentWidget());
    if (id == kCropLeft || id == kCropTop || id == kCropRight || id == kCropBottom) OnCropEdgeLeft(id);
    if (id == kHours || id == kMinutes) OnDurationLeft(id);
  }
  return Dialog::eventFilter(watched, event);
}

namespace {
// The control must be a CEditFlat; for another kind the cast is null and is still dereferenced.
QLineEdit* EditOf(QWidget* control) { return qobject_cast<CEditFlat*>(control)->LineEdit(); }
}  // namespace

// Call it once, after the controls exist: a second call would connect every handler again and each
// user action would then run it twice.
void CTabSettings::RouteNotifications() {
  // Changes of the edits are the user's typing: the panel's own writes notify only where a
  // handler asks for it, so no exchange runs inside another.
  for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (GetDlgCtrlID(control) != 0) control->installEventFilter(this);
  }
  const auto selection = [this](int id, auto handler) {
    // activated is emitted for the user's picks only, even when the same item is picked again.
    // FillList and the nearest-value helpers can therefore change a selection without starting its
    // handler.
    connect(Combo(id), &QComboBox::activated, this, [this, handler] { (this->*handler)(); });
  };
  selection(kPresetList, &CTabSettings::OnPresetSelected);
  selection(kVideoDeviceList, &CTabSettings::OnVideoDeviceSelected);
  selection(kVideoFormatList, &CTabSettings::OnVideoFormatSelected);
  selection(kFrameRateList, &CTabSettings::OnFrameRateSelected);
  selection(kInputSizeList, &CTabSettings::OnInputSizeSelected);
  selection(kAudioDeviceList, &CTabSettings::OnAudioDeviceSelected);
  selection(kAudioFormatList, &CTabSettings::OnAudioFormatSelected);
  selection(kChannelsList, &CTabSettings::OnChannelsSelected);
  selection(kSampleRateList, &CTabSettings::OnSampleRateSelected);
  selection(kAudioBitrateList, &CTabSettings::OnAudioBitrateSelected);
  selection(kPanelOptionsList, &CTabSettings::OnPanelOptionsSelected);
  // These lists act when they are opened, before an item is picked. The cast is unchecked, so the
  // three ids must stay PanelCombo controls.
  static_cast<PanelCombo*>(Combo(kVideoDeviceList))->onDropDown = [this] { OnVideoDeviceDropDown(); };
  static_cast<PanelCombo*>(Combo(kInputSizeList))->onDropDown = [this] { OnInputSizeDropDown(); };
  static_cast<PanelCombo*>(Combo(kAudioDeviceList))->onDropDown = [this] { OnAudioDeviceDropDown(); };

  for (int row = 0; row < kRowCount; ++row) {
    QComboBox* bitrate = Combo(kRowBitrate[row]);
    connect(bitrate, &QComboBox::activated, this, [this, row] { OnBitrateSelected(row); });
    // Needs an editable combo box, since lineEdit() is null for a fixed list. The row is captured
    // by value because the loop variable is gone when the handler runs.
    connect(bitrate->lineEdit(), &QLineEdit::textEdited, this, [this, row] { OnBitrateEdited(row); });
    // textEdited is not emitted for setText, so a height that code fills in after a width was
    // typed does not come back as an edit.
    connect(EditOf(Item(kRowWidth[row])), &QLineEdit::textEdited, this, [this, row] { OnOutputWidthChanged(row); });
    connect(EditOf(Item(kRowHeight[row])), &QLineEdit::textEdited, this, [this, row] { OnOutputHeightChanged(row); });
  }

  // Only the direction of a spin step is passed on: with 10 in the edit, position 11 gives 1 and
  // position 9 gives -1.
  for (const auto& [edit, spin] : {std::pair{kCropLeft, kCropLeftSpin}, std::pair{kCropTop, kCropTopSpin},
                                  std::pair{kCropRight, kCropRightSpin}, std::pair{kCropBottom, kCropBottomSpin}}) {
    QLineEdit* line = EditOf(Item(edit));
    line->installEventFilter(this);
    connect(line, &QLineEdit::textEdited, this, [this, edit] { OnCropEdgeChanged(edit); });
    // The spin's position follows its edit, so a step is the difference to the edit's value.
    connect(static_cast<CSpinControl*>(Item(spin)), &UpDownControl::positionChanged, this,
            [this, edit, spin](int position) { OnCropSpin(spin, position > Number(edit) ? 1 : -1); });
  }

  for (const auto& [edit, spin] : {std::pair{kHours, kHoursSpin}, std::pair{kMinutes, kMinutesSpin}}) {
    QLineEdit* line = EditOf(Item(edit));
    line->installEventFilter(this);
    auto* updown = static_cast<CSpinControl*>(Item(spin));
    connect(line, &QLineEdit::textEdited, this, [this, edit, updown] {
      // The typed value is given to the spin first, so the next step starts from it: after typing
      // 5, one step up leads to 6.
      updown->SetPos(Number(edit));
      OnDurationChanged(edit);
    });
    connect(updown, &UpDownControl::positionChanged, this, [this, edit](int position) { SetNumber(edit, position); });
  }

  // Unlike activated, valueChanged also fires when code moves the slider to a new value, so
  // OnHScroll must cope with both.
  connect(static_cast<VolumeSlider*>(Item(kVolume)), &QAbstractSlider::valueChanged, this,
          [this] { OnHScroll(kVolume); });
}
