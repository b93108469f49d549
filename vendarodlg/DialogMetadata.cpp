/*
 * Frames a DialogMetadataList with an add and a remove button and passes the work on to it. The
 * list owns the entries; this page checks new names, reports refusals and switches editing on and
 * off. Typed values stay in the row edits until GetEntries collects them, so callers must use that
 * method to see the current text.
 */
#include "vendarodlg/DialogMetadata.h"

#include <QPainter>

#include "media/framework/TextFunctions.h"
#include "platform/ui/BitmapButton.h"
#include "platform/ui/CVMSG.h"
#include "platform/ui/DialogInputString.h"
#include "platform/ui/DialogLook.h"
#include "platform/ui/GdiDrawing.h"

namespace vendarodlg {

namespace {
constexpr int kAdd = 1144, kRemove = 1145;

const DialogTemplate kTemplate{138,
                               u"",
                               224,
                               149,
                               u"MS Shell Dlg",
                               8,
                               WS_CHILD,
                               {{&MakeControl<BitmapButton>, kAdd, u"", 186, 132, 12, 11, WS_TABSTOP},
                                {&MakeControl<BitmapButton>, kRemove, u"", 202, 132, 12, 11, WS_TABSTOP}}};

const std::map<int, std::u16string> kToolTips = {{kAdd, u"Add Metadata Item"}, {kRemove, u"Remove Metadata Item"}};

constexpr char16_t kNameError[] = u"New Metadata Item Error.";

std::u16string Trimmed(const std::u16string& text) {
  constexpr char16_t kWhiteSpace[] = u" \t\r\n\v\f";
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::u16string::npos) return {};
  // For "  Title " the first and last characters kept are at 2 and 6, so the length is 6 - 2 + 1 =
  // 5. The second search cannot fail, because a blank text has already returned.
  return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}
}  // namespace

DialogMetadata::DialogMetadata(QWidget* parent) : Dialog(parent) {
  Create(kTemplate);
  SetToolTipsFromTable(this, kToolTips);
  qobject_cast<BitmapButton*>(GetDlgItem(kAdd))->SetBitmaps(210, 211, 212, 213);
  qobject_cast<BitmapButton*>(GetDlgItem(kRemove))->SetBitmaps(214, 215, 216, 217);
  // The list is not in the template, so it is created, placed and shown by hand. As a child widget
  // it is deleted by Qt together with this page.
  list_ = new DialogMetadataList(this);
  list_->move(0, 6);
  list_->show();
  ApplyControlColours(*this, DialogFamily::Metadata);
}

void DialogMetadata::SetEntries(const MetadataMap& entries) { list_->SetEntries(entries); }

MetadataMap DialogMetadata::GetEntries() {
  // The edits are read into the list's own entries first, and the caller then gets a copy of the
  // map.
  for (auto& [key, entry] : list_->Entries()) entry.ReadValueFromControl();
  return list_->Entries();
}

void DialogMetadata::EnableEditing(bool enable) {
  // No flag is kept, so the call reaches only the rows that exist now; after another SetEntries it
  // has to be made again for the new rows.
  for (auto& [key, entry] : list_->Entries()) entry.EnableEdit(enable);
  GetDlgItem(kAdd)->setEnabled(enable);
  GetDlgItem(kRemove)->setEnabled(enable);
}

void DialogMetadata::OnAdd() {
  DialogInputString input(u"New Metadata Item", u"Name", u"", this);
  if (input.DoModal() != IDOK) return;
  // The name is trimmed before the checks, so spaces around it can neither hide a standard name
  // nor make a second entry that looks like an existing one.
  const std::u16string name = Trimmed(input.GetText());
  if (name.empty()) {
    ShowMessageBox(kNameError, u"The new metadata item name is blank. ", 0);
  } else if (StandardMetadataKeys(name)) {
    ShowMessageBox(kNameError,
                   u"The new metadata item name is a standard name. Cannot add custom metadata items with that name.",
                   0);
  } else if (!list_->AddEntry(name)) {
    ShowMessageBox(kNameError, u"The new metadata item name matches an existing metadata item. ", 0);
  }
}

void DialogMetadata::OnRemove() { list_->RemoveCurrent(); }

void DialogMetadata::OnCommand(int id) {
  if (id == kAdd) {
    OnAdd();
  } else if (id == kRemove) {
    OnRemove();
  } else {
    Dialog::OnCommand(id);
  }
}

void DialogMetadata::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The whole area gets the panel colour first, so that the corners outside the rounded shape show
  // it.
  painter.fillRect(rect(), QColor(look::kPanel));
  // The pen in the fill colour: no outline.
  FillRoundRect(painter, ToRect(rect()), look::kDark, look::kDark, 16);
}

}  // namespace vendarodlg
