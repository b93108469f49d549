#pragma once
// The integer value of a profile's number text as the checks read it: the C library's reading
// (leading blanks, a sign, digits), with a digit string beyond 32 bits reported instead of wrapped
// or clamped into range.
#include <span>
#include <string>

// False when the value does not fit in an int; value then holds the nearest int.
bool IntegerValue(const std::u16string& text, int& value);

// The C library's reading of the text as a double (0 when it starts with no number).
double DoubleValue(const std::u16string& text);

// The list entry nearest to value (the first of equal distances); fallback for an empty list.
int NearestInList(std::span<const int> list, int value, int fallback);
