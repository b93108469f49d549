#pragma once
// Shows a setting's value in its list: selects the first item after start whose whole text
// equals text, ignoring case as the "C" locale does (A-Z only), wrapping to the top (start -1
// searches the whole list). Returns the new selection, or -1 with the selection unchanged.
#include <QComboBox>
#include <string_view>

int ComboSelectExact(QComboBox* combo, int start, std::u16string_view text);
