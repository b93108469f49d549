#pragma once
// Tokenizer for separator-delimited wide text (for example a log sub-path split at '\\').
#include <string>

// Returns the next token from `position` and moves `position` past its separator; separators
// at `position` are skipped first. The last token (the rest of the text) sets `position` to -1;
// from -1 the token is empty and `position` stays -1. Text ending in a separator yields one
// last empty token.
std::u16string SplitNextToken(const std::u16string& text, char16_t separator, int& position);
