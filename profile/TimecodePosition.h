#pragma once
// Where burnt-in timecode sits: row 0 Bottom, 1 Middle, 2 Top; column 0 Left, 1 Center, 2 Right;
// -1 for a text that matched no name.
#include <string>

struct TimecodePosition {
  TimecodePosition() { Reset(); }
  void Reset() { row = column = 0; }

  // Empty for an index outside the table.
  void RowText(std::u16string& out) const;
  void ColumnText(std::u16string& out) const;
  // The index of the first name equal to text ignoring case and true; -1 and false for none.
  bool ParseRow(const std::u16string& text);
  bool ParseColumn(const std::u16string& text);

  int row;
  int column;
};
