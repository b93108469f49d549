/*
 * Builds the combo boxes and edits of the panel, all through plain functions that return a
 * QWidget.
 */
#include "profile/panel/PanelControls.h"

#include <QRegularExpressionValidator>

#include "platform/ui/CEditFlat.h"

void PanelCombo::showPopup() {
  // Runs before the base class opens the list, so entries the handler refills are the ones shown.
  if (onDropDown) onDropDown();
  CComboBoxRounded::showPopup();
}

namespace {
QWidget* MakeCombo(QWidget* parent, bool style_flag, bool editable) {
  auto* combo = new PanelCombo(parent, style_flag);
  combo->setEditable(editable);
  // Without NoInsert, Qt would add typed text to the list when Enter is pressed.
  if (editable) combo->setInsertPolicy(QComboBox::NoInsert);
  return combo;
}
}  // namespace

QWidget* MakePanelCombo(QWidget* parent) { return MakeCombo(parent, true, false); }
QWidget* MakePanelComboFlag0(QWidget* parent) { return MakeCombo(parent, false, false); }
QWidget* MakeEditablePanelCombo(QWidget* parent) { return MakeCombo(parent, true, true); }
QWidget* MakeEditablePanelComboFlag0(QWidget* parent) { return MakeCombo(parent, false, true); }

QWidget* MakeDigitsEdit(QWidget* parent) {
  auto* edit = new CEditFlat(parent);
  // The pattern also accepts an empty edit. The line edit owns the validator and deletes it.
  edit->LineEdit()->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit->LineEdit()));
  return edit;
}

QWidget* MakeTextEdit(QWidget* parent) { return new CEditFlat(parent); }
