#pragma once
// The monitor's dialogs: a template dialog that comes back onto the screen when it is shown and
// centres itself on its parent.
#include "TemplateDialog.h"

class DialogBase : public TemplateDialog {
    Q_OBJECT

public:
    explicit DialogBase(QWidget* parent = nullptr) : TemplateDialog(parent) {}

    // Before it is shown, a window off the virtual screen moves back onto it.
    void Display(bool show);
    // Centres the window on the parent's client area and shows it.
    void CenterOnParent();
};
