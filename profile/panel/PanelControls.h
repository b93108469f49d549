#pragma once
// The control kinds of the Encoding Options template beyond the layer's own: combo boxes that
// tell the panel when their list opens, and edits that take digits only.
#include <QWidget>
#include <functional>

#include "platform/ui/CComboBoxRounded.h"

// CBN_DROPDOWN: the panel's handler runs before the list opens (it may refill it).
class PanelCombo : public CComboBoxRounded {
 public:
  PanelCombo(QWidget* parent, bool style_flag) : CComboBoxRounded(parent, style_flag) {}

  std::function<void()> onDropDown;

  void showPopup() override;
};

// The template's make functions: a drop-down list with the owner-drawn style flag 1 or 0, the
// same with an edit field, and edits (digits only or any text).
QWidget* MakePanelCombo(QWidget* parent);
QWidget* MakePanelComboFlag0(QWidget* parent);
QWidget* MakeEditablePanelCombo(QWidget* parent);
QWidget* MakeEditablePanelComboFlag0(QWidget* parent);
QWidget* MakeDigitsEdit(QWidget* parent);
QWidget* MakeTextEdit(QWidget* parent);
