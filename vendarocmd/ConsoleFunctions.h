#pragma once
// The few console and system queries of the console encoder. Standard output that is not a
// terminal does not answer, so nothing is drawn over redirected output.
#include <string_view>

// Writes the text to standard output as UTF-8 at once.
void WriteToConsole(std::u16string_view text);

// Erases the n lines above the cursor and moves the cursor up n lines in the same column.
bool ClearConsoleLines(int n);
// The terminal's width in characters.
bool GetConsoleWidth(int& width);
// The system's major version as the instance registry asks for it: always 6 here, so the registry
// is the file-backed one.
bool GetWindowsMajorVersion(unsigned& major);
