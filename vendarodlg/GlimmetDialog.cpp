/*
 * Asks for the opt-in and stores the outcome in two places: the answer in the usage-tracking
 * library, and the wish not to be asked again in the registry. AskOptIn is the entry point. It
 * reads the state, decides whether to show the dialog, and writes the results after DoModal
 * returns. The dialog itself stores nothing; it only tracks the check box for AskOptIn to read.
 */
#include "vendarodlg/GlimmetDialog.h"

#include "platform/ui/Button.h"
#include "platform/ui/CCustomStaticText.h"
#include "platform/ui/CGroupBox.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/QtText.h"
#include "platform/vendor/Trackora.h"
#include "platform/win32/Registry.h"

namespace {

constexpr int kTitle = 1341, kHeading = 1342, kStatus = 1343, kGroup = 1344, kDoNotAsk = 1351;
constexpr char16_t kFace[] = u"Microsoft Sans Serif";
constexpr char16_t kKey[] = u"Software\\Quenmark\\Quenmark Lumivex";
constexpr char16_t kValue[] = u"GlimmetDND";

// Made as a label with word wrap, which the constructor relies on when it casts the status control
// to QLabel.
QWidget* MakeText(QWidget* parent) {
  auto* text = new CCustomStaticText(parent);
  text->setWordWrap(true);
  return text;
}

const DialogTemplate kTemplate{
    272,
    u"",
    435,
    211,
    kFace,
    8,
    0,
    {{&MakeText, kTitle, u"", 7, 5, 300, 13, 0},
     {&MakeText, kHeading, u"Help us improve Quenmark Lumivex", 14, 24, 400, 16, 0},
     {&MakeText, kStatus, u"", 14, 42, 400, 10, 0},
     {&MakeControl<CGroupBox>, kGroup, u"", 14, 56, 407, 108, 0},
     {&MakeText, 1345, u"Please take a moment to join the Quenmark Product Improvement Program.", 24, 64, 390, 10, 0},
     {&MakeText, 1346, u"When you take part, Quenmark receives anonymous information about how this", 24, 78, 390,
      10, 0},
     {&MakeText, 1353, u"installed version of Quenmark Lumivex is used, to make the next versions better.", 24, 88,
      390, 10, 0},
     {&MakeText, 1347, u"1.  The data we collect is anonymous.", 34, 104, 380, 10, 0},
     {&MakeText, 1348, u"2.  No personal contact information is collected.", 34, 117, 380, 10, 0},
     {&MakeText, 1349, u"3.  There are no mandatory surveys or follow-up e-mails.", 34, 130, 380, 10, 0},
     {&MakeText, 1350, u"4.  You can stop taking part at any time.", 34, 143, 380, 10, 0},
     {&MakeControl<CheckBox>, kDoNotAsk, u"Don't ask me again", 14, 178, 150, 10, WS_TABSTOP},
     {&MakeControl<Button>, IDOK, u"Yes, Participate", 250, 174, 80, 16, WS_TABSTOP},
     {&MakeControl<Button>, IDCANCEL, u"No, Thank You", 340, 174, 80, 16, WS_TABSTOP}}};

// A state other than 0 or 1 leaves the status line empty, as nothing has been decided yet.
const char16_t* StatusText(int optIn) {
  if (optIn == 1) return u"You are currently participating in the Quenmark Product Improvement Program";
  if (optIn == 0) return u"You are currently not participating in the Quenmark Product Improvement Program";
  return u"";
}

// When no such font can be made, the control keeps the one it has.
void SetFont(QWidget* control, int height, int weight) {
  if (const std::optional<QFont> font = CreateFontByFace(kFace, height, weight)) control->setFont(*font);
}

// "GlimmetDND" is 1: a missing key or value, or any other content, means "ask".
bool DoNotAskStored() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  // size goes in as the room available and comes back as the bytes stored; a value larger than a
  // DWORD makes the query fail.
  DWORD type = REG_NONE, value = 0, size = sizeof value;
  const LSTATUS read = RegQueryValueExW(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // Type and size are checked before the number, so the text "1" stored as REG_SZ doesn't count,
  // and neither does a DWORD of 2.
  return read == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value && value == 1;
}

// A key that cannot be made leaves the choice unstored; the refusal has gone to the library.
void StoreDoNotAsk(bool doNotAsk) {
  HKEY key = nullptr;
  // Opens the key if it exists and creates it otherwise, so the first refusal needs no setup.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return;
  const DWORD value = doNotAsk ? 1 : 0;
  RegSetValueExW(key, kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(key);
}

}  // namespace

GlimmetDialog::GlimmetDialog(int optIn)
    : SettingsDialog(kTemplate, {kTitle, u"Quenmark Product Improvement Program", DialogFamily::ReadOnlyEditsAsEdits, 30},
                     {}) {
  SetFont(GetDlgItem(kTitle), 18, 700);
  SetFont(GetDlgItem(kHeading), 24, 500);
  for (int id : {kStatus, 1345, 1346, 1353, 1347, 1348, 1349, 1350}) SetFont(GetDlgItem(id), 15, 500);
  qobject_cast<QLabel*>(GetDlgItem(kStatus))->setText(ToQString(StatusText(optIn)));
}

void GlimmetDialog::showEvent(QShowEvent* event) {
  SettingsDialog::showEvent(event);
  // Set after the base class has handled the event, so that this is the last focus request.
  GetDlgItem(IDOK)->setFocus();
}

void GlimmetDialog::OnCommand(int id) {
  // The flag is flipped, not read from the box. It is right because both start unchecked and each
  // click brings one command: two clicks end at false again.
  if (id == kDoNotAsk) do_not_ask_ = !do_not_ask_;
  SettingsDialog::OnCommand(id);
}

void GlimmetDialog::AskOptIn(bool atStartup) {
  const int optIn = UTGetOptIn();
  // The registry is read only at start-up with state 0. A state that is neither 0 nor 1 shows the
  // dialog even when "GlimmetDND" is 1.
  if (atStartup && (optIn == 1 || (optIn == 0 && DoNotAskStored()))) return;
  GlimmetDialog dialog(optIn);
  if (dialog.DoModal() == IDOK) {
    UTSetOptIn(1);
    return;
  }
  UTSetOptIn(0);
  // The box starts unchecked at each opening, so declining again from the menu without checking it
  // replaces a stored 1 with 0, and the next start-up asks again.
  StoreDoNotAsk(dialog.DoNotAsk());
}
