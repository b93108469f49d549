#pragma once
// The controls of the monitor's windows as its code sees them: a control's id is its object name
// (so code and tests find a control by its id) and texts are UTF-8.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QWidget;

void SetControlId(QWidget* control, int id);
// 0 for a widget without an id.
int ControlId(const QWidget* control);
// The direct child of the window with that id, or null.
QWidget* GetDlgItem(const QWidget* window, int id);

// The caption of a button, label or window; the text of an edit, or of an editable combo box.
void SetControlText(QWidget* control, std::string_view text);
std::string ControlText(const QWidget* control);

// The tool tips of the window's controls, by id (a later entry for an id wins).
void SetToolTips(QWidget* window, const std::vector<std::pair<int, std::string>>& tips);

// The hour-glass over the whole application while it lives; they nest.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
