#pragma once
// An engine log line: the local time, " : ", then the text, with no line end.
#include <ctime>
#include <string>

std::u16string StampLogLine(std::time_t when, const std::u16string& text);
