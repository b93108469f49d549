/*
 * Turns the up-down control's moves into steps on the edit box's number. Setup must come first, as
 * it stores the controls pointer that IsChecked, Enable and OnArrow work through.
 */
#include "SpinField.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "ConfigEntry.h"

void SpinField::Setup(PageControls& controls, int checkId, int editId, int spinId, int minimum, int maximum)
{
    m_controls = &controls;
    m_check = checkId;
    m_edit = editId;
    m_spin = spinId;
    m_minimum = std::max(minimum, 0);
    m_maximum = maximum;
    m_lastPosition = 1;
    controls.SetSpinRange(spinId, m_minimum, m_maximum);
    controls.SetSpinPos(spinId, 0);
    controls.SetText(editId, std::to_string(std::clamp(0, m_minimum, m_maximum)));
}

bool SpinField::IsChecked() const { return m_check != ConfigEntry::kNoControl && m_controls->IsChecked(m_check); }

void SpinField::Enable(bool on)
{
    if (m_check != ConfigEntry::kNoControl) m_controls->SetChecked(m_check, on);
    m_controls->Enable(m_edit, on);
    m_controls->Enable(m_spin, on);
}

void SpinField::OnArrow()
{
    const int position = m_controls->GetSpinPos(m_spin);
    // From last position 4 to 5 the step is 1, so "80" becomes "81" if the range allows; staying
    // at 1 means a click down and gives -1.
    const int step = position == 1 && m_lastPosition == 1 ? -1 : position - m_lastPosition;
    m_lastPosition = position;
    const long long number = std::strtoll(m_controls->GetText(m_edit).c_str(), nullptr, 10) + step;
    m_controls->SetText(m_edit, std::to_string(std::clamp<long long>(number, m_minimum, m_maximum)));
}
