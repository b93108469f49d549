/*
 * Builds a settings dialog from a template and keeps its combo boxes in step with integers it
 * reaches by pointer. BindIndexLists fills the boxes; each showing then copies the integers into
 * them, and OK copies the positions back. Without OK this class leaves the integers as they were.
 */
#include "vendarodlg/SettingsDialog.h"

#include <QComboBox>
#include <QPainter>

#include "platform/ui/QtText.h"
#include "platform/ui/Window.h"

SettingsDialog::SettingsDialog(const DialogTemplate& dialog, const Look& look,
                               const std::map<int, std::u16string>& tool_tips)
    : family_(look.family), separator_y_(look.separator_y) {
  Create(dialog);
  setWindowFlag(Qt::FramelessWindowHint);
  SetRoundedRegion(this);
  SetTitleLine(GetDlgItem(look.title_id), look.title);
  SetToolTipsFromTable(this, tool_tips);
  ApplyColours();
}

void SettingsDialog::ApplyColours() { ApplyControlColours(*this, family_); }

void SettingsDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPanel(painter, rect(), separator_y_);
}

// The integers behind the index pointers must outlive their use here. Words are appended, so
// binding a box twice lists them twice.
void SettingsDialog::BindIndexLists(std::vector<IndexList> lists) {
  index_lists_ = std::move(lists);
  for (const IndexList& list : index_lists_) {
    auto* combo = qobject_cast<QComboBox*>(GetDlgItem(list.id));
    for (const char16_t* word : list.words) combo->addItem(ToQString(word));
  }
}

void SettingsDialog::showEvent(QShowEvent* event) {
  for (const IndexList& list : index_lists_) {
    auto* combo = qobject_cast<QComboBox*>(GetDlgItem(list.id));
    // With 4 entries, index 2 selects the third; 4 or -1 selects none.
    combo->setCurrentIndex(*list.index >= 0 && *list.index < combo->count() ? *list.index : -1);
  }
  Dialog::showEvent(event);
}

void SettingsDialog::OnCommand(int id) {
  if (id == IDOK) {
    // Stored before the base class acts on OK.
    for (const IndexList& list : index_lists_) {
      const int position = qobject_cast<QComboBox*>(GetDlgItem(list.id))->currentIndex();
      *list.index = position < 0 ? list.fallback : position;
    }
  }
  Dialog::OnCommand(id);
}
