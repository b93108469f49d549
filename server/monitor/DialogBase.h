#pragma once
// The monitor's dialogs: a dialog of the window layer that comes back onto the screen when it
// is shown and centres itself on its parent.
#include "platform/ui/Dialog.h"

class DialogBase : public Dialog {
    Q_OBJECT

public:
    explicit DialogBase(QWidget* parent = nullptr) : Dialog(parent) {}

    // Before it is shown, a window off the virtual screen moves back onto it.
    void Display(bool show);
    // Centres the window on the parent's client area and shows it.
    void CenterOnParent();
};
