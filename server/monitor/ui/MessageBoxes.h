#pragma once
// The monitor's message boxes: a caption, a text, a warning or error sign and an OK button (its
// object name is its id, IDOK, so that tests find it). Modal.
#include <string>

class QWidget;

enum class BoxSign { kWarning, kError };

void ShowMessageBox(QWidget* owner, const std::string& caption, const std::string& text, BoxSign sign);
