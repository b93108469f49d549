#pragma once
// The engine's text crossings between its UTF-16 settings and the output manager's 8-bit texts;
// both sides are UTF-8, so names and URLs survive the round trip.
#include <string>

std::u16string ToWideString(const std::string& text);
std::string ToNarrowString(const std::u16string& text);
