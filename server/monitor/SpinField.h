#pragma once
// A number field of a page: a check box that switches it, an edit box and an up-down control.
// The up-down control only steps: its arrows add their step to the edit box's number, kept in
// the field's range.
#include "PageControls.h"

class SpinField {
public:
    // A check id of ConfigEntry::kNoControl leaves the switching to the page.
    void Setup(PageControls& controls, int checkId, int editId, int spinId, int minimum, int maximum);
    bool IsChecked() const;
    // Sets the check box and enables or disables the edit box and the up-down control.
    void Enable(bool on);
    // The arrow was released: the step is the up-down control's move since the last one, or -1
    // when it stayed at the bottom (a click down there).
    void OnArrow();

    int CheckId() const { return m_check; }
    int SpinId() const { return m_spin; }

private:
    PageControls* m_controls = nullptr;
    int m_check = 0, m_edit = 0, m_spin = 0;
    int m_minimum = 0, m_maximum = 0;
    int m_lastPosition = 1;
};
