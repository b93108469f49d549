/*
 * Converts the timecode row and column between table index and name; a failed parse still
 * overwrites the old index, so callers must check the returned bool.
 */
#include "profile/TimecodePosition.h"

#include "profile/OptionTables.h"

void TimecodePosition::RowText(std::u16string& out) const { out = NameAt(TimecodeRowNames, row); }
void TimecodePosition::ColumnText(std::u16string& out) const { out = NameAt(TimecodeColumnNames, column); }

bool TimecodePosition::ParseRow(const std::u16string& text) {
  row = IndexOfName(TimecodeRowNames, text);
  return row >= 0;
}

bool TimecodePosition::ParseColumn(const std::u16string& text) {
  column = IndexOfName(TimecodeColumnNames, text);
  return column >= 0;
}
