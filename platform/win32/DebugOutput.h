#pragma once
// The debugger output: no debugger listens on Linux, so the text goes to standard error.

void OutputDebugStringA(const char* text);
